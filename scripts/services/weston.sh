#!/usr/bin/env bash
# A private Wayland desktop for the tests: a headless Wayland compositor (weston) with XWayland, and
# a session bus of its own, every file in one folder; no other display or bus is touched. The
# contract of every service script is described in service-lib.sh.
#
#   weston.sh start DIR [OWNER_PID] [--size WxH]
#       Starts weston (headless, one output of WxH, default 1920x1080) with XWayland, and a
#       dbus-daemon with the session bus's rules on a socket in DIR. Prints, once both accept
#       clients:
#           WAYLAND_DISPLAY=DIR/runtime/wayland-pallwyn   (a path: it holds whatever XDG_RUNTIME_DIR is)
#           XDG_SESSION_TYPE=wayland
#           DISPLAY=:<n>                                   (XWayland, started by weston on first use)
#           DBUS_SESSION_BUS_ADDRESS=unix:path=DIR/session_bus_socket
#           WESTON_PID=<pid>
#       With OWNER_PID, both are stopped once that process has ended.
#   weston.sh stop DIR
#       Stops the compositor (and with it XWayland) and the bus, by the process ids it recorded.
#
# weston runs as the calling user, root included (CI runs as root). Its sockets are paths, not
# abstract names, so a program in a network namespace of its own still reaches them.
set -euo pipefail

usage() {
    echo "usage: $0 start DIR [OWNER_PID] [--size WxH] | stop DIR" >&2
    exit 2
}
[[ $# -ge 2 ]] || usage
command=$1
dir=$(realpath -m "$2")
shift 2
# shellcheck source=service-lib.sh
source "$(dirname "$0")/service-lib.sh"

start_failed() {
    echo "weston.sh: $1 did not start; its log:" >&2
    cat "$dir/$1.log" >&2 || true
    stop_all
    exit 1
}

stop_all() {
    stop_pid bus
    stop_pid weston
}

xwayland_listening() {
    grep -q "xserver listening on display" "$dir/weston.log" 2>/dev/null
}

socket_exists() {
    [[ -S $1 ]]
}

start_weston() {
    local size=$1
    command -v weston >/dev/null && command -v Xwayland >/dev/null || {
        echo "weston.sh: weston and Xwayland are not installed (scripts/install-deps.sh installs them)" >&2
        exit 77
    }
    mkdir -p "$dir/runtime"
    chmod 700 "$dir/runtime"
    XDG_RUNTIME_DIR="$dir/runtime" weston --backend=headless-backend.so --xwayland --socket=wayland-pallwyn \
        --width="${size%x*}" --height="${size#*x}" --idle-time=0 >"$dir/weston.log" 2>&1 </dev/null &
    record_pid weston $!
    wait_while_alive "$(recorded_pid weston)" xwayland_listening || start_failed weston
    wait_for socket_exists "$dir/runtime/wayland-pallwyn" || start_failed weston
}

start_bus() {
    rm -f "$dir/session_bus_socket"
    dbus-daemon --session --address="unix:path=$dir/session_bus_socket" --nofork --nopidfile \
        >"$dir/bus.log" 2>&1 </dev/null &
    record_pid bus $!
    wait_while_alive "$(recorded_pid bus)" socket_exists "$dir/session_bus_socket" || start_failed bus
}

start_all() {
    local owner="" size=1920x1080
    if [[ $# -gt 0 && $1 != --* ]]; then
        owner=$1
        shift
    fi
    while [[ $# -gt 0 ]]; do
        case $1 in
        --size)
            [[ ${2:-} =~ ^[0-9]+x[0-9]+$ ]] || usage
            size=$2
            shift
            ;;
        *) usage ;;
        esac
        shift
    done
    check_owner "$owner"
    mkdir -p "$dir"
    stop_all
    start_weston "$size"
    watch_owner "$owner" weston
    start_bus
    watch_owner "$owner" bus
    echo "WAYLAND_DISPLAY=$dir/runtime/wayland-pallwyn"
    echo "XDG_SESSION_TYPE=wayland"
    echo "DISPLAY=$(grep -o "xserver listening on display :[0-9]*" "$dir/weston.log" | grep -o ":[0-9]*$")"
    echo "DBUS_SESSION_BUS_ADDRESS=unix:path=$dir/session_bus_socket"
    echo "WESTON_PID=$(recorded_pid weston)"
    return 0
}

case $command in
start) start_all "$@" ;;
stop) stop_all ;;
*) usage ;;
esac
