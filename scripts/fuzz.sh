#!/usr/bin/env bash
# The fuzz targets of tests/fuzz: built with clang, libFuzzer and the sanitizers (preset "fuzz",
# folder build/fuzz), each run over its seed corpus in tests/fuzz/corpus/<target>/.
#
#   scripts/fuzz.sh build                          configure and build every target
#   scripts/fuzz.sh run TARGET SECONDS [CORPUS]    run one target for SECONDS
#   scripts/fuzz.sh all SECONDS                    run every target in turn, each for SECONDS,
#                                                  keeping what they learn in build/fuzz/corpus/
#
# The inputs a run finds worth keeping go into CORPUS, kept from run to run, or into a temporary
# folder that goes with the run. An input that breaks a target is kept in
# build/fuzz/findings/<target>/, the command that replays it is printed, and the run fails (status 1,
# never the target's own).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build="$root/build/fuzz"
fuzz_sources="$root/tests/fuzz"
temporary_corpus=""
trap '[[ -z "$temporary_corpus" ]] || rm -rf "$temporary_corpus"' EXIT

usage() {
    sed -n '5,8p' "$0" >&2
    exit 2
}

targets() {
    for folder in "$fuzz_sources"/corpus/*/; do
        basename "$folder"
    done
}

build_targets() {
    cd "$root"
    cmake --preset fuzz >/dev/null
    local names=()
    for target in $(targets); do
        names+=("fuzz_$target")
    done
    cmake --build --preset fuzz --target "${names[@]}" --parallel "${PALLWYN_FUZZ_BUILD_JOBS:-4}"
}

run_target() {
    local target=$1 seconds=$2 corpus=${3:-}
    local binary="$build/tests/fuzz/fuzz_$target"
    local seeds="$fuzz_sources/corpus/$target"
    local findings="$build/findings/$target"
    [[ -d "$seeds" ]] || { echo "fuzz: no target named $target (one of: $(targets | xargs))" >&2; exit 2; }
    [[ -x "$binary" ]] || { echo "fuzz: $binary is not built; run: scripts/fuzz.sh build" >&2; exit 2; }
    if [[ -z "$corpus" ]]; then
        temporary_corpus=$(mktemp -d)
        corpus=$temporary_corpus
    fi
    mkdir -p "$corpus" "$findings"

    echo "fuzz: $target for $seconds s"
    # Standard error is closed for the target (the server writes a console line per request);
    # libFuzzer and the sanitizers report on a copy of it.
    local status=0
    "$binary" -max_total_time="$seconds" -timeout=30 -close_fd_mask=2 -print_final_stats=1 \
        -dict="$fuzz_sources/$target.dict" -artifact_prefix="$findings/" "$corpus" "$seeds" || status=$?
    if ((status != 0)); then
        echo "fuzz: $target broke (status $status) on an input kept in $findings/; replay it with: $binary <that file>" >&2
        # libFuzzer ends with 77 on a crash, a deadly signal or a leak, and 77 is CTest's mark of a
        # skipped test: whatever status the target ended with, the run fails as a failure.
        exit 1
    fi
}

case "${1:-}" in
build)
    build_targets
    ;;
run)
    (($# >= 3)) || usage
    run_target "$2" "$3" "${4:-}"
    ;;
all)
    (($# == 2)) || usage
    for target in $(targets); do
        run_target "$target" "$2" "$build/corpus/$target"
    done
    ;;
*)
    usage
    ;;
esac
