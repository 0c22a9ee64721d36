#!/usr/bin/env bash
# Fuzzes the bitmap reader with libFuzzer for a bounded time, seeded with the BMP suite.
#   scripts/fuzz.sh [SECONDS]     default 60; exits non-zero when an input crashed the reader
# The target is built straight from the codec's sources, which need neither Qt nor the rest
# of the build. A crashing input is left in build/fuzz/ (crash-*, leak-*, timeout-*): turn it
# into an ordinary test (a row of the refusal or grey-variant tables in
# tests/imaging_core/BmpReaderTest.cpp) before fixing the reader.
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=${1:-60}
out=build/fuzz
corpus=fuzz/corpus-work
seeds=tests/data/bmpsuite
mkdir -p "$out" "$corpus"

clang++ -std=c++20 -O1 -g -fno-omit-frame-pointer -I. \
    -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined \
    fuzz/bmp_reader_fuzzer.cpp imaging/core/BmpReader.cpp imaging/core/BmpWriter.cpp \
    imaging/core/ImageData.cpp -o "$out/bmp_reader_fuzzer"

seed_dirs=("$corpus")
[[ -d $seeds ]] && seed_dirs+=("$seeds/g" "$seeds/q" "$seeds/b")

# New inputs go to the first folder (the working corpus, ignored by git); the others only seed.
# The reader allocates only what the input's length can fill, so 64 KiB inputs stay small and
# any allocation near the RSS limit is a finding.
"$out/bmp_reader_fuzzer" -max_total_time="$seconds" -max_len=65536 -timeout=10 \
    -rss_limit_mb=4096 -artifact_prefix="$out/" -print_final_stats=1 "${seed_dirs[@]}"
echo "fuzzing: no crash in ${seconds} s"
