#!/usr/bin/env bash
# A private PulseAudio server for tests, in a folder of its own; no other server is touched.
#
#   pulse-daemon.sh start DIR [OWNER_PID]
#       Starts a server whose socket, runtime folder, home and log live in DIR (created when
#       missing). It has a null sink `spk` (the speakers, 48 kHz stereo, the default sink) and a
#       virtual microphone: the null sink `micsink`, whose monitor is remapped to the source `mic`
#       (the default source), so `paplay --device=micsink x.wav` is heard on `mic`.
#       Prints the environment to use, one VAR=value per line:
#           PULSE_SERVER=unix:DIR/runtime/pulse/native
#           XDG_RUNTIME_DIR=DIR/runtime
#           PULSE_DAEMON_PID=<pid>
#       With OWNER_PID, a watcher stops the server once that process has ended, so a test that
#       crashes leaves nothing running.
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

stop_server() {
    local pid_file=$dir/daemon.pid watcher_file=$dir/watcher.pid
    if [[ -f $watcher_file ]]; then
        kill "$(cat "$watcher_file")" 2>/dev/null || true
        rm -f "$watcher_file"
    fi
    [[ -f $pid_file ]] || return 0
    local pid
    pid=$(cat "$pid_file")
    if kill -0 "$pid" 2>/dev/null; then
        kill "$pid" 2>/dev/null || true
        for _ in $(seq 1 50); do
            kill -0 "$pid" 2>/dev/null || break
            sleep 0.1
        done
        kill -0 "$pid" 2>/dev/null && kill -9 "$pid" 2>/dev/null || true
    fi
    rm -f "$pid_file"
}

case $command in
start)
    owner=${3:-}
    mkdir -p "$dir/runtime" "$dir/home"
    chmod 700 "$dir/runtime"
    stop_server
    cat > "$dir/daemon.pa" <<PA
load-module module-native-protocol-unix auth-anonymous=1 socket=$dir/runtime/pulse/native
load-module module-null-sink sink_name=spk rate=48000 channels=2 sink_properties=device.description=Speakers
load-module module-null-sink sink_name=micsink rate=48000 channels=1 sink_properties=device.description=Microphone-Feed
load-module module-remap-source source_name=mic master=micsink.monitor source_properties=device.description=Microphone
set-default-sink spk
set-default-source mic
PA
    mkdir -p "$dir/runtime/pulse"
    chmod 700 "$dir/runtime/pulse"
    env -u PULSE_SERVER -u DBUS_SESSION_BUS_ADDRESS -u DISPLAY \
        HOME="$dir/home" XDG_RUNTIME_DIR="$dir/runtime" XDG_CONFIG_HOME="$dir/home/.config" \
        pulseaudio -n -F "$dir/daemon.pa" --daemonize=no --exit-idle-time=-1 --disallow-exit \
        --use-pid-file=no --system=no --realtime=no --high-priority=no --log-target=stderr \
        >"$dir/daemon.log" 2>&1 </dev/null &
    pid=$!
    echo "$pid" > "$dir/daemon.pid"
    server="unix:$dir/runtime/pulse/native"
    ready=0
    for _ in $(seq 1 100); do
        if ! kill -0 "$pid" 2>/dev/null; then
            break
        fi
        if PULSE_SERVER=$server pactl info >/dev/null 2>&1; then
            ready=1
            break
        fi
        sleep 0.1
    done
    if [[ $ready != 1 ]]; then
        echo "pulse-daemon.sh: the server did not start; its log:" >&2
        cat "$dir/daemon.log" >&2 || true
        stop_server
        exit 1
    fi
    if [[ -n $owner ]]; then
        (
            while kill -0 "$owner" 2>/dev/null && kill -0 "$pid" 2>/dev/null; do sleep 1; done
            kill "$pid" 2>/dev/null || true
        ) </dev/null >/dev/null 2>&1 &
        echo $! > "$dir/watcher.pid"
    fi
    echo "PULSE_SERVER=$server"
    echo "XDG_RUNTIME_DIR=$dir/runtime"
    echo "PULSE_DAEMON_PID=$pid"
    ;;
stop)
    stop_server
    ;;
*)
    usage
    ;;
esac
