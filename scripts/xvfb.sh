# Sourced by the scripts that start the program: brennix_ensure_display starts a virtual
# display when there is none, brennix_start_display always one of its own. Both set DISPLAY
# and stop the display they started when the calling script exits.
. "$(dirname "${BASH_SOURCE[0]}")/on-exit.sh"
brennix_ensure_display() {
    if [ -n "${DISPLAY:-}" ] && xdpyinfo >/dev/null 2>&1; then
        return 0
    fi
    brennix_start_display
}
# A virtual display of its own, whatever DISPLAY names (a check that must not show windows on
# the user's desktop).
brennix_start_display() {
    local fifo
    fifo=$(mktemp -u)
    mkfifo "$fifo"
    Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$fifo" >/dev/null 2>&1 &
    BRENNIX_XVFB_PID=$!
    local number
    read -r -t 30 number <"$fifo" || true
    rm -f "$fifo"
    if [ -z "$number" ]; then
        echo "Could not start the virtual display (Xvfb)." >&2
        return 1
    fi
    export DISPLAY=":$number"
    brennix_on_exit 'kill "$BRENNIX_XVFB_PID" 2>/dev/null'
    echo "Started a virtual display at $DISPLAY."
}
# Quieter web engine and toolkit on machines without a desktop session.
export NO_AT_BRIDGE=1
