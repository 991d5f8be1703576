#!/usr/bin/env bash
# Runs the benchmarks against reference commands in the same invocation and
# prints each result as a ratio. Usage: bench/run.sh BUILD_DIR
set -euo pipefail
build=${1:-build}
cli=$build/src/cli/quillfacet-cli
files=${QUILLFACET_BENCH_FILES:-100000}
rows=${QUILLFACET_BENCH_ROWS:-1000000}
work=$(mktemp -d "${TMPDIR:-/tmp}/quillfacet-bench.XXXXXX")
trap 'rm -rf "$work"' EXIT
export TZ=${TZ:-UTC}

seconds() { # seconds COMMAND... : wall time of one run, output discarded
    local start end
    start=$(date +%s.%N)
    "$@" >/dev/null 2>&1 || true
    end=$(date +%s.%N)
    echo "$end - $start" | bc -l
}
ratio() { echo "scale=2; $1 / $2" | bc -l; }
best_of() { # best_of N COMMAND... : the shortest wall time of N runs
    local n=$1 best="" t
    shift
    for ((i = 0; i < n; i++)); do
        t=$(seconds "$@")
        if [[ -z $best ]] || (($(echo "$t < $best" | bc -l))); then best=$t; fi
    done
    echo "$best"
}

echo "== tree of $files files in $work/tree"
"$build/bench/bench_maketree" "$work/tree" "$files"
# Settle the new tree on disk, then warm the cache once for everyone.
sync
find "$work/tree" -type f >/dev/null

# One path per line; the last line has no line end (a final LF would add an empty entry).
find "$work/tree" -type f | head -c -1 >"$work/list.txt"
median() { sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }
# Every property over the bench tree, a tree of awkward names and the
# machine's own /usr/share, against find -printf in the same run. The two
# commands are run in turn, PAIRS times; each pair gives a ratio, and the
# median ratio is reported with the smallest and largest, so that a moment of
# load on the machine moves one pair, not the result.
pairs=${QUILLFACET_BENCH_PAIRS:-5}
# pair_ratio LABEL TARGET -- REFERENCE... -- RUN... : the two commands in turn,
# PAIRS times; prints the median ratio RUN / REFERENCE with its range.
pair_ratio() {
    local label=$1 target=$2 ref run i ratios=() refs=() runs=() refcmd=() runcmd=()
    shift 3
    while [[ $1 != -- ]]; do refcmd+=("$1"); shift; done
    shift
    runcmd=("$@")
    for ((i = 0; i < pairs; i++)); do
        ref=$(seconds "${refcmd[@]}")
        run=$(seconds "${runcmd[@]}")
        refs+=("$ref")
        runs+=("$run")
        ratios+=("$(echo "scale=3; $run / $ref" | bc -l)")
    done
    printf '%s: reference %.3fs  run %.3fs  ratio: %.2fx (median of %d pairs, %.2f-%.2f; target %s)\n' \
        "$label" "$(printf '%s\n' "${refs[@]}" | median)" "$(printf '%s\n' "${runs[@]}" | median)" \
        "$(printf '%s\n' "${ratios[@]}" | median)" "$pairs" \
        "$(printf '%s\n' "${ratios[@]}" | sort -n | head -1)" "$(printf '%s\n' "${ratios[@]}" | sort -n | tail -1)" \
        "$target"
}
# Folders are given as arguments, as users give them: the walk is inside the
# clock, as find has it.
extraction_ratio() { # extraction_ratio LABEL FOLDER
    pair_ratio "$1 (reference: find -printf)" "<= 2x, stretch 1.5x" -- \
        find "$2" -type f -printf '%p %s %A+ %T+ %m\n' -- "$cli" --output "$work/report.txt" "$2"
}
echo "== extraction, every property: three trees"
extraction_ratio "bench tree, $files files" "$work/tree"
"$build/bench/bench_maketree" --awkward "$work/awkward" "$files"
sync # settled on disk like the bench tree, so no write-back runs during the timing
find "$work/awkward" -type f >/dev/null
extraction_ratio "awkward tree (extensionless binaries, .dll), $files files" "$work/awkward"
# Desktops often have a user MIME folder (any program that installs a type
# makes one); the typing reads it beside the system's.
if command -v update-mime-database >/dev/null; then
    mkdir -p "$work/home/mime/packages"
    cat >"$work/home/mime/packages/bench.xml" <<'XML'
<?xml version="1.0" encoding="UTF-8"?>
<mime-info xmlns="http://www.freedesktop.org/standards/shared-mime-info">
  <mime-type type="application/x-quillfacet-bench">
    <comment>Quillfacet bench data</comment>
    <glob pattern="*.qfbench"/>
    <magic priority="60"><match type="string" value="QFBENCH" offset="0"/></magic>
  </mime-type>
