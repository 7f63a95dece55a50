# Sourced by the scripts that drive a display. wait_until SECONDS COMMAND [ARGUMENT...]: runs the
# command every tenth of a second until it succeeds (status 0, its output passed on) or SECONDS
# have passed (status 1). A loaded machine starts programs slowly: the bounds are generous, and
# a condition met returns at once.
wait_until() {
    local deadline=$((SECONDS + $1))
    shift
    until "$@"; do
        [ "$SECONDS" -lt "$deadline" ] || return 1
        sleep 0.1
    done
}
