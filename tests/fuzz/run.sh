#!/usr/bin/env bash
# Runs the libFuzzer targets of a fuzz build tree (cmake -DSORVEK_FUZZ=ON).
#   run.sh <build> check         every target over its seeds and regression inputs, then
#                                 CHECK_SECONDS (5) of fuzzing in a fresh corpus; for `make test`
#   run.sh <build> fuzz [target]  every target (or one) for FUZZ_SECONDS (60) with a corpus that
#                                 grows in <build>/corpus/<target>; for `make fuzz`
# A finding is written to <build>/findings/<target>/ and fails the run; keep its input in
# tests/fuzz/regressions/<target>/ once it is fixed. The hang limit is generous because a loaded
# machine can stall a process for tens of seconds. FUZZ_PARALLEL targets run at once (4).
set -euo pipefail
build=$(cd "${1:?build folder}" && pwd)
mode=${2:?check or fuzz}
only=${3:-}
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
parallel=${FUZZ_PARALLEL:-4}

export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:allocator_may_return_null=1:quarantine_size_mb=32}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}

"$build/fuzz_seeds" "$build/seeds"

run_one() {
    local target=$1 corpus seconds
    local dirs=()
    if [ "$mode" = check ]; then
        corpus=$(mktemp -d)
        seconds=${CHECK_SECONDS:-5}
    else
        corpus=$build/corpus/$target
        seconds=${FUZZ_SECONDS:-60}
    fi
    mkdir -p "$corpus" "$build/findings/$target"
    for dir in "$here/seeds/$target" "$build/seeds/$target" "$here/regressions/$target"; do
        [ -d "$dir" ] && dirs+=("$dir")
    done
    if [ "$target" = sheet_xls_fuzz ]; then dirs+=("$root/tests/fixtures/import"); fi
    local log=$build/findings/$mode-$target.log status=0 TIMEFORMAT='%U %S'
    local cpu_file=$build/findings/$mode-$target.cpu
    { time "$build/$target" -max_total_time="$seconds" -timeout=300 -rss_limit_mb=2048 -max_len=65536 \
        -print_final_stats=1 -artifact_prefix="$build/findings/$target/" \
        "$corpus" "${dirs[@]}" >"$log" 2>&1 || status=$?; } 2>"$cpu_file"
    [ "$mode" = check ] && rm -rf "$corpus"
    local runs
    runs=$(grep -o 'stat::number_of_executed_units: *[0-9]*' "$log" | grep -o '[0-9]*$' || echo "?")
    if [ "$status" -ne 0 ]; then
        echo "FAIL $target (exit $status), log: $log"
        grep -E 'ERROR|runtime error|invariant|SUMMARY|Test unit written' "$log" | head -8
        return 1
    fi
    local cpu
    cpu=$(awk '{printf "%.0f", $1 + $2}' "$cpu_file")
    [ "$mode" = fuzz ] && echo "$target $cpu" >>"$build/findings/cpu-history"
    echo "ok   $target: $runs inputs in ${seconds}s, ${cpu}s of CPU, no finding"
}
export -f run_one
export build mode here root

if [ -n "$only" ]; then
    targets=("$only")
else
    mapfile -t targets < <(cd "$build" && ls -1 *_fuzz | sort)
fi
printf '%s\n' "${targets[@]}" | xargs -P "$parallel" -I{} bash -c 'run_one {}'
