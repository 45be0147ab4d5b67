#!/usr/bin/env bash
# A private PulseAudio server, in a folder of its own; no other server is touched. Used by the tests
# and by `make run` when no audio server is set. The contract of every service script is described
# in service-lib.sh.
#
#   pulse-daemon.sh start DIR [OWNER_PID]
#       Starts a server whose socket, runtime folder, home and log live in DIR. It has a null sink
#       `spk` (the speakers, 48 kHz stereo, the default sink) and a virtual microphone: the null
#       sink `micsink`, whose monitor is remapped to the source `mic` (the default source), so
#       `paplay --device=micsink x.wav` is heard on `mic`. Prints, once the server answers:
#           PULSE_SERVER=unix:DIR/runtime/pulse/native
#           XDG_RUNTIME_DIR=DIR/runtime
#           PULSE_DAEMON_PID=<pid>
#       With OWNER_PID, the server is stopped once that process has ended.
#   pulse-daemon.sh stop DIR
#       Stops the server started in DIR, by the process id it recorded, and its watcher.
#
# The server runs as the calling user, root included (CI runs as root): -n skips the system's
# default script, the config below loads only the native protocol on the private socket.
set -euo pipefail

usage() { echo "usage: $0 start DIR [OWNER_PID] | stop DIR" >&2; exit 2; }
[[ $# -ge 2 ]] || usage
command=$1
dir=$(realpath -m "$2")
# shellcheck source=service-lib.sh
source "$(dirname "$0")/service-lib.sh"

server_answers() {
    PULSE_SERVER=$1 pactl info >/dev/null 2>&1
}

start_server() {
    local owner=${1:-} pid server
    check_owner "$owner"
    mkdir -p "$dir/runtime/pulse" "$dir/home"
    chmod 700 "$dir/runtime" "$dir/runtime/pulse"
    stop_pid pulse
    cat >"$dir/daemon.pa" <<PA
load-module module-native-protocol-unix auth-anonymous=1 socket=$dir/runtime/pulse/native
load-module module-null-sink sink_name=spk rate=48000 channels=2 sink_properties=device.description=Speakers
load-module module-null-sink sink_name=micsink rate=48000 channels=1 sink_properties=device.description=Microphone-Feed
load-module module-remap-source source_name=mic master=micsink.monitor source_properties=device.description=Microphone
set-default-sink spk
set-default-source mic
PA
    env -u PULSE_SERVER -u DBUS_SESSION_BUS_ADDRESS -u DISPLAY \
        HOME="$dir/home" XDG_RUNTIME_DIR="$dir/runtime" XDG_CONFIG_HOME="$dir/home/.config" \
        pulseaudio -n -F "$dir/daemon.pa" --daemonize=no --exit-idle-time=-1 --disallow-exit \
        --use-pid-file=no --system=no --realtime=no --high-priority=no --log-target=stderr \
        >"$dir/daemon.log" 2>&1 </dev/null &
    pid=$!
    record_pid pulse "$pid"
    server="unix:$dir/runtime/pulse/native"
    if ! wait_while_alive "$pid" server_answers "$server"; then
        echo "pulse-daemon.sh: the server did not start; its log:" >&2
        cat "$dir/daemon.log" >&2 || true
        stop_pid pulse
        exit 1
    fi
    watch_owner "$owner" pulse
    echo "PULSE_SERVER=$server"
    echo "XDG_RUNTIME_DIR=$dir/runtime"
    echo "PULSE_DAEMON_PID=$pid"
}

case $command in
start) start_server "${3:-}" ;;
stop) stop_pid pulse ;;
*) usage ;;
esac
