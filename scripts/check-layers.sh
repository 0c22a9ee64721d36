#!/usr/bin/env bash
# The layering check: every include of a file of the tree ("imaging/core/QelImage.h") must name
# a file of the including target itself or of a target it links (directly or through others).
# The lists come from the configured build (cmake/QelLayers.cmake). Shared test helpers under
# tests/ may be included by the tests, benchmarks and fuzzers.
#   scripts/check-layers.sh [BUILD_DIR]   default build/test; exits 1 on a forbidden include
set -euo pipefail
cd "$(dirname "$0")/.."
layers=${1:-build/test}/layers
[[ -d $layers ]] || { echo "check-layers.sh: $layers is missing: configure first" >&2; exit 2; }
status=0
for sources in "$layers"/*.sources; do
    target=$(basename "$sources" .sources)
    while IFS= read -r file; do
        [[ -n $file && -f $file ]] || continue
        while IFS= read -r included; do
            # Named from the root, or from the file's own folder ("../widgets/X.h"); either
            # form, in quotes or in angle brackets. Anything else is not of the tree.
            if [[ ! -f $included ]]; then
                [[ -f $(dirname "$file")/$included ]] || continue
                included=$(realpath -m --relative-to=. "$(dirname "$file")/$included")
            fi
            [[ $included == tests/* && $file =~ ^(tests|bench|fuzz)/ ]] && continue
            grep -qxF "$included" "$sources" "$layers/$target.reach" && continue
            echo "$file: includes $included, which $target does not link" >&2
            status=1
        done < <(sed -n 's/^[[:space:]]*#[[:space:]]*include[[:space:]]*["<]\([^">]*\)[">].*/\1/p' "$file")
    done < "$sources"
done
exit $status