</mime-info>
XML
    update-mime-database "$work/home/mime" >/dev/null 2>&1
    XDG_DATA_HOME=$work/home extraction_ratio "awkward tree, a user MIME folder present, $files files" \
        "$work/awkward"
else
    echo "skipped: the awkward tree with a user MIME folder (update-mime-database is missing)"
fi
extraction_ratio "/usr/share, $(find /usr/share -type f 2>/dev/null | wc -l) files" /usr/share
# The rows above run with TZ set (UTC unless the caller set another), where
# find formats each time without looking at /etc/localtime. Most desktops
# leave TZ unset, and there find's C library asks the system about
# /etc/localtime for every time it formats (two per file here); the batch
# command reads the zone once. The same pair as users without TZ run it:
pair_ratio "bench tree, TZ unset as on most desktops (reference: find -printf)" "none: for reading" -- \
    env -u TZ find "$work/tree" -type f -printf '%p %s %A+ %T+ %m\n' -- \
    env -u TZ "$cli" --output "$work/report.txt" "$work/tree"

echo "== the same $files files given as a list, against the system-call floor (bench_syscall_floor)"
pair_ratio "list of the bench tree" "<= 1.5x" -- "$build/bench/bench_syscall_floor" "$work/list.txt" -- \
    "$cli" --output "$work/report.txt" --list "$work/list.txt"
# The same floor with each file held by an O_PATH descriptor while its facts
# are taken, as the extraction holds it: what is left is the program's own.
pair_ratio "list of the bench tree, against the held floor" "none: for reading" -- \
    "$build/bench/bench_syscall_floor" --held "$work/list.txt" -- \
    "$cli" --output "$work/report.txt" --list "$work/list.txt"
echo "== the scan alone (--properties none), folder argument"
pair_ratio "bench tree against find -printf %s" "<= 1.2x" -- find "$work/tree" -type f -printf '%s\n' -- \
    "$cli" --properties=none --format=tsv --output "$work/scan.tsv" "$work/tree"
echo "== time to the first record: --format=jsonl --properties=size /usr | head -1 (target <= 0.1s)"
first_record() { "$cli" --format=jsonl --properties=size /usr 2>/dev/null | head -1 >/dev/null; }
printf 'first record: %.3fs\n' "$(best_of 3 first_record)"

echo "== scaling: every core against one (taskset -c 0), bench tree"
if command -v taskset >/dev/null && (($(nproc) > 1)); then
    # The ratio is one core's time over every core's: the speed-up.
    pair_ratio "speed-up of $(nproc) cores (reference: every core; run: taskset -c 0)" ">= 1.8x" -- \
        "$cli" --output "$work/report.txt" "$work/tree" -- \
        taskset -c 0 "$cli" --output "$work/report.txt" "$work/tree"
else
    echo "skipped: one core only, or no taskset"
fi

echo "== a file system with network-like latency (FUSE, 0.5 ms a request), 10000 files, folder argument"
fuse_bin=$build/bench/bench_fuse_latency
# fuse_row LABEL MAKETREE-OPTION... : a tree of 10000 files mirrored through
# the latency mount, the command against find -printf and against one worker.
fuse_row() {
    local label=$1 source=$work/fuse-source-$RANDOM ref single pool
    shift
    "$build/bench/bench_maketree" "$@" "$source" 10000
    mkdir -p "$work/fuse"
    "$fuse_bin" "$source" "$work/fuse" 500 >/dev/null 2>&1 &
    fuse_pid=$!
    for ((i = 0; i < 50; i++)); do mountpoint -q "$work/fuse" && break; sleep 0.1; done
    if ! mountpoint -q "$work/fuse"; then
        echo "skipped: the FUSE mount did not come up"
        kill "$fuse_pid" 2>/dev/null || true
        return
    fi
    trap 'fusermount3 -u "$work/fuse" 2>/dev/null || true; rm -rf "$work"' EXIT
    ref=$(seconds find "$work/fuse" -type f -printf '%p %s %A+ %T+ %m\n')
    single=$(seconds env QUILLFACET_WORKERS=1 "$cli" --output "$work/fuse1.txt" "$work/fuse")
    pool=$(seconds "$cli" --output "$work/fuse2.txt" "$work/fuse")
    printf '%s: find -printf: %.3fs  one worker: %.3fs  default workers: %.3fs\n' "$label" "$ref" "$single" "$pool"
    printf '  speed-up over one worker: %sx (target >= 4x)  ratio to find: %sx (target <= 0.5x)\n' \
        "$(ratio "$single" "$pool")" "$(ratio "$pool" "$ref")"
    cmp -s "$work/fuse1.txt" "$work/fuse2.txt" && echo "  reports of both runs: identical" \
        || echo "  reports of both runs: DIFFERENT"
    fusermount3 -u "$work/fuse"
    wait "$fuse_pid" 2>/dev/null || true
}
if [[ ! -x $fuse_bin ]]; then
    echo "skipped: bench_fuse_latency was not built (libfuse3-dev missing)"
