#!/usr/bin/env bash
# Start-up of the program against its floor, side by side in one run: the time from start to
# enabled commands (BRENNIX_READY_FILE), the processor time the process tree has spent by then
# (the window process, the web engine's web processes, its other processes) and the memory of
# the whole tree, for the program and for brennix_bare_startup (the same menus, toolbar, bridge
# and movie, and nothing else).
# Runs alternate between the two; the medians count. Where no compositing manager runs (a
# virtual display), the program has its web engine draw in software; the bare window then runs
# a second time that way too, for a like-for-like figure beside the plain one.
# Everything runs twice: on the machine as it is, and under a fixed background load (two
# `nice` busy loops, one a core on two cores, stopped by the script), as on a busy machine.
#
# Usage: tests/bench/startup.sh [BUILD_DIR] [RUNS]
#   BUILD_DIR  a build with -DBRENNIX_BENCH=ON (default: build-bench-gui, made if missing)
#   RUNS       runs of each program in each phase (default 40)
# BRENNIX_PROGRAM=PATH measures another build of the program (an older one, say) against the
# same floor. BRENNIX_STARTUP_PHASES="idle load" (the default) picks the phases to run.
set -euo pipefail
cd "$(dirname "$0")/../.."
BUILD=${1:-build-bench-gui}
RUNS=${2:-40}
PHASES=${BRENNIX_STARTUP_PHASES:-idle load}

if [ ! -x "$BUILD/tests/bench/brennix_bare_startup" ]; then
    cmake -S . -B "$BUILD" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBRENNIX_BENCH=ON \
        -DBRENNIX_TESTS=ON >/dev/null
    cmake --build "$BUILD" -j2 --target brennix brennix_movie brennix_bare_startup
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
. scripts/ready.sh

TICK_MS=$((1000 / $(getconf CLK_TCK)))

# Processor time (ms, user + system, all threads, and the children it has waited for) of the
# tree under a process, as "window web other": the process itself, the engine's web processes,
# the rest (network process, sandbox helpers).
tree_cpu() {
    local root=$1 pid stat comm ticks window=0 web=0 other=0
    for pid in $(tree_pids "$root"); do
        stat=$(cat "/proc/$pid/stat" 2>/dev/null) || continue
        comm=${stat#*(}
        comm=${comm%)*}
        # Fields after the name: state is 3, utime 14, stime 15, cutime 16, cstime 17.
        read -r -a f <<<"${stat##*) }"
        ticks=$((f[11] + f[12] + f[13] + f[14]))
        if [ "$pid" = "$root" ]; then
            window=$((window + ticks))
        elif [[ $comm == WebKitWebProces* ]]; then
            web=$((web + ticks))
        else
            other=$((other + ticks))
        fi
    done
    echo "$((window * TICK_MS)) $((web * TICK_MS)) $((other * TICK_MS))"
}

# One start: prints "ms window_ms web_ms other_ms rss_kib". Further arguments are environment
# settings.
one() {
    local exe=$1 ready="$WORK/ready" start pid elapsed cpu rss
    shift
    rm -f "$ready"
    start=$(date +%s%N)
    env "$@" BRENNIX_READY_FILE="$ready" "$exe" >/dev/null 2>&1 &
    pid=$!
    brennix_wait_ready "$ready" "$pid" 60 || true
    elapsed=$((($(date +%s%N) - start) / 1000000))
    cpu=$(tree_cpu "$pid")
    sleep 0.5 # the page has painted; memory as the user first sees it
    rss=$(tree_rss "$pid")
    kill "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
    echo "$elapsed $cpu $rss"
}

LOAD_PIDS=()
start_load() {
    local i
    for i in 1 2; do
        nice -n 10 bash -c 'while :; do :; done' &
        LOAD_PIDS+=($!)
    done
}
stop_load() {
    local pid
    for pid in "${LOAD_PIDS[@]}"; do
        kill "$pid" 2>/dev/null || true
        wait "$pid" 2>/dev/null || true
    done
    LOAD_PIDS=()
}
brennix_on_exit 'stop_load'

median() { sort -n | awk '{v[NR] = $1} END {print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2}'; }
# The median of one column (1 wall, 2 window, 3 web, 4 other, 5 memory) of a results file.
col() { cut -d' ' -f"$2" "$1" | median; }

# The medians of each, and the program against each bare variant.
report() {
    local phase=$1 dir=$2 load_avg=$3 names=(program bare) faster=bare n
    [ -s "$dir/bare_software" ] && names+=(bare_software)
    echo "$phase (load average at its end $load_avg), medians of $RUNS alternating runs:"
    printf '  %-15s %8s %10s %8s %8s %9s\n' "" "ready ms" "window cpu" "web cpu" "other" "tree MiB"
    for n in "${names[@]}"; do
        printf '  %-15s %8.0f %10.0f %8.0f %8.0f %9.1f\n' "$n" "$(col "$dir/$n" 1)" "$(col "$dir/$n" 2)" \
            "$(col "$dir/$n" 3)" "$(col "$dir/$n" 4)" "$(awk -v k="$(col "$dir/$n" 5)" 'BEGIN {print k / 1024}')"
    done
    if [ -s "$dir/bare_software" ] &&
        awk -v s="$(col "$dir/bare_software" 1)" -v b="$(col "$dir/bare" 1)" 'BEGIN {exit !(s < b)}'; then
        faster=bare_software
    fi
    # Against each: the goals hold against the faster (wall <= 1.05, web-process cpu <= 1.10,
    # memory <= 1.05).
    for n in "${names[@]:1}"; do
        awk -v p="$(col "$dir/program" 1)" -v b="$(col "$dir/$n" 1)" -v pw="$(col "$dir/program" 3)" \
            -v bw="$(col "$dir/$n" 3)" -v pk="$(col "$dir/program" 5)" -v bk="$(col "$dir/$n" 5)" \
            -v n="$n" -v f="$([ "$n" = "$faster" ] && echo ' (the faster)')" 'BEGIN {
                printf "  program / %s%s: wall %.2f, web-process cpu %.2f, memory %.3f\n",
                    n, f, p / b, (bw > 0 ? pw / bw : 0), pk / bk }'
    done
}

# The program's own test: is a compositing manager running on this display?
composited=$("$BARE" --composited 2>/dev/null || true)
for phase in $PHASES; do
    dir="$WORK/$phase"
    mkdir -p "$dir"
    : >"$dir/program"
    : >"$dir/bare"
    : >"$dir/bare_software"
    [ "$phase" = load ] && start_load
    for i in $(seq 1 "$RUNS"); do
        one "$PROGRAM" >>"$dir/program"
        one "$BARE" >>"$dir/bare"
        if [ "$composited" = 0 ]; then
            one "$BARE" BRENNIX_BARE_PAINTING=software >>"$dir/bare_software"
        fi
    done
    load_avg=$(cut -d' ' -f1-3 /proc/loadavg)
    [ "$phase" = load ] && stop_load
    report "$phase" "$dir" "$load_avg"
done
echo "cpu: processor time in ms (user + system) when the ready file appears; web: the engine's web"
echo "processes; other: its network process and helpers. Goals against the faster bare window:"
echo "wall <= 1.05 and web-process cpu <= 1.10 in both phases, memory <= 1.05."
