#!/usr/bin/env bash
# The configure's check of the bitmap suite (cmake/QelTestData.cmake) passes a suite that holds
# every file its SHA256SUMS lists, and stops, naming what is missing, when one listed file or the
# list itself is absent.
#   IncompleteBmpSuiteFails.sh SOURCE_DIR CMAKE_COMMAND
set -euo pipefail
check=$1/cmake/QelTestData.cmake
cmake=$2
suite=$(mktemp -d)
trap 'rm -rf "$suite"' EXIT
mkdir "$suite/g" "$suite/q"
: > "$suite/g/one.bmp"
: > "$suite/q/two.bmp"
zero=$(printf '0%.0s' {1..64})
printf '%s  g/one.bmp\n%s *q/two.bmp\n' "$zero" "$zero" > "$suite/SHA256SUMS"

# check EXPECTED-MESSAGE: runs the check; an empty message means it must pass.
check() {
    local expected=$1 status=0
    "$cmake" -DQEL_BMPSUITE_DIR="$suite" -P "$check" 2> "$suite/check.err" || status=$?
    if [[ -z $expected ]]; then
        ((status == 0)) || { echo "a complete suite was refused:" >&2; cat "$suite/check.err" >&2; exit 1; }
    else
        ((status != 0)) || { echo "an incomplete suite passed ($expected)" >&2; exit 1; }
        grep -qF "$expected" "$suite/check.err" || {
            echo "the check failed without naming $expected:" >&2
            cat "$suite/check.err" >&2
            exit 1
        }
    fi
    rm -f "$suite/check.err"
}

check ""
rm "$suite/q/two.bmp"
check "lacks $suite/q/two.bmp"
rm "$suite/SHA256SUMS"
check "is missing ($suite/SHA256SUMS)"
