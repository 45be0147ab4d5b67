#!/usr/bin/env bash
# A private system bus and an avahi-daemon that publishes on the loopback interface only, for the
# advertisement tests. Nothing is sent on any other interface and no system service is touched. The
# contract of every service script is described in service-lib.sh.
#
#   avahi-services.sh start-bus DIR [OWNER_PID]
#       dbus-daemon listening on DIR/system_bus_socket; prints
#           DBUS_SYSTEM_BUS_ADDRESS=unix:path=DIR/system_bus_socket
#           SYSTEM_BUS_PID=<pid>
#   avahi-services.sh start-avahi DIR [OWNER_PID]
#       avahi-daemon on that bus, allow-interfaces=lo, in a private network namespace (only its
#       own lo) and mount namespace with its own /run (its pid file and socket paths are fixed
#       under /run); where no namespace can be made, in the real /run when no other daemon holds
#       it (else exit 77); prints AVAHI_DAEMON_PID=<pid> once the daemon is up
#   avahi-services.sh start DIR [OWNER_PID]
#       both of the above
#   avahi-services.sh stop DIR
#       stops both by the process ids kept in DIR
#
# With OWNER_PID, each is stopped once that process has ended. avahi-daemon needs root (the mount
# namespace, and it keeps root with --no-drop-root). Without root, start-avahi exits with 77 so
# that a test can report itself as skipped.
set -euo pipefail
usage() { echo "usage: $0 start|start-bus|start-avahi DIR [OWNER_PID] | stop DIR" >&2; exit 2; }
[[ $# -ge 2 ]] || usage
command=$1
dir=$(realpath -m "$2")
owner=${3:-}
# shellcheck source=service-lib.sh
source "$(dirname "$0")/service-lib.sh"
socket="$dir/system_bus_socket"
address="unix:path=$socket"

# Ends the start command with the log of the process NAME and nothing of it left running.
start_failed() {
    echo "avahi-services.sh: $1 did not start; its log:" >&2
    cat "$dir/$1.log" >&2 || true
    stop_pid "$1"
    exit 1
}

start_bus() {
    check_owner "$owner"
    mkdir -p "$dir"
    stop_pid bus
    cat >"$dir/bus.conf" <<CONF
<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>system</type>
  <listen>$address</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow user="*"/>
    <allow own="*"/>
    <allow send_destination="*" eavesdrop="true"/>
    <allow receive_sender="*"/>
  </policy>
</busconfig>
CONF
    dbus-daemon --config-file="$dir/bus.conf" --nofork --nopidfile >"$dir/bus.log" 2>&1 &
    record_pid bus $!
    wait_while_alive "$(recorded_pid bus)" test -S "$socket" || start_failed bus
    watch_owner "$owner" bus
    echo "DBUS_SYSTEM_BUS_ADDRESS=$address"
    echo "SYSTEM_BUS_PID=$(recorded_pid bus)"
}

start_avahi() {
    check_owner "$owner"
    if [[ $(id -u) -ne 0 ]]; then
        echo "avahi-services.sh: avahi-daemon needs root here" >&2
        exit 77
    fi
    stop_pid avahi
    cat >"$dir/avahi-daemon.conf" <<CONF
[server]
host-name=pallwyn-test
use-ipv4=yes
use-ipv6=yes
allow-interfaces=lo
enable-dbus=yes
ratelimit-interval-usec=1000000
ratelimit-burst=1000
[wide-area]
enable-wide-area=no
[publish]
publish-addresses=yes
publish-hinfo=no
publish-workstation=no
publish-domain=no
[reflector]
enable-reflector=no
[rlimits]
CONF
    local daemon=(avahi-daemon -f "$dir/avahi-daemon.conf" --no-drop-root --no-chroot --no-rlimits --no-proc-title)
    if unshare --mount --net --propagation private sh -c 'ip link set lo up && mount -t tmpfs tmpfs /run' 2>/dev/null; then
        # A network namespace of its own as well, holding nothing but its loopback interface: the
        # daemon can reach no other network, and daemons of test runs going on at the same time do
        # not see each other's services (a name taken by another run would change ours). The host
        # and avahi-browse reach it through the bus socket, a file. unshare execs avahi-daemon in
        # place, so the recorded pid is the daemon's own.
        DBUS_SYSTEM_BUS_ADDRESS="$address" unshare --mount --net --propagation private \
            sh -c 'ip link set lo up && mount -t tmpfs tmpfs /run && shift && exec "$@"' avahi - "${daemon[@]}" \
            >"$dir/avahi.log" 2>&1 &
    elif unshare --mount --propagation private sh -c 'mount -t tmpfs tmpfs /run' 2>/dev/null; then
        DBUS_SYSTEM_BUS_ADDRESS="$address" unshare --mount --propagation private \
            sh -c 'mount -t tmpfs tmpfs /run && shift && exec "$@"' avahi - "${daemon[@]}" >"$dir/avahi.log" 2>&1 &
    elif [[ -e /run/avahi-daemon/pid ]] && kill -0 "$(cat /run/avahi-daemon/pid)" 2>/dev/null; then
        # No private mount namespace here, and the machine's own daemon holds the fixed paths.
        echo "avahi-services.sh: cannot run a second avahi-daemon beside the system's" >&2
        exit 77
    else
        # No private mount namespace here: the daemon uses /run/avahi-daemon, which nothing else holds.
        DBUS_SYSTEM_BUS_ADDRESS="$address" "${daemon[@]}" >"$dir/avahi.log" 2>&1 &
    fi
    record_pid avahi $!
    wait_while_alive "$(recorded_pid avahi)" grep -q "Server startup complete" "$dir/avahi.log" || start_failed avahi
    watch_owner "$owner" avahi
    echo "AVAHI_DAEMON_PID=$(recorded_pid avahi)"
}

case $command in
start)
    start_bus
    # A daemon that cannot start takes its bus down with it.
    trap '(($? == 0)) || stop_pid bus' EXIT
    start_avahi
    ;;
start-bus) start_bus ;;
start-avahi) start_avahi ;;
stop)
    stop_pid avahi
    stop_pid bus
    ;;
*) usage ;;
esac
