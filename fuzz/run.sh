#!/usr/bin/env bash
# Runs every fuzz target of a -DQUILLFACET_FUZZ=ON build for SECONDS each, on
# a scratch copy of its seed corpus, JOBS targets at a time (default: one per
# core). Fails when any target finds a crash, a sanitizer report or a broken
# promise; the input that did it is kept in BUILD/fuzz/artifacts/<target>/.
# Usage: fuzz/run.sh BUILD [SECONDS] [JOBS]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=${1:?usage: fuzz/run.sh BUILD [SECONDS] [JOBS]}
seconds=${2:-20}
jobs=${3:-$(nproc)}
list=$build/fuzz/fuzzers.txt
[[ -s $list ]] || { echo "no fuzz targets listed in $list: configure with -DQUILLFACET_FUZZ=ON" >&2; exit 1; }

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}

# Fuzzes one target; its log and exit status land in the scratch folder.
fuzz_one() {
    local target=$1 exe=$build/fuzz/$1 seeds=$here/corpus/$1
    local artifacts=$build/fuzz/artifacts/$1 status=0
    rm -rf "$artifacts"
    mkdir -p "$artifacts"
    cp -r "$seeds" "$scratch/$target"
    "$exe" -max_total_time="$seconds" -artifact_prefix="$artifacts/" -print_final_stats=1 \
        "$scratch/$target" >"$scratch/$target.log" 2>&1 || status=$?
    echo "$status" >"$scratch/$target.status"
}

targets=()
while read -r target; do
    [[ -n $target ]] || continue
    [[ -x $build/fuzz/$target ]] || { echo "$target: not built in $build/fuzz" >&2; exit 1; }
    [[ -d $here/corpus/$target ]] || { echo "$target: no seed corpus in fuzz/corpus/$target" >&2; exit 1; }
    targets+=("$target")
done <"$list"

echo "fuzzing ${#targets[@]} targets for ${seconds}s each, $jobs at a time"
for target in "${targets[@]}"; do
    while (($(jobs -rp | wc -l) >= jobs)); do
        wait -n || true
    done
    fuzz_one "$target" &
done
wait

failed=0
for target in "${targets[@]}"; do
    status=$(cat "$scratch/$target.status" 2>/dev/null || echo missing)
    if [[ $status != 0 ]]; then
        tail -n 60 "$scratch/$target.log" >&2
        echo "$target FAILED (status $status); reproduce with: $build/fuzz/$target $build/fuzz/artifacts/$target/<crash file>" >&2
        failed=1
    else
        runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$scratch/$target.log")
        echo "  $target: $runs runs, no failure"
    fi
done
exit $failed
