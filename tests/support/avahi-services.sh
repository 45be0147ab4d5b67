#!/usr/bin/env bash
# A private system bus and an avahi-daemon that publishes on the loopback interface only, for the
# advertisement tests. Nothing is sent on any other interface and no system service is touched.
#
#   avahi-services.sh start-bus DIR    # dbus-daemon listening on DIR/system_bus_socket; prints
#                                      #   DBUS_SYSTEM_BUS_ADDRESS=unix:path=DIR/system_bus_socket
#   avahi-services.sh start-avahi DIR  # avahi-daemon on that bus, allow-interfaces=lo, in a private
#                                      #   network namespace (only its own lo) and mount namespace
#                                      #   with its own /run (its pid file and socket paths are
#                                      #   fixed under /run); where no namespace can
#                                      #   be made, in the real /run when no other daemon holds it
#                                      #   (else exit 77); waits until it is up
#   avahi-services.sh stop DIR         # stops both by the process ids kept in DIR
#
# avahi-daemon needs root (the mount namespace, and it keeps root with --no-drop-root). Without
# root, start-avahi exits with 77 so that a test can report itself as skipped.
set -euo pipefail
command=${1:?usage: avahi-services.sh start-bus|start-avahi|stop DIR}
dir=${2:?usage: avahi-services.sh start-bus|start-avahi|stop DIR}
socket="$dir/system_bus_socket"
address="unix:path=$socket"

wait_for() {
    local tries=100
    until "$@"; do
        tries=$((tries - 1))
        if ((tries == 0)); then
            return 1
        fi
        sleep 0.1
    done
}

start_bus() {
    mkdir -p "$dir"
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
    echo $! >"$dir/bus.pid"
    wait_for test -S "$socket"
    echo "DBUS_SYSTEM_BUS_ADDRESS=$address"
}

start_avahi() {
    if [[ $(id -u) -ne 0 ]]; then
        echo "avahi-services.sh: avahi-daemon needs root here" >&2
        exit 77
    fi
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
    echo $! >"$dir/avahi.pid"
    if ! wait_for grep -q "Server startup complete" "$dir/avahi.log"; then
        cat "$dir/avahi.log" >&2
        exit 1
    fi
}

stop_pid() {
    local file="$dir/$1.pid"
    [[ -f "$file" ]] || return 0
    local pid
    pid=$(cat "$file")
    if kill "$pid" 2>/dev/null; then
        wait_for sh -c "! kill -0 $pid 2>/dev/null" || kill -9 "$pid" 2>/dev/null || true
    fi
    rm -f "$file"
}

case "$command" in
start-bus) start_bus ;;
start-avahi) start_avahi ;;
stop)
    stop_pid avahi
    stop_pid bus
    ;;
*)
    echo "avahi-services.sh: unknown command $command" >&2
    exit 2
    ;;
esac
