# Sourced by scripts that start the program with BRENNIX_READY_FILE (it writes the file as soon
# as its commands are enabled).
# brennix_wait_ready FILE PID SECONDS: 0 once FILE exists, 1 when PID ended first, 2 when
# SECONDS passed. Looks every few milliseconds, so a start-up timed by it stays exact.
brennix_wait_ready() {
    local file=$1 pid=$2 end=$((SECONDS + $3))
    while [ ! -e "$file" ]; do
        if ! kill -0 "$pid" 2>/dev/null; then
            [ -e "$file" ] && return 0
            return 1
        fi
        [ $SECONDS -lt $end ] || return 2
        sleep 0.002
    done
}
