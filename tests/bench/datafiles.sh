#!/usr/bin/env bash
# Large data files in the real program against a small saved selection, side by side in one
# run: each file opened from the command line, the time from start to enabled commands
# (BRENNIX_READY_FILE is written once the file has been handed to the movie and answered) and
# the memory of the whole process tree (window process and web engine) half a second later.
# The large files are those of movie/bench/huge-texts.js: as large as a data file may be, and
# holding far more than the catalog can mean. Runs alternate over the files; medians count.
#
# Usage: tests/bench/datafiles.sh [BUILD_DIR] [RUNS]
#   BUILD_DIR  a build with the program and nsrtool (default: build)
#   RUNS       runs of each file (default 5)
# Goals: every file within 1 s of the small one and under 600 MB.
set -euo pipefail
cd "$(dirname "$0")/../.."
BUILD=${1:-build}
RUNS=${2:-5}
PROGRAM=$BUILD/bin/brennix
NSRTOOL=$BUILD/bin/nsrtool
[ -x "$PROGRAM" ] && [ -x "$NSRTOOL" ] || {
    echo "no program in $BUILD/bin (build the targets brennix and nsrtool)" >&2
    exit 2
}

. scripts/xvfb.sh
brennix_ensure_display >/dev/null
WORK=$(mktemp -d "${TMPDIR:-/tmp}/brennix-datafiles.XXXXXX")
trap 'rm -rf "$WORK"; [ -n "${BRENNIX_XVFB_PID:-}" ] && kill "$BRENNIX_XVFB_PID" 2>/dev/null || true' EXIT
export TMPDIR="$WORK/"

# The files: names in "$WORK/names", file i as "$WORK/i.nsr".
node -e '
    const fs = require("fs");
    const [src, work] = process.argv.slice(1);
    const C = require(src + "/movie/src/js/catalog.js");
    const D = require(src + "/movie/src/js/datatext.js");
    const Huge = require(src + "/movie/bench/huge-texts.js");
    const cat = C.prepare(JSON.parse(fs.readFileSync(src + "/movie/catalog/tarvos-n.json", "utf8")));
    const small = D.serialize(cat, { choices: cat.examples[0].choices, reqs: { load: 8, speed: 300, orientation: "V" }, notes: "for the line 3 conveyor" });
    const list = [["a saved selection (floor)", small], ...Huge.examples()];
    list.forEach(([name, text], i) => fs.writeFileSync(`${work}/${i}.txt`, text));
    fs.writeFileSync(work + "/names", list.map(([name]) => name).join("\n") + "\n");' "$PWD" "$WORK"
count=$(wc -l <"$WORK/names")
for i in $(seq 0 $((count - 1))); do
    "$NSRTOOL" encode "$WORK/$i.txt" "$WORK/$i.nsr"
    : >"$WORK/$i.runs"
done

. tests/bench/tree-rss.sh
. scripts/ready.sh

# One start with a file: prints "ms rss_kib".
one() {
    local file=$1 ready="$WORK/ready" start pid elapsed rss
    rm -f "$ready"
    start=$(date +%s%N)
    BRENNIX_READY_FILE="$ready" "$PROGRAM" "$file" >/dev/null 2>&1 &
    pid=$!
    brennix_wait_ready "$ready" "$pid" 120 || true
    elapsed=$((($(date +%s%N) - start) / 1000000))
    sleep 0.5
    rss=$(tree_rss "$pid")
    kill "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
    echo "$elapsed $rss"
}

for _ in $(seq 1 "$RUNS"); do
    for i in $(seq 0 $((count - 1))); do
        one "$WORK/$i.nsr" >>"$WORK/$i.runs"
    done
done

median() { sort -n | awk '{v[NR] = $1} END {print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2}'; }
floor_ms=$(cut -d' ' -f1 "$WORK/0.runs" | median)
echo "start with the file to enabled commands, and the process tree then; medians of $RUNS alternated runs"
printf '%-40s %9s %8s %9s %9s\n' file bytes ms "+floor ms" "tree MiB"
ok=1
for i in $(seq 0 $((count - 1))); do
    ms=$(cut -d' ' -f1 "$WORK/$i.runs" | median)
    kib=$(cut -d' ' -f2 "$WORK/$i.runs" | median)
    awk -v n="$(sed -n "$((i + 1))p" "$WORK/names")" -v b="$(stat -c %s "$WORK/$i.nsr")" \
        -v ms="$ms" -v f="$floor_ms" -v k="$kib" \
        'BEGIN {printf "%-40s %9d %8d %9d %9.0f\n", n, b, ms, ms - f, k / 1024}'
    if awk -v ms="$ms" -v f="$floor_ms" -v k="$kib" 'BEGIN {exit !(ms - f >= 1000 || k >= 600 * 1024)}'; then
        ok=0
    fi
done
[ $ok = 1 ] && echo "all within the goals" || echo "SOME FILE MISSES A GOAL"
