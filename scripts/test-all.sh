#!/usr/bin/env bash
# Installs what the tests need, checks the formatting of the C++ files (scripts/check-format.sh)
# and the layering (scripts/check-layers.sh), builds everything
# and runs every test twice: once in an optimised build, once under AddressSanitizer and
# UndefinedBehaviorSanitizer (halting on the first report). Then builds the fuzz targets with
# libFuzzer and runs each for a bounded time (see scripts/fuzz.sh). The builds, their options and
# the tests' settings are the presets of CMakePresets.json; only the number of parallel tests,
# the machine's cores, is given here.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh test
jobs=$(nproc)

echo "== formatting"
bash scripts/check-format.sh

echo "== optimised build and tests"
cmake --preset test
# An include across a layer that its target does not link fails here, before anything builds.
bash scripts/check-layers.sh build/test
cmake --build --preset test
ctest --preset test -j "$jobs"

echo "== sanitizer build and tests"
cmake --preset sanitize
cmake --build --preset sanitize
ctest --preset sanitize -j "$jobs"

echo "== fuzzing"
cmake --preset fuzz
cmake --build --preset fuzz
bash scripts/fuzz.sh
