#!/usr/bin/env bash
# The layering check must fail when a target includes a file of a target it does not link, and
# name the include, whichever way the include is written: the measurement's own files, checked
# as if it linked nothing, include the imaging interfaces from the root in quotes; a scratch file
# beside them includes a widget header in angle brackets, another one relative to its folder.
#   UnlinkedIncludeFails.sh BUILD_DIR
set -euo pipefail
build=$1
root=$(cd "$(dirname "$0")/../.." && pwd)
check=$root/scripts/check-layers.sh
scratch=$(mktemp -d)
# The relative include must resolve inside the tree, so its file lives in the tree while the
# test runs.
inTree=$(mktemp -d "$root/.layers-test-XXXXXX")
trap 'rm -rf "$scratch" "$inTree"' EXIT
printf '#include <imaging/widgets/DisplayWidget.h>\n' > "$inTree/Angle.cpp"
printf '#include "../imaging/widgets/DisplayWidget.h"\n' > "$inTree/Relative.cpp"
inTreeName=$(basename "$inTree")

# expectFailure SOURCES-TEXT EXPECTED-MESSAGE: the check of a target of those sources that
# links nothing must fail and say EXPECTED-MESSAGE.
expectFailure() {
    rm -rf "$scratch/layers"
    mkdir "$scratch/layers"
    printf '%s\n' "$1" > "$scratch/layers/measurement.sources"
    : > "$scratch/layers/measurement.reach"
    if bash "$check" "$scratch" 2> "$scratch/report"; then
        echo "the check passed an include of an unlinked target ($2)" >&2
        exit 1
    fi
    grep -qF "$2" "$scratch/report" || {
        echo "the check failed without saying '$2':" >&2
        cat "$scratch/report" >&2
        exit 1
    }
}

expectFailure "$(cat "$build/layers/measurement.sources")" ", which measurement does not link"
grep -q 'includes imaging/core/.*, which measurement does not link' "$scratch/report" || {
    echo "the check failed without naming the include:" >&2
    cat "$scratch/report" >&2
    exit 1
}
expectFailure "$inTreeName/Angle.cpp" \
    "$inTreeName/Angle.cpp: includes imaging/widgets/DisplayWidget.h, which measurement does not link"
expectFailure "$inTreeName/Relative.cpp" \
    "$inTreeName/Relative.cpp: includes imaging/widgets/DisplayWidget.h, which measurement does not link"
