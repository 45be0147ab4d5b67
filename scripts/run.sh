#!/usr/bin/env bash
# Starts the application built in the given build folder.
set -euo pipefail
build_dir=${1:-build/default}
exec "$build_dir/src/pallwyn"
