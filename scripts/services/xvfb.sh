#!/usr/bin/env bash
# A private virtual X display (Xvfb), for the GUI tests and for `make run` when no display is set.
# Only clients holding its cookie may connect, and it listens on no network. The contract of every
# service script is described in service-lib.sh.
#
#   xvfb.sh start DIR [OWNER_PID] [--size WxH] [--tray] [--compositor]
#       Starts Xvfb on the first free display number, one screen of WxH (default 1920x1080) at 24
#       bits and 96 dpi, its cookie in DIR/Xauthority. Prints, once the display accepts clients:
#           DISPLAY=:<n>
#           XAUTHORITY=DIR/Xauthority
#           XVFB_PID=<pid>
#       --tray       also a system tray host (trayer, an XEmbed tray at the top right), ready once
#                    it owns the tray selection; prints TRAY_HOST_PID=<pid>
#       --compositor also a compositing manager (xcompmgr), without which translucent windows
#                    show black where they are clear; prints COMPOSITOR_PID=<pid>
#       With OWNER_PID, each is stopped once that process has ended.
#   xvfb.sh stop DIR
#       Stops the tray host, the compositor and the display started in DIR, by their process ids.
set -euo pipefail

usage() {
    echo "usage: $0 start DIR [OWNER_PID] [--size WxH] [--tray] [--compositor] | stop DIR" >&2
    exit 2
}
[[ $# -ge 2 ]] || usage
command=$1
dir=$(realpath -m "$2")
shift 2
# shellcheck source=service-lib.sh
source "$(dirname "$0")/service-lib.sh"

# True once someone owns the X selection NAME on the display of the environment.
selection_owned() {
    python3 "$(dirname "$0")/selection-owned.py" "$1" 2>/dev/null
}

file_not_empty() {
    [[ -s $1 ]]
}

# Ends the start command with the log of the process NAME and nothing started left running.
start_failed() {
    echo "xvfb.sh: $1 did not start; its log:" >&2
    cat "$dir/$1.log" >&2 || true
    stop_all
    exit 1
}

stop_all() {
    stop_pid tray
    stop_pid compositor
    stop_pid xvfb
}

# A cookie that matches any display number (FamilyWild, no number), since the number is only known
# once the server has chosen it.
write_cookie() {
    local cookie
    cookie=$(od -An -N16 -tx1 /dev/urandom | tr -d ' \n')
    rm -f "$dir/Xauthority"
    touch "$dir/Xauthority"
    chmod 600 "$dir/Xauthority"
    echo "ffff 0000  0000  0012 $(printf MIT-MAGIC-COOKIE-1 | od -An -tx1 | tr -d ' \n') 0010 $cookie" |
        xauth -q -f "$dir/Xauthority" nmerge -
}

start_display() {
    local size=$1
    write_cookie
    rm -f "$dir/display"
    # -displayfd: Xvfb takes the first free display number and writes it once it accepts clients.
    Xvfb -displayfd 3 -screen 0 "${size}x24" -dpi 96 -auth "$dir/Xauthority" -nolisten tcp -noreset \
        3>"$dir/display" >"$dir/xvfb.log" 2>&1 </dev/null &
    record_pid xvfb $!
    wait_while_alive "$(recorded_pid xvfb)" file_not_empty "$dir/display" || start_failed xvfb
    DISPLAY=":$(tr -d '\n' <"$dir/display")"
    export DISPLAY XAUTHORITY="$dir/Xauthority"
}

start_tray() {
    # No session bus: the tray host talks to this display only.
    env -u DBUS_SESSION_BUS_ADDRESS NO_AT_BRIDGE=1 \
        trayer --edge top --align right --widthtype request --height 24 --SetDockType true \
        --SetPartialStrut false --transparent false >"$dir/tray.log" 2>&1 </dev/null &
    record_pid tray $!
    wait_while_alive "$(recorded_pid tray)" selection_owned "_NET_SYSTEM_TRAY_S0" || start_failed tray
}

start_compositor() {
    xcompmgr >"$dir/compositor.log" 2>&1 </dev/null &
    record_pid compositor $!
    wait_while_alive "$(recorded_pid compositor)" selection_owned "_NET_WM_CM_S0" || start_failed compositor
}

start_all() {
    local owner="" size=1920x1080 tray=0 compositor=0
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
        --tray) tray=1 ;;
        --compositor) compositor=1 ;;
        *) usage ;;
        esac
        shift
    done
    check_owner "$owner"
    mkdir -p "$dir"
    stop_all
    start_display "$size"
    watch_owner "$owner" xvfb
    if ((compositor)); then
        start_compositor
        watch_owner "$owner" compositor
    fi
    if ((tray)); then
        start_tray
        watch_owner "$owner" tray
    fi
    echo "DISPLAY=$DISPLAY"
    echo "XAUTHORITY=$XAUTHORITY"
    echo "XVFB_PID=$(recorded_pid xvfb)"
    ((compositor)) && echo "COMPOSITOR_PID=$(recorded_pid compositor)"
    ((tray)) && echo "TRAY_HOST_PID=$(recorded_pid tray)"
    return 0
}

case $command in
start) start_all "$@" ;;
stop) stop_all ;;
*) usage ;;
esac
