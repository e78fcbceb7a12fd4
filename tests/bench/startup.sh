#!/usr/bin/env bash
# Start-up of the program against its floor, side by side in one run: the time from start to
# enabled commands (BRENNIX_READY_FILE) and the memory of the whole process tree (the window
# process and the web engine's processes) at that moment, for the program and for
# brennix_bare_startup (the same menus, toolbar, bridge and movie, and nothing else).
# Runs alternate between the two; the medians count. Where no compositing manager runs (a
# virtual display), the program has its web engine draw in software; the bare window then runs
# a second time that way too, for a like-for-like figure beside the plain one.
#
# Usage: tests/bench/startup.sh [BUILD_DIR] [RUNS]
#   BUILD_DIR  a build with -DBRENNIX_BENCH=ON (default: build-bench-gui, made if missing)
#   RUNS       runs of each program (default 40)
# BRENNIX_PROGRAM=PATH measures another build of the program (an older one, say) against the
# same floor.
set -euo pipefail
cd "$(dirname "$0")/../.."
BUILD=${1:-build-bench-gui}
RUNS=${2:-40}

if [ ! -x "$BUILD/tests/bench/brennix_bare_startup" ]; then
    cmake -S . -B "$BUILD" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBRENNIX_BENCH=ON \
        -DBRENNIX_TESTS=ON >/dev/null
    cmake --build "$BUILD" -j"$(nproc)" --target brennix brennix_movie brennix_bare_startup
fi
PROGRAM=${BRENNIX_PROGRAM:-$BUILD/bin/brennix}
BARE="$BUILD/tests/bench/brennix_bare_startup"
cp "$BUILD/bin/Brennix.html" "$(dirname "$BARE")/Brennix.html"

. scripts/xvfb.sh
brennix_ensure_display >/dev/null
WORK=$(mktemp -d "${TMPDIR:-/tmp}/brennix-startup.XXXXXX")
brennix_on_exit 'rm -rf "$WORK"'
export TMPDIR="$WORK/"

. tests/bench/tree-rss.sh

# One start: prints "ms rss_kib". Further arguments are environment settings.
one() {
    local exe=$1 ready="$WORK/ready" start pid elapsed rss
    shift
    rm -f "$ready"
    start=$(date +%s%N)
    env "$@" BRENNIX_READY_FILE="$ready" "$exe" >/dev/null 2>&1 &
    pid=$!
    for _ in $(seq 1 6000); do
        [ -e "$ready" ] && break
        sleep 0.002
    done
    elapsed=$((($(date +%s%N) - start) / 1000000))
    sleep 0.5 # the page has painted; memory as the user first sees it
    rss=$(tree_rss "$pid")
    kill "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
    echo "$elapsed $rss"
}

: >"$WORK/program"
: >"$WORK/bare"
: >"$WORK/bare_software"
# The program's own test: is a compositing manager running on this display?
composited=$("$BARE" --composited 2>/dev/null || true)
for i in $(seq 1 "$RUNS"); do
    one "$PROGRAM" >>"$WORK/program"
    one "$BARE" >>"$WORK/bare"
    if [ "$composited" = 0 ]; then
        one "$BARE" BRENNIX_BARE_PAINTING=software >>"$WORK/bare_software"
    fi
done

median() { sort -n | awk '{v[NR] = $1} END {print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2}'; }
p_ms=$(cut -d' ' -f1 "$WORK/program" | median)
b_ms=$(cut -d' ' -f1 "$WORK/bare" | median)
p_kib=$(cut -d' ' -f2 "$WORK/program" | median)
b_kib=$(cut -d' ' -f2 "$WORK/bare" | median)
echo "start-up to enabled commands, median of $RUNS alternating runs:"
awk -v p="$p_ms" -v b="$b_ms" 'BEGIN {printf "  program %d ms, bare %d ms, ratio %.2f (goal <= 1.10)\n", p, b, p / b}'
echo "memory of the process tree at that moment (median):"
awk -v p="$p_kib" -v b="$b_kib" 'BEGIN {printf "  program %.1f MiB, bare %.1f MiB, ratio %.3f (goal <= 1.05)\n", p / 1024, b / 1024, p / b}'
if [ -s "$WORK/bare_software" ]; then
    s_ms=$(cut -d' ' -f1 "$WORK/bare_software" | median)
    s_kib=$(cut -d' ' -f2 "$WORK/bare_software" | median)
    echo "no compositing manager here: the program draws in software; the bare window doing the same:"
    awk -v p="$p_ms" -v b="$s_ms" -v pk="$p_kib" -v bk="$s_kib" 'BEGIN {printf "  bare (software) %d ms, ratio %.2f; %.1f MiB, ratio %.3f\n", b, p / b, bk / 1024, pk / bk}'
fi
