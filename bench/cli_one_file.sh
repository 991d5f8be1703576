#!/usr/bin/env bash
# A one-file run of the batch command against stat(1) on the same file: the
# median wall time of each over RUNS runs, taken in turn (cli, stat, cli,
# stat, ...) after a warm-up, and their ratio. The target is at most 2.
# Usage: bench/cli_one_file.sh BUILD_DIR [RUNS]
set -euo pipefail
build=${1:-build}
runs=${2:-31}
cli=$build/src/cli/quillfacet-cli
work=$(mktemp -d "${TMPDIR:-/tmp}/quillfacet-cli-bench.XXXXXX")
trap 'rm -rf "$work"' EXIT
file=$work/sample.txt
printf 'one line of text\n' >"$file"

# Microseconds of one run, output discarded; bash's own clock, so no extra
# process is timed.
micros() {
    local start end
    start=$EPOCHREALTIME
    "$@" >/dev/null 2>&1 || true
    end=$EPOCHREALTIME
    echo $((${end/./} - ${start/./}))
}
median() { sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }

cli_run() { "$cli" "$file"; }
stat_run() { stat "$file"; }

cli_run >/dev/null 2>&1 || { echo "cannot run $cli" >&2; exit 1; }
stat_run >/dev/null
: >"$work/cli.times"
: >"$work/stat.times"
for ((i = 0; i < runs; i++)); do
    micros cli_run >>"$work/cli.times"
    micros stat_run >>"$work/stat.times"
done
c=$(median <"$work/cli.times")
s=$(median <"$work/stat.times")
awk -v c="$c" -v s="$s" 'BEGIN {
    printf "one-file run: %.2f ms, stat: %.2f ms, ratio %.2f (target at most 2)\n", c / 1000, s / 1000, c / s
}'
