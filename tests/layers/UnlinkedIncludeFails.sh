#!/usr/bin/env bash
# The layering check must fail when a target includes a file of a target it does not link: the
# measurement's own files, checked as if it linked nothing, include the imaging interfaces.
#   UnlinkedIncludeFails.sh BUILD_DIR
set -euo pipefail
build=$1
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
mkdir "$scratch/layers"
cp "$build/layers/measurement.sources" "$scratch/layers/"
: > "$scratch/layers/measurement.reach"
if bash "$(dirname "$0")/../../scripts/check-layers.sh" "$scratch" 2> "$scratch/report"; then
    echo "the check passed an include of an unlinked target" >&2
    exit 1
fi
grep -q 'includes imaging/core/.*, which measurement does not link' "$scratch/report" || {
    echo "the check failed without naming the include:" >&2
    cat "$scratch/report" >&2
    exit 1
}