elif [[ ! -w /dev/fuse ]] || ! command -v fusermount3 >/dev/null; then
    echo "skipped: /dev/fuse is not usable here, or fusermount3 is missing"
else
    fuse_row "100 folders of 100 files"
    fuse_row "10 levels, one folder each" --deep
fi

echo "== records: --format=sqlite against --format=csv, every property, $rows rows"
# The same run written both ways, in turn; the database is one transaction
# and is put in place whole at the end. The bench tree's list is repeated
# until it has as many rows as the million-row table.
: >"$work/rows.txt"
for ((n = 0; n < rows; n += files)); do
    ((n == 0)) || printf '\n' >>"$work/rows.txt"
    cat "$work/list.txt" >>"$work/rows.txt"
done
pairs=$((pairs < 3 ? pairs : 3)) pair_ratio "sqlite (reference: csv)" "<= 2x" -- \
    "$cli" --format=csv --output "$work/records.csv" --list "$work/rows.txt" -- \
    "$cli" --format=sqlite --output "$work/records.sqlite" --list "$work/rows.txt"

echo "== a one-file run of the batch command against stat"
bench/cli_one_file.sh "$build" 21

echo "== the window during that extraction (offscreen)"
XDG_CONFIG_HOME="$work/config" QT_QPA_PLATFORM=offscreen "$build/bench/bench_window" extract "$work/list.txt" 2>/dev/null
echo "   (target: the window never stops answering for more than 100 ms)"
echo "== the bench tree's folder dropped on the window's file list (offscreen)"
XDG_CONFIG_HOME="$work/config" QT_QPA_PLATFORM=offscreen "$build/bench/bench_window" drop "$work/tree" 2>/dev/null
echo "   (target: the window never stops answering for more than 100 ms)"
if [[ -x "$build/bench/bench_scan" ]]; then
    echo "== folder scan into a file list, $files files (best of 3 each)"
    # find -type f decides by the listing's type alone; the scan must reach
    # every file and read its stored DOS attributes, one system call per file,
    # as find does when it prints each file's size.
    ref=$(best_of 3 find "$work/tree" -type f)
    stat_ref=$(best_of 3 find "$work/tree" -type f -printf '%s\n')
    run=$(best_of 3 "$build/bench/bench_scan" "$work/tree")
    printf 'find -type f: %.3fs  scan: %.3fs  ratio: %sx (target <= 2x)\n' "$ref" "$run" "$(ratio "$run" "$ref")"
    printf 'find -type f -printf %%s (one stat per file): %.3fs  ratio: %sx\n' "$stat_ref" "$(ratio "$run" "$stat_ref")"
fi

echo "== $rows result rows x 14 columns held in the window's results table (offscreen)"
XDG_CONFIG_HOME="$work/config" QT_QPA_PLATFORM=offscreen "$build/bench/bench_window" memory "$rows" 2>/dev/null
echo "   (target: peak memory at most 600 MiB)"
echo "== $rows result rows sorted by header clicks (offscreen)"
XDG_CONFIG_HOME="$work/config" QT_QPA_PLATFORM=offscreen "$build/bench/bench_window" sort "$rows" 2>/dev/null
echo "   (target: each sort at most 0.5 s; peak memory at most 600 MiB)"
echo "== the summary window over $rows result rows, then a click on its largest folder (offscreen)"
XDG_CONFIG_HOME="$work/config" QT_QPA_PLATFORM=offscreen "$build/bench/bench_window" summary "$rows" 2>/dev/null
echo "   (target: the window never stops answering for more than 100 ms)"
echo "== $rows result rows x 14 columns: memory and text report"
line=$("$build/bench/bench_results" "$rows" "$work/big.txt")
echo "$line"
bytes=$(sed -n 's/.*report_bytes=\([0-9]*\).*/\1/p' <<<"$line")
write=$(sed -n 's/.*write_s=\([0-9.]*\).*/\1/p' <<<"$line")
# dd writing the same bytes: a copy of the report (read from the page cache).
dd_plain=$(seconds dd if="$work/big.txt" of="$work/dd.bin" bs=1M)
rm -f "$work/dd.bin"
dd_sync=$(seconds dd if="$work/big.txt" of="$work/dd.bin" bs=1M conv=fsync)
rm -f "$work/dd.bin" "$work/big.txt"
printf 'report: %s bytes in %.3fs (replaced atomically, synced to disk on commit)\n' "$bytes" "$write"
printf 'dd: %.3fs  throughput ratio: %s (target >= 0.3)\n' "$dd_plain" "$(ratio "$dd_plain" "$write")"
printf 'dd conv=fsync: %.3fs  throughput ratio: %s\n' "$dd_sync" "$(ratio "$dd_sync" "$write")"
