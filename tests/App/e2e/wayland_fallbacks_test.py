"""The real program on a Wayland desktop that lacks what it would use (a headless weston with
XWayland, scripts/services/weston.sh). Without a session bus no portal can answer: the global
shortcuts are grabbed on XWayland at once, with the log line that says where they then work, and a
screenshot says at once that screenshots are not available. With a DISPLAY that names no X server,
the program runs on Qt's Wayland platform instead of ending, and says so. With a global shortcuts
portal that never says when a key is let go (pallwyn-fake-portal --shortcuts), a shortcut pressed
again later acts again. A screenshot portal's picture that cannot be read is not stored, and stays
where the portal put it.

Usage: wayland_fallbacks_test.py PROGRAM (CTest passes the built program, and the fake portal in
PALLWYN_FAKE_PORTAL).
"""

import os
import signal
import sys

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "..", "support"))
import e2e_case  # noqa: E402
from desktop_app import App, wait_until  # noqa: E402
from e2e_case import EXPANDED  # noqa: E402

X11_FALLBACK = "on this desktop they work only while a window of an X11 program has the focus"
UNAVAILABLE = "Screenshots are not available on this"


def display_nobody_serves():
    """An X display name whose socket does not exist."""
    return next(f":{n}" for n in range(90, 1000) if not os.path.exists(f"/tmp/.X11-unix/X{n}"))


class OnAWaylandDesktopWithout(e2e_case.WaylandDesktopCase):
    def serve_shortcuts(self):
        """The desktop portal's global shortcuts on the desktop's bus, never sending Deactivated; a
        press(shortcut, timestamp) that makes it send Activated."""
        portal = self.start_portal("--shortcuts")

        def press(shortcut, timestamp):
            portal.stdin.write(f"activate {shortcut} {timestamp}\n")
            portal.stdin.flush()
        return portal, press

    def test_a_portal_that_never_says_a_key_was_let_go_still_takes_a_later_press(self):
        portal, press = self.serve_shortcuts()
        app = self.launch()
        self.assertEqual(portal.stdout.readline().strip(), "BOUND")
        self.assertTrue(app.wait_for_output("Global shortcuts are bound by the desktop portal"), app.output())

        session = self.start_recording(lambda: press("start-stop-session", 10_000))
        # Held: the key repeats. The expanded panel (Super+Shift+N acts only while recording) shows
        # that the repeats stopped nothing.
        press("start-stop-session", 10_600)
        press("start-stop-session", 10_640)
        press("expand-panel", 12_000)
        self.wait_for_size(EXPANDED)
        # Pressed again a few seconds later, with no word from the portal that it was let go.
        press("start-stop-session", 16_000)
        self.assertTrue(wait_until(lambda: app.panel() is None), "the later press stops the session\n" + app.output())
        self.assertEqual(app.quit(signal.SIGTERM), 0, app.output())
        self.assert_finalized(session)
        self.assertEqual(len(app.data_logs()), 1, "one session")

    def test_a_portal_picture_that_cannot_be_read_stays_where_the_portal_put_it(self):
        unreadable = os.path.join(self.scratch, "desktop.png")
        with open(unreadable, "wb") as picture:
            picture.write(b"\x00 a format with no reader here")
        copies = os.path.join(self.scratch, "portal")
        os.makedirs(copies)
        portal = self.start_portal("--picture", unreadable, "--folder", copies)
        app = self.launch()
        session = self.start_recording()
        self.desktop.key("super+shift+s")
        handed_out = portal.stdout.readline().split(" ", 1)
        self.assertEqual(handed_out[0], "SCREENSHOT")
        self.assertTrue(app.wait_for_output("The screenshot was not stored; the desktop's picture stays at"), app.output())
        self.assertTrue(os.path.exists(handed_out[1].strip()), "the portal's file stays")
        self.assertEqual(os.listdir(session.images), [])

    def test_without_a_session_bus_the_shortcuts_are_grabbed_and_screenshots_are_unavailable(self):
        app = self.launch(environment={"DBUS_SESSION_BUS_ADDRESS": None})
        self.assertTrue(app.wait_for_output(X11_FALLBACK), app.output())
        self.assertEqual(app.output().count(X11_FALLBACK), 1, app.output())

        # The grabbed shortcuts work: one starts a session, one takes a screenshot that cannot be.
        session = self.start_recording()
        self.desktop.key("super+shift+s", "super+shift+n")
        self.wait_for_size(EXPANDED)
        self.assertTrue(app.wait_for_output("No screenshot: the desktop offers no screenshot portal"), app.output())
        said = wait_until(lambda: UNAVAILABLE in e2e_case.read_text(self.snap("no screenshots without a session bus"),
                                                                    e2e_case.READINGS[1]), interval=0.5)
        self.assertTrue(said, e2e_case.read_text(self.snap("no screenshots without a session bus"),
                                                 e2e_case.READINGS[1]))
        self.assertEqual(os.listdir(session.images), [])

    def test_a_display_that_names_no_x_server_falls_back_to_qts_wayland_platform(self):
        display = display_nobody_serves()
        app = App(self.desktop, e2e_case.PROGRAM, environment={"DISPLAY": display})
        self.addCleanup(app.close)
        self.assertTrue(app.wait_for_output(
            f'Qt platform "wayland": the X display ({display}) could not be reached'), app.output())
        self.assertTrue(app.wait_for_model(), app.output())
        self.assertIsNone(app.process.poll(), app.output())
        self.assertEqual(app.quit(signal.SIGTERM), 0, app.output())


if __name__ == "__main__":
    e2e_case.main()
