"""Soak with a quiet computer: one long session of the real program in mode "both", on a private
display and audio server, the person speaking into the microphone (the read sentences of
pocketsphinx-testdata, each followed by a pause) while the computer plays nothing, the most common
case while coding. Every window (5 minutes by default) prints the resident memory, its growth since
the window before and the CPU used over the window; the resident memory should stay flat once the
first minutes have passed. At the end the session is stopped and the microphone's segments counted.

Not run by the tests. Usage:
    python3 benchmarks/quiet_computer_soak.py build/default/src/pallwyn [minutes] [window minutes]
"""

import os
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(__file__))
sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "tests", "support"))
from desktop_app import Desktop  # noqa: E402
from soak_session import SpeechLoop, arguments, sentences, start_session  # noqa: E402


def main():
    program, minutes, window, scratch = arguments("pallwyn-quiet-soak-")
    files = sentences(scratch)
    desktop = Desktop()
    app = None
    try:
        app, session = start_session(desktop, program)
        speaking = SpeechLoop(desktop, "micsink", files)
        speaking.start()

        began = time.monotonic()
        cpu_before = app.cpu_seconds()
        resident_before = app.resident_mib()
        window_start = began
        print("window  resident MiB  growth MiB/min  CPU %", flush=True)
        while time.monotonic() - began < minutes * 60:
            time.sleep(1)
            now = time.monotonic()
            if now - window_start >= window or now - began >= minutes * 60:
                cpu_now, resident_now = app.cpu_seconds(), app.resident_mib()
                print(f"{(now - began) / 60:5.1f}m  {resident_now:12.1f}  "
                      f"{(resident_now - resident_before) * 60 / (now - window_start):14.2f}  "
                      f"{100 * (cpu_now - cpu_before) / (now - window_start):5.1f}", flush=True)
                cpu_before, resident_before, window_start = cpu_now, resident_now, now

        speaking.running = False
        speaking.join()
        desktop.key("super+shift+r")
        time.sleep(2)
        app.quit()
        events = session.events()
        print(f"session: {sum(1 for e in events if e.get('source') == 'mic')} microphone segments, "
              f"{sum(1 for e in events if e.get('source') == 'device')} of the computer's, "
              f"ends with {events[-1]['type'] if events else 'nothing'}")
    finally:
        if app:
            app.close()
        desktop.close()
        subprocess.run(["rm", "-rf", scratch], check=False)


if __name__ == "__main__":
    main()
