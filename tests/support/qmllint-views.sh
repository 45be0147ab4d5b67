#!/usr/bin/env bash
# Runs qmllint over every QML file of the views and the theme; a failing qmllint, or any message
# at all (its infos included), fails the test.
# Arguments: the qmllint program, the folder holding the built "Pallwyn" module, the source folder.
set -euo pipefail
qmllint=$1 modules=$2 sources=$3
mapfile -t files < <(find "$sources/src/Views" "$sources/src/Theme" -name '*.qml' | sort)
status=0
output=$("$qmllint" -I "$modules" "${files[@]}" 2>&1) || status=$?
if [[ -n "$output" ]]; then
    echo "$output"
fi
if ((status != 0)); then
    echo "qmllint failed with status $status"
    # 77 is CTest's mark of a skipped test; qmllint's failure must not read as one.
    exit $((status == 77 ? 1 : status))
fi
if [[ -n "$output" ]]; then
    exit 1
fi
echo "qmllint: ${#files[@]} files clean"
