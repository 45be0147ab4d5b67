"""Figures of the desktop shell, on a private display with a tray and a private audio server:

  - time from process start to the panel shown, and to the tray icon in the tray (median of 5);
  - resident memory idle after start-up;
  - resident memory during and after a session of the given length (10 minutes by default) in which
    speech plays into the virtual microphone without pause.

Usage: python3 benchmarks/shell_startup.py build/default/src/pallwyn [session minutes]
"""

import json
import os
import statistics
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "tests", "support"))
from desktop_app import App, Desktop, wait_until  # noqa: E402

SPEECH = ("Pallwyn records working sessions for people who work with coding agents. "
          "The panel floats above the other windows while the microphone is transcribed. "
          "Notes and screenshots land in the session folder next to the event log.")


def resident_mib(pid):
    with open(f"/proc/{pid}/status", encoding="utf-8") as status:
        for line in status:
            if line.startswith("VmRSS:"):
                return int(line.split()[1]) / 1024
    return float("nan")


def startup_times(desktop, program, runs=5):
    panel_times, tray_times, idle = [], [], []
    for _ in range(runs):
        app = App(desktop, program)
        try:
            start = app.started
            wait_until(app.panel, interval=0.005)
            panel_times.append(time.monotonic() - start)
            wait_until(app.tray_icon, interval=0.005)
            tray_times.append(time.monotonic() - start)
            app.wait_for_model()
            time.sleep(5)
            idle.append(resident_mib(app.pid))
            app.quit()
        finally:
            app.close()
    return panel_times, tray_times, idle


def speech_file(folder):
    path = os.path.join(folder, "speech.wav")
    subprocess.run(["espeak-ng", "-s", "140", "-w", path, SPEECH], check=True, capture_output=True)
    return path


def long_session(desktop, program, minutes):
    folder = tempfile.mkdtemp(prefix="pallwyn-bench-")
    wav = speech_file(folder)
    app = App(desktop, program)
    samples = []
    try:
        wait_until(app.panel)
        app.wait_for_model()
        before = resident_mib(app.pid)
        desktop.key("super+shift+r")
        logs = wait_until(app.data_logs)
        end = time.monotonic() + minutes * 60
        next_sample = time.monotonic()
        while time.monotonic() < end:
            subprocess.run(["paplay", "--device=micsink", wav], env=desktop.env, check=False)
            if time.monotonic() >= next_sample:
                samples.append(resident_mib(app.pid))
                next_sample += 30
        during = resident_mib(app.pid)
        desktop.key("super+shift+r")
        time.sleep(3)
        after = resident_mib(app.pid)
        with open(logs[0], encoding="utf-8") as log:
            chunks = sum(1 for line in log if json.loads(line)["type"] == "transcription_chunk")
        app.quit()
    finally:
        app.close()
    return before, samples, during, after, chunks


def main():
    program = os.path.realpath(sys.argv[1])
    minutes = float(sys.argv[2]) if len(sys.argv) > 2 else 10
    desktop = Desktop()
    try:
        panel_times, tray_times, idle = startup_times(desktop, program)
        print(f"panel shown after start: median {statistics.median(panel_times) * 1000:.0f} ms "
              f"(runs: {', '.join(f'{t * 1000:.0f}' for t in panel_times)})")
        print(f"tray icon in the tray after start: median {statistics.median(tray_times) * 1000:.0f} ms "
              f"(runs: {', '.join(f'{t * 1000:.0f}' for t in tray_times)})")
        print(f"resident memory idle after start-up: median {statistics.median(idle):.1f} MiB "
              f"(runs: {', '.join(f'{m:.1f}' for m in idle)})")
        before, samples, during, after, chunks = long_session(desktop, program, minutes)
        print(f"session of {minutes:g} min with speech: resident memory {before:.1f} MiB before, "
              f"{during:.1f} MiB at its end, {after:.1f} MiB after the stop; "
              f"every 30 s: {', '.join(f'{m:.0f}' for m in samples)} MiB; {chunks} transcription segments")
    finally:
        desktop.close()


if __name__ == "__main__":
    main()
