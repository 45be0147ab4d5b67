# shellcheck shell=bash disable=SC2154  # dir is set by the script that sources this file
# Shared by the service scripts beside it (sourced, not run). Every script there keeps one contract,
# so that the tests (tests/support/ServiceScript) and `make run` drive them all the same way:
#
#   SCRIPT start DIR [OWNER_PID] [OPTIONS...]
#       Starts the service with every file of its own (pid files, logs, sockets, config) in DIR,
#       created when missing. Once the service is ready it prints the environment to use, one
#       VAR=value per line on standard output, and exits 0; nothing it leaves running keeps that
#       output open. Exit 77: the service cannot run on this machine (a test reports itself
#       skipped); any other failure: the reason on standard error and nothing left running.
#       With OWNER_PID, a watcher stops the service once that process has ended, so an owner that
#       crashes or is killed leaves nothing behind.
#   SCRIPT stop DIR
#       Stops what `start` left running in DIR, by the process ids it recorded there, and the
#       watchers. Safe to run twice, or after a failed start.
#
# Each process is recorded as DIR/NAME.pid and its watcher as DIR/NAME.watcher.pid. Scripts that
# source this file set `dir` first.

# True while the process runs. A process that has ended but was not reaped yet (an orphan in a
# container whose first process does not reap) still answers kill -0, so its state is read too.
process_alive() {
    local pid=$1 stat
    kill -0 "$pid" 2>/dev/null || return 1
    stat=$(cat "/proc/$pid/stat" 2>/dev/null) || return 1
    # The state follows the command name, which is in parentheses and may hold spaces.
    stat=${stat##*) }
    [[ ${stat%% *} != Z ]]
}

# Runs the command every 0.1 s until it succeeds; fails after WAIT_TRIES attempts (default 100: 10 s).
wait_for() {
    local tries=${WAIT_TRIES:-100}
    until "$@"; do
        tries=$((tries - 1))
        ((tries > 0)) || return 1
        sleep 0.1
    done
}

# Like wait_for, for a service that is starting: fails at once when the process PID has ended.
wait_while_alive() {
    local pid=$1
    shift
    wait_for ready_or_ended "$pid" "$@" && process_alive "$pid"
}

ready_or_ended() {
    local pid=$1
    shift
    ! process_alive "$pid" || "$@"
}

# Records PID as the process NAME of this service.
record_pid() {
    echo "$2" >"$dir/$1.pid"
}

recorded_pid() {
    local file="$dir/$1.pid"
    [[ -f $file ]] && cat "$file"
}

process_ended() {
    ! process_alive "$1"
}

# Ends a process: SIGTERM, then SIGKILL when it has not ended within 5 s.
end_process() {
    local pid=$1
    process_alive "$pid" || return 0
    kill "$pid" 2>/dev/null || true
    WAIT_TRIES=50 wait_for process_ended "$pid" || kill -9 "$pid" 2>/dev/null || true
}

# Stops the process NAME and its watcher.
stop_pid() {
    local name=$1 pid
    if pid=$(recorded_pid "$name.watcher"); then
        kill "$pid" 2>/dev/null || true
        rm -f "$dir/$name.watcher.pid"
    fi
    if pid=$(recorded_pid "$name"); then
        end_process "$pid"
        rm -f "$dir/$name.pid"
    fi
}

# Checks an OWNER_PID argument: empty (no owner), or a running process.
check_owner() {
    local owner=$1
    [[ -z $owner ]] && return 0
    if [[ ! $owner =~ ^[0-9]+$ ]] || ! process_alive "$owner"; then
        echo "$(basename "$0"): the owner process '$owner' is not running" >&2
        exit 2
    fi
}

# With an OWNER_PID, starts a watcher that stops the process NAME once the owner has ended. The
# watcher ends with the process, removes the pid files it answers for (so that a later stop cannot
# hit a process that reuses the id), and holds none of the script's output open.
watch_owner() {
    local owner=$1 name=$2 pid
    [[ -n $owner ]] || return 0
    pid=$(recorded_pid "$name") || return 0
    (
        while process_alive "$owner" && process_alive "$pid"; do sleep 1; done
        end_process "$pid"
        rm -f "$dir/$name.pid" "$dir/$name.watcher.pid"
    ) </dev/null >/dev/null 2>&1 &
    record_pid "$name.watcher" $!
}
