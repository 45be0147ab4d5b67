"""The real program on a private desktop with a tray: launch, the global shortcuts, the keys inside
the panel, the tray menu, screenshots and the quit paths that finalize a session.

Usage: pallwyn_e2e_test.py PROGRAM (CTest passes the built program).
"""

import json
import os
import signal
import sys
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "support"))
import desktop_app  # noqa: E402
from desktop_app import App, Desktop, wait_until  # noqa: E402

PROGRAM = None
GREEN = 0x00FF00
SCREEN_WIDTH, SCREEN_HEIGHT = 1920, 1080
# The pill's default place: centred, 60 points below the top of the screen.
PILL_ORIGIN = (SCREEN_WIDTH // 2 - 34, 60)


def read_log(path):
    with open(path, encoding="utf-8") as log:
        return [json.loads(line) for line in log if line.strip()]


class PallwynOnADesktop(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        try:
            cls.desktop = Desktop(f"{SCREEN_WIDTH}x{SCREEN_HEIGHT}")
        except desktop_app.Unavailable as reason:
            raise unittest.SkipTest(str(reason))
        cls.desktop.paint_desktop(GREEN)

    @classmethod
    def tearDownClass(cls):
        cls.desktop.close()

    def launch(self, **options):
        try:
            app = App(self.desktop, PROGRAM, **options)
        except desktop_app.Unavailable as reason:
            self.skipTest(str(reason))
        self.addCleanup(app.close)
        self.assertTrue(wait_until(app.panel), "the panel shows\n" + app.output())
        self.assertTrue(app.wait_for_model(), "the speech model loads\n" + app.output())
        return app

    def wait_for_panel_size(self, app, size):
        found = wait_until(lambda: (geometry := app.panel_geometry()) and geometry[2:] == size and geometry)
        self.assertTrue(found, f"panel {size}, is {app.panel_geometry()}")
        return found

    def finished_log(self, app, log):
        events = read_log(log)
        self.assertEqual(events[0]["type"], "session_start")
        self.assertEqual(events[-1]["type"], "session_end", app.output())
        session_folder = os.path.dirname(log).replace(os.path.join(app.root, "data"), os.path.join(app.root, "sessions"))
        self.assertTrue(os.path.isfile(os.path.join(session_folder, "Session.md")))
        return events

    def test_launch_prepares_the_root_and_shows_the_pill_and_the_tray_icon(self):
        app = self.launch()
        self.assertTrue(os.path.isdir(os.path.join(app.root, "sessions")))
        self.assertTrue(os.path.isdir(os.path.join(app.root, "data")))
        with open(os.path.join(app.root, "CLAUDE.md"), encoding="utf-8") as instructions:
            text = instructions.read()
        self.assertEqual(text.split("\n")[0], "# Pallwyn Transcripts")
        self.assertEqual(len(text.split("\n")), 24)
        self.assertEqual(app.panel_geometry(), (*PILL_ORIGIN, 68, 38))
        icon = wait_until(app.tray_icon)
        self.assertTrue(icon, "the icon sits in the tray")
        x, y, width, height = self.desktop.geometry(icon)
        self.assertGreater(width, 0)
        self.assertLess(y, 30, "in the tray along the top edge")
        self.assertEqual(app.quit(), 0)
        self.assertEqual(os.listdir(os.path.join(app.root, "data")), [], "quit with no session writes nothing")

    def test_shortcuts_run_a_session_that_sigterm_finalizes(self):
        app = self.launch()
        self.desktop.key("super+shift+r")
        self.wait_for_panel_size(app, (216, 38))
        logs = wait_until(app.data_logs)
        self.assertEqual(len(logs), 1)
        self.assertEqual(read_log(logs[0])[0]["title"], "Untitled")

        # Caps Lock on: no shortcut; the screenshot after it shows the session still recording.
        self.desktop.key("Caps_Lock", "super+shift+r", "Caps_Lock", "super+shift+s")
        images = os.path.join(os.path.dirname(logs[0]).replace(os.path.join(app.root, "data"),
                                                               os.path.join(app.root, "sessions")), "images")
        shot = wait_until(lambda: os.path.isfile(os.path.join(images, "screenshot_001.png"))
                          and os.path.join(images, "screenshot_001.png"))
        self.assertTrue(shot, app.output())
        self.assertEqual(app.panel_geometry(), (*PILL_ORIGIN, 216, 38), "still recording")
        self.assertTrue(wait_until(lambda: any(e["type"] == "screenshot" for e in read_log(logs[0]))))

        # The screenshot shows the desktop where the panel stands, not the panel.
        red, green, blue = self.desktop.mean_colour(shot, *PILL_ORIGIN, 216, 38)
        self.assertEqual((red, green, blue), (0.0, 1.0, 0.0))
        self.assertTrue(wait_until(app.panel), "the panel is back after the grab")
        self.desktop.key("super+shift+a")
        self.assertTrue(wait_until(lambda: os.path.isfile(os.path.join(images, "screenshot_002.png"))))

        # Super+Shift+N expands; Escape inside the panel collapses again.
        self.desktop.key("super+shift+n")
        self.wait_for_panel_size(app, (380, 440))
        self.desktop.click(PILL_ORIGIN[0] + 190, PILL_ORIGIN[1] + 300)
        self.desktop.key("Escape")
        self.wait_for_panel_size(app, (216, 38))

        # Super+Shift+R stops and hides the panel; SIGTERM then finalizes the session.
        self.desktop.key("super+shift+r")
        self.assertTrue(wait_until(lambda: app.panel() is None), "hidden after the stop")
        self.assertNotEqual(read_log(logs[0])[-1]["type"], "session_end")
        self.assertEqual(app.quit(signal.SIGTERM), 0)
        self.finished_log(app, logs[0])

    def test_tray_menu_starts_a_session_and_its_quit_finalizes_it(self):
        app = self.launch()
        icon = wait_until(app.tray_icon)
        x, y, width, height = self.desktop.geometry(icon)

        def choose(entry_from_top):
            """Opens the menu on the icon and clicks an entry: 0 the session entry, -1 Quit."""
            self.desktop.click(x + width // 2, y + height // 2)
            menu = wait_until(lambda: [w for w in self.desktop.tool("xdotool", "search", "--onlyvisible", "--pid",
                                                                     str(app.pid), check=False).split()
                                       if w not in (app.panel(), app.tray_icon())])
            self.assertTrue(menu, "the menu opens")
            mx, my, mwidth, mheight = self.desktop.geometry(menu[0])
            self.desktop.click(mx + mwidth // 2, my + 12 if entry_from_top == 0 else my + mheight - 12)

        choose(0)
        self.wait_for_panel_size(app, (216, 38))
        logs = wait_until(app.data_logs)
        self.assertTrue(logs)
        choose(-1)
        self.assertEqual(app.process.wait(timeout=30), 0)
        self.finished_log(app, logs[0])

    def test_sighup_after_a_stop_finalizes_the_open_session(self):
        app = self.launch()
        self.desktop.key("super+shift+r")
        self.wait_for_panel_size(app, (216, 38))
        logs = wait_until(app.data_logs)
        self.desktop.key("super+shift+r")
        self.assertTrue(wait_until(lambda: app.panel() is None))
        self.assertEqual(app.quit(signal.SIGHUP), 0)
        self.finished_log(app, logs[0])


if __name__ == "__main__":
    PROGRAM = os.path.realpath(sys.argv.pop(1))
    unittest.main()
