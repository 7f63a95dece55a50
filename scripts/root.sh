# Sourced by the scripts that need root for a step: whether this user is root, and how a command
# is run as root otherwise.
#
#   find_root [--no-password]
#     Sets the array as_root to what runs a command as root: nothing for root, else sudo (or
#     `sudo -n` with --no-password). Without such a way it returns 1 and sets no_root_reason to
#     why, as the end of a sentence ("you are not root and sudo is not installed").
#     Without --no-password a sudo that asks for a password will do where a terminal can answer.

is_root() { [ "$(id -u)" -eq 0 ]; }

find_root() {
    as_root=()
    no_root_reason=""
    is_root && return 0
    if ! command -v sudo >/dev/null 2>&1; then
        no_root_reason="you are not root and sudo is not installed"
    elif sudo -n true 2>/dev/null; then
        as_root=(sudo)
        [ "${1:-}" != --no-password ] || as_root=(sudo -n)
    elif [ "${1:-}" = --no-password ]; then
        no_root_reason="you are not root and sudo asks for a password"
    elif [ -t 0 ]; then
        as_root=(sudo)
    else
        no_root_reason="you are not root, and sudo asks for a password with no terminal to type it in"
    fi
    [ -z "$no_root_reason" ]
}
