#!/usr/bin/env bash
# Runs qmllint over every QML file of the views and the theme; any message fails the test.
# Arguments: the qmllint program, the folder holding the built "Pallwyn" module, the source folder.
set -euo pipefail
qmllint=$1 modules=$2 sources=$3
mapfile -t files < <(find "$sources/src/Views" "$sources/src/Theme" -name '*.qml' | sort)
output=$("$qmllint" -I "$modules" "${files[@]}" 2>&1) || true
if [[ -n "$output" ]]; then
    echo "$output"
    exit 1
fi
echo "qmllint: ${#files[@]} files clean"
