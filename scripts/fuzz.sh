#!/usr/bin/env bash
# Fuzzes with libFuzzer for a bounded time each, as many targets at once as there are cores:
#   bmp_reader_fuzzer          the bitmap reader and writer, seeded with the BMP suite
#   blob_differential_fuzzer   decode, binarize and Execute on 1 to 8 threads against a flood fill
#   video_settings_fuzzer      the INI reader and the video settings
#   command_line_fuzzer        qelmeasure's options
#   scripts/fuzz.sh [SECONDS [TARGET...]]   default 60 s, every target; exits non-zero when an
#                                           input crashed a target or broke its checks
# The targets are built first by the fuzz preset (clang, libFuzzer, the sanitizers):
#   cmake --preset fuzz && cmake --build --preset fuzz
# The ordinary builds replay each target's saved corpus (fuzz/corpus/TARGET) as a test. Each run
# starts from that corpus; new inputs go to build/fuzz/runs/TARGET-corpus. A failing input is
# left in build/fuzz/runs/ (TARGET-crash-*, -leak-*, -timeout-*, -oom-*): add it to
# fuzz/corpus/TARGET, so that the replay test fails too, and turn it into an ordinary test
# before fixing the code. To grow the saved corpus:
#   build/fuzz/bin/TARGET -merge=1 fuzz/corpus/TARGET build/fuzz/runs/TARGET-corpus (keep it small).
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=${1:-60}
shift || true
all_targets=(bmp_reader_fuzzer blob_differential_fuzzer video_settings_fuzzer command_line_fuzzer)
targets=("$@")
[[ ${#targets[@]} -gt 0 ]] || targets=("${all_targets[@]}")
for target in "${targets[@]}"; do
    [[ " ${all_targets[*]} " == *" $target "* ]] || { echo "fuzz.sh: no target $target" >&2; exit 2; }
done

bin=build/fuzz/bin
out=build/fuzz/runs
bmp_seeds=tests/data/bmpsuite
for target in "${targets[@]}"; do
    [[ -x $bin/$target ]] || {
        echo "fuzz.sh: $bin/$target is not built (cmake --preset fuzz && cmake --build --preset fuzz)" >&2
        exit 2
    }
done
mkdir -p "$out"

# Bitmaps reach at most 64 KiB (the reader allocates only what the input's length can fill, so
# any allocation near the RSS limit is a finding); text and arguments stay short.
declare -A max_len=(
    [bmp_reader_fuzzer]=65536 [blob_differential_fuzzer]=65536
    [video_settings_fuzzer]=8192 [command_line_fuzzer]=1024
)

fuzz() {
    local target=$1
    local seeds=("fuzz/corpus/$target")
    if [[ $target == bmp_reader_fuzzer || $target == blob_differential_fuzzer ]]; then
        [[ -d $bmp_seeds ]] || { echo "fuzz.sh: the BMP suite $bmp_seeds is missing" >&2; return 1; }
        seeds+=("$bmp_seeds/g" "$bmp_seeds/q" "$bmp_seeds/b")
    fi
    mkdir -p "$out/$target-corpus"
    # New inputs go to the first folder (ignored by git); the others only seed.
    "$bin/$target" -max_total_time="$seconds" -max_len="${max_len[$target]}" -timeout=10 \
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
