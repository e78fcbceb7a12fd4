# Sourced by the benchmarks that start the program.

# Sum of the resident memory (KiB) of a process and all its descendants.
tree_rss() {
    local pids=("$1") all=() kids
    while [ ${#pids[@]} -gt 0 ]; do
        all+=("${pids[@]}")
        kids=$(ps -o pid= --ppid "$(IFS=,; echo "${pids[*]}")" 2>/dev/null || true)
        read -r -a pids <<<"$(echo $kids)"
    done
    ps -o rss= -p "$(IFS=,; echo "${all[*]}")" | awk '{s += $1} END {print s}'
}
