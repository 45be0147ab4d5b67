#!/usr/bin/env bash
# A private session bus with at-spi2-core's accessibility bus behind it, so that the end-to-end
# tests find the program's controls by their accessible names, as a screen reader does, without
# the desktop's own buses. The contract of every service script is described in service-lib.sh.
#
#   accessibility-bus.sh start DIR [OWNER_PID] [--session-bus ADDRESS]
#       dbus-daemon as a session bus on DIR/session_bus_socket (it starts no service on demand: a
#       desktop portal, say, is not there), or the session bus at ADDRESS (a desktop's own), and
#       at-spi-bus-launcher on it, which keeps the accessibility bus (its socket under DIR) and
#       starts the registry on it when first asked; prints, once the launcher answers,
#           DBUS_SESSION_BUS_ADDRESS=unix:path=DIR/session_bus_socket
#           QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1
#           SESSION_BUS_PID=<pid>                 (only for the session bus it made)
#           ACCESSIBILITY_LAUNCHER_PID=<pid>
#           ACCESSIBILITY_BUS_PID=<pid>
#       A Qt program started with both turns its accessibility on and shows its tree there; the
#       at-spi client library finds the same bus through the first.
#   accessibility-bus.sh stop DIR
#       stops the registry, the accessibility bus, the launcher and the session bus, by the
#       process ids kept in DIR (the launcher's bus and the registry are recorded once they run)
#
# With OWNER_PID, each is stopped once that process has ended. Exit 77 where at-spi2-core is not
# installed.
set -euo pipefail
usage() { echo "usage: $0 start DIR [OWNER_PID] [--session-bus ADDRESS] | stop DIR" >&2; exit 2; }
[[ $# -ge 2 ]] || usage
command=$1
dir=$(realpath -m "$2")
owner=${3:-}
given_bus=""
if [[ $# -ge 4 ]]; then
    [[ $4 == --session-bus && $# -eq 5 && -n $5 ]] || usage
    given_bus=$5
fi
# shellcheck source=service-lib.sh
source "$(dirname "$0")/service-lib.sh"
socket="$dir/session_bus_socket"
address=${given_bus:-unix:path=$socket}
launcher=/usr/libexec/at-spi-bus-launcher

# Ends the start command with the log of the process NAME and nothing left running.
start_failed() {
    echo "accessibility-bus.sh: $1 did not start; its log:" >&2
    cat "$dir/$1.log" >&2 || true
    stop_all
    exit 1
}

launcher_answers() {
    dbus-send --bus="$address" --print-reply --dest=org.a11y.Bus /org/a11y/bus org.a11y.Bus.GetAddress \
        >/dev/null 2>&1
}

# The direct children of a process, by its id.
children_of() {
    cat "/proc/$1/task/$1/children" 2>/dev/null || true
}

# Records the launcher's accessibility bus and, once it runs, the registry that bus started, so
# that stop ends them by their ids even when the launcher has already gone.
record_launched() {
    local launcher_pid bus_pid registry_pid
    launcher_pid=$(recorded_pid launcher) || return 0
    bus_pid=$(recorded_pid a11y-bus || children_of "$launcher_pid" | awk '{print $1}')
    [[ -n $bus_pid ]] || return 0
    record_pid a11y-bus "$bus_pid"
    registry_pid=$(children_of "$bus_pid" | awk '{print $1}')
    if [[ -n $registry_pid ]]; then
        record_pid registry "$registry_pid"
    fi
}

stop_all() {
    record_launched
    stop_pid registry
    stop_pid a11y-bus
    stop_pid launcher
    stop_pid session
}

start() {
    check_owner "$owner"
    if [[ ! -x $launcher ]] || ! command -v dbus-daemon >/dev/null; then
        echo "accessibility-bus.sh: at-spi2-core is not installed" >&2
        exit 77
    fi
    mkdir -p "$dir/home" "$dir/runtime"
    chmod 700 "$dir/runtime"
    stop_all
    if [[ -z $given_bus ]]; then
        start_session_bus
    fi
    # Its own home and runtime folder: the accessibility bus's socket lands under DIR. No display:
    # the address is not written on any X screen, so only the session bus leads to it.
    env -u DISPLAY -u WAYLAND_DISPLAY HOME="$dir/home" XDG_RUNTIME_DIR="$dir/runtime" \
        DBUS_SESSION_BUS_ADDRESS="$address" "$launcher" --launch-immediately --a11y=1 >"$dir/launcher.log" 2>&1 &
    record_pid launcher $!
    wait_while_alive "$(recorded_pid launcher)" launcher_answers || start_failed launcher
    record_launched
    watch_owner "$owner" launcher
    watch_owner "$owner" a11y-bus
    echo "DBUS_SESSION_BUS_ADDRESS=$address"
    echo "QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1"
    if [[ -z $given_bus ]]; then
        echo "SESSION_BUS_PID=$(recorded_pid session)"
    fi
    echo "ACCESSIBILITY_LAUNCHER_PID=$(recorded_pid launcher)"
    echo "ACCESSIBILITY_BUS_PID=$(recorded_pid a11y-bus)"
}

start_session_bus() {
    cat >"$dir/session.conf" <<CONF
<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>$address</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
CONF
    dbus-daemon --config-file="$dir/session.conf" --nofork --nopidfile >"$dir/session.log" 2>&1 &
    record_pid session $!
    wait_while_alive "$(recorded_pid session)" test -S "$socket" || start_failed session
    watch_owner "$owner" session
}

case $command in
start) start ;;
stop) stop_all ;;
*) usage ;;
esac
