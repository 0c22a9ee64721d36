#!/usr/bin/env bash
# Checks that every C++ file of the repository (git ls-files '*.cpp' '*.h') is formatted as
# .clang-format says; changes nothing. Exits non-zero and names the files that differ.
#   scripts/check-format.sh        the check
#   scripts/check-format.sh -l     only lists the files the check covers
# To fix a file: clang-format -i FILE.
set -euo pipefail
cd "$(dirname "$0")/.."

mapfile -t files < <(git ls-files '*.cpp' '*.h')
if [[ ${1:-} == -l ]]; then
    printf '%s\n' "${files[@]}"
    exit 0
fi
((${#files[@]} > 0)) || { echo "check-format.sh: no C++ files found" >&2; exit 2; }
command -v clang-format >/dev/null || { echo "check-format.sh: clang-format is not installed" >&2; exit 2; }

unformatted=()
for file in "${files[@]}"; do
    clang-format --dry-run -Werror "$file" >/dev/null 2>&1 || unformatted+=("$file")
done
if ((${#unformatted[@]} > 0)); then
    echo "check-format.sh: ${#unformatted[@]} of ${#files[@]} files differ from .clang-format" \
        "(clang-format -i FILE):" >&2
    printf '  %s\n' "${unformatted[@]}" >&2
    exit 1
fi
echo "check-format.sh: all ${#files[@]} C++ files formatted"
