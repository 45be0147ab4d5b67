#!/usr/bin/env bash
# Adds the interface labels that the sources look up and the tables lack to both tables under
# src/Translations (the labels lupdate finds in context "L", and the quoted keys of the application
# state's L(...) calls, which it does not): the English table gets the label's own wording, the Chinese one
# an unfinished entry to translate. Labels no longer in the sources are listed, not removed (pages
# of other parts of the application may still be on their way). Needs Qt's lupdate.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
lupdate=${LUPDATE:-/usr/lib/qt6/bin/lupdate}
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

"$lupdate" -silent -locations none "$root/src" -ts "$scratch/sources.ts"
python3 - "$scratch/sources.ts" "$root/src/Translations" "$root/src" <<'PY'
import pathlib
import re
import sys
import xml.etree.ElementTree as ET

def labels(path):
    tree = ET.parse(path)
    for context in tree.getroot().iter('context'):
        if context.findtext('name') == 'L':
            return tree, context
    return tree, None

_, found = labels(sys.argv[1])
used = [m.findtext('source') for m in found.iter('message')] if found is not None else []
call = re.compile(r'\bL\(\s*(?:QStringLiteral\(\s*)?"((?:[^"\\]|\\.)*)"')
for path in sorted(pathlib.Path(sys.argv[3]).rglob('*')):
    if path.suffix in ('.cpp', '.h', '.qml'):
        for key in call.findall(path.read_text(encoding='utf-8')):
            key = key.replace('\\n', '\n')
            if key not in used:
                used.append(key)
for name, fill in (('pallwyn_en.ts', True), ('pallwyn_zh_Hans.ts', False)):
    path = f'{sys.argv[2]}/{name}'
    tree, context = labels(path)
    have = {m.findtext('source') for m in context.iter('message')}
    for key in used:
        if key in have:
            continue
        message = ET.SubElement(context, 'message')
        ET.SubElement(message, 'source').text = key
        translation = ET.SubElement(message, 'translation')
        if fill:
            translation.text = key
        else:
            translation.set('type', 'unfinished')
        print(f'{name}: added "{key}"')
    for key in sorted(have - set(used)):
        print(f'{name}: not in the sources: "{key}"')
    ET.indent(tree, space='    ')
    with open(path, 'w', encoding='utf-8') as out:
        out.write('<?xml version="1.0" encoding="utf-8"?>\n<!DOCTYPE TS>\n')
        out.write(ET.tostring(tree.getroot(), encoding='unicode'))
        out.write('\n')
PY
