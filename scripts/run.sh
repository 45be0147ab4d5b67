#!/usr/bin/env bash
# Starts the application built in the given build folder (`make run`).
#
# On a desktop (DISPLAY or WAYLAND_DISPLAY set) the application simply runs there. Without one, a
# private virtual display (Xvfb, with a tray host and a compositing manager) and a private
# PulseAudio server are started for it first; the script prints the display and how to look at it
# and to speak to the application, runs until the application ends or Ctrl+C, and then stops both
# by their process ids. Ctrl+C quits the application the orderly way: a recording session is
# stopped and finalized.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build_dir=${1:-build/default}
app=$(realpath "$build_dir/src/pallwyn")

if [[ -n ${DISPLAY:-} || -n ${WAYLAND_DISPLAY:-} ]]; then
    exec "$app"
fi

state=$(mktemp -d "${TMPDIR:-/tmp}/pallwyn-run.XXXXXX")
app_pid=
cleanup() {
    if [[ -n $app_pid ]] && kill -0 "$app_pid" 2>/dev/null; then
        kill -TERM "$app_pid" 2>/dev/null || true
        wait "$app_pid" 2>/dev/null || true
    fi
    bash "$here/services/xvfb.sh" stop "$state/display" >/dev/null 2>&1 || true
    bash "$here/services/pulse-daemon.sh" stop "$state/pulse" >/dev/null 2>&1 || true
    rm -rf "$state"
}
trap cleanup EXIT

# Reads the VAR=value lines a service script prints into this environment.
export_lines() {
    local line
    while IFS= read -r line; do
        [[ $line == *=* ]] && export "${line%%=*}=${line#*=}"
    done <"$1"
}

bash "$here/services/xvfb.sh" start "$state/display" $$ --tray --compositor >"$state/display.env"
export_lines "$state/display.env"
bash "$here/services/pulse-daemon.sh" start "$state/pulse" $$ >"$state/pulse.env"
export_lines "$state/pulse.env"

cat <<EOF
Pallwyn runs on the private display $DISPLAY (no display was set), with its own PulseAudio server.
  Take a screenshot:  DISPLAY=$DISPLAY XAUTHORITY=$XAUTHORITY import -window root pallwyn.png
  Speak to it:        PULSE_SERVER=$PULSE_SERVER paplay --device=micsink speech.wav
  Press Ctrl+C to quit; the display and the audio server stop with it.
EOF

"$app" &
app_pid=$!
# A background job does not see the terminal's Ctrl+C: hand it on as the quit signal.
trap 'kill -TERM "$app_pid" 2>/dev/null || true' INT TERM
# A trap interrupts the wait; the loop waits again for the application's own exit status.
status=0
while kill -0 "$app_pid" 2>/dev/null; do
    if wait "$app_pid"; then status=0; else status=$?; fi
done
app_pid=
exit "$status"
