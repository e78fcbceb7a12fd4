# Sourced by the benchmarks that start the program.

# The process tree under a process: its pid and every descendant's.
tree_pids() {
    local pids=("$1") all=() kids
    while [ ${#pids[@]} -gt 0 ]; do
        all+=("${pids[@]}")
        kids=$(ps -o pid= --ppid "$(IFS=,; echo "${pids[*]}")" 2>/dev/null || true)
        read -r -a pids <<<"$(echo $kids)"
    done
    echo "${all[@]}"
}

# Sum of the resident memory (KiB) of a process and all its descendants.
tree_rss() {
    local all
    read -r -a all <<<"$(tree_pids "$1")"
    ps -o rss= -p "$(IFS=,; echo "${all[*]}")" | awk '{s += $1} END {print s}'
}
