"""The base of the end-to-end scenarios: one private desktop (display, tray host, compositor, audio
server) per test class, the real program launched on it for a user of its own, screenshots kept as
artifacts, and the small steps a user and a coding agent take.

A scenario file ends with `e2e_case.main()`; CTest runs it as `python3 FILE PROGRAM` and sets
PALLWYN_E2E_ARTIFACTS to the folder that keeps the screenshots (one sub-folder per scenario file).
"""

import datetime
import os
import re
import sys
import tempfile
import unittest

import desktop_app
from desktop_app import App, Desktop, wait_until
from session_files import SessionFiles, encode_agent_note

PROGRAM = None
SCREEN_WIDTH, SCREEN_HEIGHT = 1920, 1080
# The pill's default place: its top edge 60 points below the top of the screen, centred.
PILL_TOP = 60
COLLAPSED_IDLE = (68, 38)
RECORDING_MINI = (216, 38)
EXPANDED = (380, 440)


def artifacts_folder(scenario):
    base = os.environ.get("PALLWYN_E2E_ARTIFACTS") or os.path.join(tempfile.gettempdir(), "pallwyn-e2e-artifacts")
    folder = os.path.join(base, scenario)
    os.makedirs(folder, exist_ok=True)
    return folder


class DesktopCase(unittest.TestCase):
    """compositor: translucent corners drawn as they are (screenshots look as on a desktop)."""

    compositor = True
    _shots = 0

    @classmethod
    def setUpClass(cls):
        try:
            cls.desktop = Desktop(f"{SCREEN_WIDTH}x{SCREEN_HEIGHT}", compositor=cls.compositor)
        except desktop_app.Unavailable as reason:
            raise unittest.SkipTest(str(reason))
        scenario = os.path.splitext(os.path.basename(sys.modules[cls.__module__].__file__))[0]
        cls.artifacts = artifacts_folder(scenario)

    @classmethod
    def tearDownClass(cls):
        cls.desktop.close()

    def setUp(self):
        self.scratch = tempfile.mkdtemp(prefix="pallwyn-e2e-")
        self.addCleanup(lambda: __import__("shutil").rmtree(self.scratch, ignore_errors=True))

    # The program

    def launch(self, wait_for_model=True, **options):
        """Starts the program (options as App takes them) and waits for its panel and, unless told
        otherwise, its speech model. It is killed at the end of the test if it still runs."""
        try:
            app = App(self.desktop, PROGRAM, **options)
        except desktop_app.Unavailable as reason:
            self.skipTest(str(reason))
        self.addCleanup(app.close)
        self.assertTrue(wait_until(app.panel), "the panel shows\n" + app.output())
        if wait_for_model:
            self.assertTrue(app.wait_for_model(), "the speech model loads\n" + app.output())
        return app

    def wait_for_panel_size(self, app, size, timeout=20):
        found = wait_until(lambda: (geometry := app.panel_geometry()) and tuple(geometry[2:]) == tuple(size)
                           and geometry, timeout=timeout)
        self.assertTrue(found, f"panel {size}, is {app.panel_geometry()}\n{app.output()[-3000:]}")
        return found

    def start_recording(self, app):
        """Super+Shift+R from idle; the session's files once its log holds the start event."""
        before = set(app.data_logs())
        self.desktop.key("super+shift+r")
        self.wait_for_panel_size(app, RECORDING_MINI)
        logs = wait_until(lambda: [log for log in app.data_logs() if log not in before])
        self.assertTrue(logs, app.output())
        session = SessionFiles(app.root, logs[0])
        self.assertTrue(wait_until(lambda: session.lines()), "the start event is written")
        return session

    def wait_for_event(self, session, kind, count=1, timeout=20, where=lambda event: True):
        """Waits until the log holds `count` events of a kind that pass `where`; those events."""
        found = wait_until(lambda: (events := [e for e in session.events() if e["type"] == kind and where(e)])
                           and len(events) >= count and events, timeout=timeout)
        self.assertTrue(found, f"{count} {kind} event(s) in {session.log_path}:\n{session.raw().decode()}")
        return found

    def assert_finalized(self, session, agent_lines=()):
        """The session ended cleanly: every line whole and in its form, the start first and one end
        last, and Session.md written with front matter that points at the log. The events."""
        events = session.check_lines(self, agent_lines)
        self.assertEqual(events[0]["type"], "session_start")
        self.assertEqual(events[-1]["type"], "session_end", session.raw().decode())
        self.assertEqual([e["type"] for e in events].count("session_end"), 1)
        self.assertEqual(events[-1]["status"], "completed")
        markdown = session.markdown()
        self.assertIsNotNone(markdown, f"Session.md in {session.folder}")
        relative = os.path.relpath(session.log_path, session.root).replace("\\", "\\\\").replace('"', '\\"')
        self.assertTrue(markdown.startswith(f'---\ndata: "{relative}"\n---\n\n'), markdown[:200])
        self.assertTrue(markdown.endswith("\n"))
        return events

    # What a person sees

    def snap(self, app, name, margin=24, whole_screen=False):
        """Keeps a screenshot as an artifact: the panel with a margin around it (the whole screen when
        asked or when no panel shows). Its path."""
        DesktopCase._shots += 1
        path = os.path.join(self.artifacts, f"{DesktopCase._shots:02d}-{re.sub(r'[^a-z0-9]+', '-', name.lower())}.png")
        geometry = None if whole_screen else app.panel_geometry()
        region = None
        if geometry:
            x, y, width, height = geometry
            left, top = max(x - margin, 0), max(y - margin, 0)
            region = (left, top, min(x + width + margin, SCREEN_WIDTH) - left,
                      min(y + height + margin, SCREEN_HEIGHT) - top)
        return self.desktop.screenshot(path, region)

    # The coding agent

    def append_agent_note(self, session, text, agent="claude"):
        """Appends an agent note to the running session's log as the data folder's CLAUDE.md tells an
        agent to; the bytes appended."""
        line = encode_agent_note(text, agent, datetime.datetime.now(datetime.timezone.utc).strftime("%Y-%m-%dT%H:%M:%SZ"))
        with open(session.log_path, "ab") as log:
            log.write(line)
        return line


def main():
    global PROGRAM
    PROGRAM = os.path.realpath(sys.argv.pop(1))
    unittest.main(module="__main__")
