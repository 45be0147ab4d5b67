"""Soak: one long session of the real program in mode "both", on a private display and audio server.
Speech loops into the microphone and out of the speakers without end (the read sentences of
pocketsphinx-testdata, each followed by a pause), and a coding agent appends a note every minute.
Every window (5 minutes by default) prints the resident memory, the CPU used over the window and
the confirmation latency of each source: the time from the end of a sentence to the first segment
of that source written to session.jsonl after it (median and 90th percentile, and how many
sentences got nothing before the next one began). At the end the session is stopped and finalized
and its files are checked.

Not run by the tests. Usage:
    python3 benchmarks/soak_session.py build/default/src/pallwyn [minutes] [window minutes]
"""

import datetime
import json
import os
import statistics
import subprocess
import sys
import tempfile
import threading
import time

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "tests", "support"))
import speech  # noqa: E402
from desktop_app import App, Desktop, wait_until  # noqa: E402
from session_files import SessionFiles, encode_agent_note  # noqa: E402

PAUSE_AFTER_SENTENCE = 3.0


def sentences(folder):
    """Each read sentence as a file of its own."""
    return [speech.recordings(folder, first=index, count=1, trailing_silence=0, name=f"sentence-{index}.wav")[0]
            for index in range(len(speech.RECORDING_NAMES))]


class SpeechLoop(threading.Thread):
    """Plays the sentences into a sink one after another, with a pause after each, until stopped;
    keeps (end of sentence, start of the next) in monotonic seconds."""

    def __init__(self, desktop, sink, files):
        super().__init__(daemon=True)
        self.desktop, self.sink, self.files = desktop, sink, files
        self.ends = []
        self.running = True

    def run(self):
        index = 0
        while self.running:
            self.desktop.play(self.files[index % len(self.files)], self.sink)
            self.ends.append(time.monotonic())
            index += 1
            time.sleep(PAUSE_AFTER_SENTENCE)


class LogFollower(threading.Thread):
    """Notes the moment each transcription segment line appears in the log, by source."""

    def __init__(self, path):
        super().__init__(daemon=True)
        self.path = path
        self.arrivals = {"mic": [], "device": []}
        self.running = True

    def run(self):
        offset = 0
        pending = b""
        while self.running:
            with open(self.path, "rb") as log:
                log.seek(offset)
                data = log.read()
            now = time.monotonic()
            offset += len(data)
            pending += data
            *lines, pending = pending.split(b"\n")
            for line in lines:
                event = json.loads(line)
                if event["type"] == "transcription_chunk":
                    self.arrivals[event["source"]].append(now)
            time.sleep(0.05)


def latencies(ends, arrivals, window_start, window_end):
    """For the sentences that ended in the window: seconds to the first segment after each end, and
    how many got none before the next sentence ended."""
    found, missed = [], 0
    for number, end in enumerate(ends):
        if not window_start <= end < window_end or number + 1 >= len(ends):
            continue
        following = [arrival for arrival in arrivals if end <= arrival < ends[number + 1]]
        if following:
            found.append(following[0] - end)
        else:
            missed += 1
    return found, missed


def describe(values, missed):
    if not values:
        return f"none ({missed} without a segment)"
    ordered = sorted(values)
    p90 = ordered[min(len(ordered) - 1, int(len(ordered) * 0.9))]
    return f"median {statistics.median(values):.2f} s, p90 {p90:.2f} s ({len(values)} sentences, {missed} without)"


def arguments(prefix):
    """The program, the minutes, the window in seconds and a scratch folder, from the command line."""
    program = os.path.realpath(sys.argv[1])
    minutes = float(sys.argv[2]) if len(sys.argv) > 2 else 60
    window = float(sys.argv[3]) * 60 if len(sys.argv) > 3 else 300
    return program, minutes, window, tempfile.mkdtemp(prefix=prefix)


def start_session(desktop, program):
    """The program started in mode "both" with its model loaded, and a session begun with the
    shortcut; returns the program and the session's files."""
    app = App(desktop, program, settings={"audioCaptureMode": "both"})
    wait_until(app.panel)
    if not app.wait_for_model():
        raise RuntimeError("the speech model did not load\n" + app.output())
    print(f"idle after start-up: {app.resident_mib():.1f} MiB resident", flush=True)
    desktop.key("super+shift+r")
    logs = wait_until(app.data_logs)
    return app, SessionFiles(app.root, logs[0])


def main():
    program, minutes, window, scratch = arguments("pallwyn-soak-")
    files = sentences(scratch)
    desktop = Desktop()
    app = None
    try:
        app, session = start_session(desktop, program)
        follower = LogFollower(session.log_path)
        mic, device = SpeechLoop(desktop, "micsink", files), SpeechLoop(desktop, "spk", list(reversed(files)))
        for thread in (follower, mic, device):
            thread.start()

        began = time.monotonic()
        cpu_before = app.cpu_seconds()
        window_start = began
        next_note = began + 60
        notes = 0
        print("window  resident MiB  CPU %   mic latency / device latency", flush=True)
        while time.monotonic() - began < minutes * 60:
            time.sleep(1)
            now = time.monotonic()
            if now >= next_note:
                stamp = datetime.datetime.now(datetime.timezone.utc).strftime("%Y-%m-%dT%H:%M:%SZ")
                notes += 1
                with open(session.log_path, "ab") as log:
                    log.write(encode_agent_note(f"Soak note {notes}", "claude", stamp))
                next_note += 60
            if now - window_start >= window or now - began >= minutes * 60:
                cpu_now = app.cpu_seconds()
                mic_found, mic_missed = latencies(mic.ends, follower.arrivals["mic"], window_start, now)
                device_found, device_missed = latencies(device.ends, follower.arrivals["device"], window_start, now)
                print(f"{(now - began) / 60:5.1f}m  {app.resident_mib():12.1f}  "
                      f"{100 * (cpu_now - cpu_before) / (now - window_start):5.1f}   "
                      f"mic {describe(mic_found, mic_missed)} / device {describe(device_found, device_missed)}",
                      flush=True)
                cpu_before, window_start = cpu_now, now

        mic.running = device.running = False
        mic.join()
        device.join()
        desktop.key("super+shift+r")
        time.sleep(2)
        follower.running = False
        app.quit()
        events = session.events()
        kinds = [event["type"] for event in events]
        markdown = session.markdown() or ""
        print(f"session: {len(events)} events, {kinds.count('transcription_chunk')} segments "
              f"(mic {sum(1 for e in events if e.get('source') == 'mic')}, "
              f"device {sum(1 for e in events if e.get('source') == 'device')}), {kinds.count('agent_note')} agent notes "
              f"of {notes}, ends with {kinds[-1]}; Session.md {len(markdown.encode())} bytes")
    finally:
        if app:
            app.close()
        desktop.close()
        subprocess.run(["rm", "-rf", scratch], check=False)


if __name__ == "__main__":
    main()
