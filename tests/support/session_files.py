"""The files a session leaves under the storage root, read back and checked as a coding agent and a
person would find them.

    session = SessionFiles(root, log_path)    # log_path: data/<topic>/<folder>/session.jsonl
    session.lines()                           # the log's lines as bytes, line feeds removed
    session.events()                          # the lines decoded
    session.check_lines(test)                 # every line whole, every line of ours in its exact form
    session.markdown()                        # Session.md, or None
"""

import json
import math
import os
import re

# The keys of each kind of event, as the program writes them (sorted), with the optional ones.
KEYS = {
    "session_start": ({"audio_source", "hushengine_model", "language", "status", "timestamp", "title", "topic",
                       "type", "version"}, {"images_dir"}),
    "transcription_chunk": ({"confidence", "source", "text", "timestamp", "type"}, set()),
    "user_note": ({"text", "timestamp", "type"}, set()),
    "screenshot": ({"filename", "timestamp", "type"}, set()),
    "pasted_image": ({"filename", "timestamp", "type"}, set()),
    "photo_pending": ({"filename", "source", "timestamp", "type"}, set()),
    "photo_delivered": ({"ref", "timestamp", "type"}, set()),
    "agent_note": ({"agent", "text", "timestamp", "type"}, set()),
    "session_end": ({"duration_seconds", "status", "timestamp", "type"}, {"images_dir"}),
}
TIMESTAMP_LENGTH = len("2026-03-05T14:30:45Z")


def _number(value):
    if isinstance(value, bool) or not isinstance(value, (int, float)):
        raise ValueError(f"not a number: {value!r}")
    if isinstance(value, int):
        return str(value)
    if not math.isfinite(value):
        raise ValueError("not a finite number")
    text = repr(value)
    # A whole value is written without a fraction part; Python's shortest form agrees otherwise.
    return text[:-2] if text.endswith(".0") else text


def encode_event(event):
    """The exact bytes the program writes for an event: one compact JSON object with sorted keys,
    slashes escaped, everything else outside the control characters as raw UTF-8."""
    parts = []
    for key in sorted(event):
        value = event[key]
        if isinstance(value, str):
            text = json.dumps(value, ensure_ascii=False).replace("/", "\\/")
        else:
            text = _number(value)
        parts.append(json.dumps(key) + ":" + text)
    return ("{" + ",".join(parts) + "}").encode("utf-8")


def encode_agent_note(text, agent, timestamp):
    """A line as an agent writes it following the data folder's CLAUDE.md: Python's json.dumps
    with its default separators and key order, then a line feed."""
    return (json.dumps({"type": "agent_note", "timestamp": timestamp, "text": text, "agent": agent}) + "\n").encode()


def system_audio_blocks(markdown):
    """The texts of a transcript's system-audio blocks, in order."""
    return re.findall(r"^\[System Audio\] (.*)$", markdown, re.MULTILINE)


def sessions_side(data_folder, root):
    """The sessions-side folder that belongs to a data-side session folder."""
    relative = os.path.relpath(data_folder, os.path.join(root, "data"))
    return os.path.join(root, "sessions", relative)


class SessionFiles:
    def __init__(self, root, log_path):
        self.root = root
        self.log_path = log_path
        self.data_folder = os.path.dirname(log_path)
        self.folder = sessions_side(self.data_folder, root)

    @property
    def images(self):
        return os.path.join(self.folder, "images")

    def raw(self):
        with open(self.log_path, "rb") as log:
            return log.read()

    def lines(self):
        return [line for line in self.raw().split(b"\n") if line]

    def events(self):
        return [json.loads(line) for line in self.lines()]

    def of_type(self, kind):
        return [event for event in self.events() if event["type"] == kind]

    def texts(self, kind="transcription_chunk", source=None):
        """The texts of the events of one kind (for chunks, of one source when given), joined."""
        return " ".join(event["text"] for event in self.of_type(kind)
                        if source is None or event.get("source") == source)

    def markdown(self):
        path = os.path.join(self.folder, "Session.md")
        if not os.path.isfile(path):
            return None
        with open(path, "rb") as markdown:
            return markdown.read().decode("utf-8")

    def image_bytes(self, name):
        with open(os.path.join(self.images, name), "rb") as image:
            return image.read()

    def check_lines(self, test, agent_lines=()):
        """Asserts what any reader of the log relies on: the file ends with a line feed, no line is
        torn or empty, every line decodes to an event of a known kind with exactly its keys, and every
        line the program wrote is in its one exact form (agent_lines: the lines an agent appended,
        which are kept as the agent wrote them). Returns the events."""
        raw = self.raw()
        test.assertTrue(raw.endswith(b"\n"), f"the log ends with a line feed: {raw[-80:]!r}")
        lines = raw[:-1].split(b"\n")
        events = []
        for number, line in enumerate(lines, 1):
            test.assertTrue(line, f"line {number} is empty")
            try:
                event = json.loads(line)
            except ValueError as error:
                test.fail(f"line {number} does not decode ({error}): {line!r}")
            test.assertIn(event.get("type"), KEYS, f"line {number}: {line!r}")
            if line + b"\n" in agent_lines:
                events.append(event)
                continue
            required, optional = KEYS[event["type"]]
            test.assertTrue(required <= set(event) <= required | optional, f"line {number} keys: {line!r}")
            test.assertEqual(len(event["timestamp"]), TIMESTAMP_LENGTH, f"line {number}: {line!r}")
            test.assertEqual(line, encode_event(event), f"line {number} is in the program's own form")
            events.append(event)
        return events
