#!/usr/bin/env bash
# Installs what the tests need, checks the layering (scripts/check-layers.sh), builds everything
# and runs every test twice: once in an optimised build, once under AddressSanitizer and
# UndefinedBehaviorSanitizer (halting on the first report). Then runs each fuzzer for a bounded
# time (see scripts/fuzz.sh).
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh test
jobs=$(nproc)

echo "== optimised build and tests"
cmake -S . -B build/test -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQEL_WERROR=ON
# An include across a layer that its target does not link fails here, before anything builds.
bash scripts/check-layers.sh build/test
cmake --build build/test -j "$jobs"
ctest --test-dir build/test --output-on-failure -j "$jobs" --timeout 600

echo "== sanitizer build and tests"
cmake -S . -B build/sanitize -G Ninja -DCMAKE_BUILD_TYPE=Debug -DQEL_WERROR=ON \
    -DQEL_SANITIZE=ON -DQEL_BUILD_BENCH=OFF
cmake --build build/sanitize -j "$jobs"
export ASAN_OPTIONS=halt_on_error=1:abort_on_error=1:detect_leaks=1
export UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1
# Qt's and GStreamer's own one-time allocations are not ours to report.
export LSAN_OPTIONS=suppressions=$PWD/tests/lsan.supp:print_suppressions=0
ctest --test-dir build/sanitize --output-on-failure -j "$jobs" --timeout 1200

echo "== fuzzing"
bash scripts/fuzz.sh
