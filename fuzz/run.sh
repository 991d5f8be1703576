#!/usr/bin/env bash
# Runs every fuzz target of a -DQUILLFACET_FUZZ=ON build for SECONDS each, on
# a scratch copy of its seed corpus. Fails on the first crash, sanitizer
# report or broken promise; the input that did it is kept in
# BUILD/fuzz/artifacts/<target>/. Usage: fuzz/run.sh BUILD [SECONDS]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=${1:?usage: fuzz/run.sh BUILD [SECONDS]}
seconds=${2:-20}
list=$build/fuzz/fuzzers.txt
[[ -s $list ]] || { echo "no fuzz targets listed in $list: configure with -DQUILLFACET_FUZZ=ON" >&2; exit 1; }

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}

while read -r target; do
    [[ -n $target ]] || continue
    exe=$build/fuzz/$target
    seeds=$here/corpus/$target
    [[ -x $exe ]] || { echo "$target: not built ($exe)" >&2; exit 1; }
    [[ -d $seeds ]] || { echo "$target: no seed corpus in $seeds" >&2; exit 1; }
    corpus=$scratch/$target
    artifacts=$build/fuzz/artifacts/$target
    rm -rf "$artifacts"
    mkdir -p "$artifacts"
    cp -r "$seeds" "$corpus"
    echo "fuzzing $target for ${seconds}s"
    if ! "$exe" -max_total_time="$seconds" -artifact_prefix="$artifacts/" -print_final_stats=1 \
        "$corpus" >"$scratch/$target.log" 2>&1; then
        tail -n 60 "$scratch/$target.log" >&2
        echo "$target FAILED; reproduce with: $exe $artifacts/<crash file>" >&2
        exit 1
    fi
    grep -E '^stat::number_of_executed_units|^stat::peak_rss_mb' "$scratch/$target.log" | sed "s/^/  /"
done <"$list"
echo "every fuzz target ran ${seconds}s without a failure"
