#!/usr/bin/env bash
# Fuzzes with libFuzzer for a bounded time each, as many targets at once as there are cores:
#   bmp_reader_fuzzer          the bitmap reader and writer, seeded with the BMP suite
#   blob_differential_fuzzer   decode, binarize and Execute on 1 to 8 threads against a flood fill
#   video_settings_fuzzer      the INI reader and the video settings
#   command_line_fuzzer        qelmeasure's options
#   scripts/fuzz.sh [SECONDS [TARGET...]]   default 60 s, every target; exits non-zero when an
#                                           input crashed a target or broke its checks
# Each target is built straight from the sources it tests, which need neither Qt nor the rest
# of the build, and starts from its saved corpus (fuzz/corpus/TARGET, which the normal build
# replays as a test). New inputs go to build/fuzz/TARGET-corpus. A failing input is left in
# build/fuzz/ (crash-*, leak-*, timeout-*, oom-*): add it to fuzz/corpus/TARGET, so that the
# replay test fails too, and turn it into an ordinary test before fixing the code. To grow the
# saved corpus: TARGET -merge=1 fuzz/corpus/TARGET build/fuzz/TARGET-corpus (keep it small).
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=${1:-60}
shift || true
out=build/fuzz
bmp_seeds=tests/data/bmpsuite
core=imaging/core
mkdir -p "$out"

declare -A sources=(
    [bmp_reader_fuzzer]="$core/bitmap/BmpDecoder.cpp $core/bitmap/BmpEncoder.cpp $core/image/ImageData.cpp"
    [blob_differential_fuzzer]="$core/bitmap/BmpDecoder.cpp $core/image/ImageData.cpp $core/image/MemoryImage.cpp
        $core/detection/ThresholdBinarizer.cpp $core/detection/BinarizeRow.cpp
        $core/detection/BlobAnalyser.cpp $core/detection/RunLabeller.cpp
        $core/detection/MemoryBudget.cpp $core/QelRect.cpp $core/QelBlobResults.cpp"
    [video_settings_fuzzer]="$core/camera/IniFile.cpp $core/camera/VideoSettings.cpp $core/VisibleText.cpp $core/image/ImageData.cpp"
    [command_line_fuzzer]="cli/CommandLine.cpp $core/QelRect.cpp"
)
# Bitmaps reach at most 64 KiB (the reader allocates only what the input's length can fill, so
# any allocation near the RSS limit is a finding); text and arguments stay short.
declare -A max_len=(
    [bmp_reader_fuzzer]=65536 [blob_differential_fuzzer]=65536
    [video_settings_fuzzer]=8192 [command_line_fuzzer]=1024
)
targets=("$@")
[[ ${#targets[@]} -gt 0 ]] || targets=(bmp_reader_fuzzer blob_differential_fuzzer
    video_settings_fuzzer command_line_fuzzer)

for target in "${targets[@]}"; do
    [[ -n ${sources[$target]:-} ]] || { echo "fuzz.sh: no target $target" >&2; exit 2; }
    # shellcheck disable=SC2086 # the source lists are split on purpose
    clang++ -std=c++20 -O1 -g -fno-omit-frame-pointer -I. \
        -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined \
        "fuzz/$target.cpp" ${sources[$target]} -o "$out/$target"
done

fuzz() {
    local target=$1
    local seeds=("fuzz/corpus/$target")
    if [[ $target == bmp_reader_fuzzer || $target == blob_differential_fuzzer ]]; then
        [[ -d $bmp_seeds ]] || { echo "fuzz.sh: the BMP suite $bmp_seeds is missing" >&2; return 1; }
        seeds+=("$bmp_seeds/g" "$bmp_seeds/q" "$bmp_seeds/b")
    fi
    mkdir -p "$out/$target-corpus"
    # New inputs go to the first folder (ignored by git); the others only seed.
    "$out/$target" -max_total_time="$seconds" -max_len="${max_len[$target]}" -timeout=10 \
        -rss_limit_mb=2048 -artifact_prefix="$out/$target-" -print_final_stats=1 \
        "$out/$target-corpus" "${seeds[@]}" >"$out/$target.log" 2>&1
}

jobs=$(nproc)
declare -A running=()
failed=0
report() {
    local target=$1 status=$2
    local runs
    runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$out/$target.log")
    if [[ $status -eq 0 ]]; then
        echo "fuzzing $target: no failure in ${seconds} s, ${runs:-?} runs"
    else
        failed=1
        echo "fuzzing $target FAILED (status $status); its log, $out/$target.log, ends:" >&2
        tail -n 40 "$out/$target.log" >&2
    fi
}
for target in "${targets[@]}"; do
    while [[ ${#running[@]} -ge $jobs ]]; do
        wait -n -p done_pid && status=0 || status=$?
        report "${running[$done_pid]}" "$status"
        unset "running[$done_pid]"
    done
    fuzz "$target" &
    running[$!]=$target
done
while [[ ${#running[@]} -gt 0 ]]; do
    wait -n -p done_pid && status=0 || status=$?
    report "${running[$done_pid]}" "$status"
    unset "running[$done_pid]"
done
exit "$failed"
