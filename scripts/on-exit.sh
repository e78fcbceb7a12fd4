# Sourced by scripts that clean up after themselves: brennix_on_exit COMMAND adds COMMAND to
# what runs when the script exits, so that one clean-up never replaces another's. The
# commands run in reverse order of adding, each even when an earlier one failed.
if [ -z "${BRENNIX_ON_EXIT_LOADED:-}" ]; then
    BRENNIX_ON_EXIT_LOADED=1
    BRENNIX_EXIT_COMMANDS=()
    _brennix_run_on_exit() {
        local i
        for ((i = ${#BRENNIX_EXIT_COMMANDS[@]} - 1; i >= 0; i--)); do
            eval "${BRENNIX_EXIT_COMMANDS[i]}" || true
        done
    }
    brennix_on_exit() {
        BRENNIX_EXIT_COMMANDS+=("$1")
        trap _brennix_run_on_exit EXIT
    }
fi
