"""The real program on a Wayland desktop: a headless weston with XWayland and a session bus of its
own (scripts/services/weston.sh), with Qt's Wayland platform installed. The program starts on
XWayland, its shortcuts are the X11 grabs (the desktop has no global shortcuts portal, and the log
says where they then work), and its screenshots come from the desktop portal: with a Screenshot
portal on the bus (pallwyn-fake-portal) the screenshot is the portal's picture and the portal's file
goes; without one nothing is stored and the panel says so.

Usage: wayland_test.py PROGRAM (CTest passes the built program, and the fake portal in
PALLWYN_FAKE_PORTAL).
"""

import os
import subprocess
import sys

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "..", "support"))
import e2e_case  # noqa: E402
from desktop_app import wait_until  # noqa: E402
from e2e_case import EXPANDED  # noqa: E402

X11_FALLBACK = "on this desktop they work only while a window of an X11 program has the focus"
UNAVAILABLE = "Screenshots are not available on this"


class OnAWaylandDesktop(e2e_case.WaylandDesktopCase):
    def serve_portal(self, picture):
        """The desktop portal's Screenshot on the desktop's bus, answering with copies of picture; the
        process, whose output names each copy."""
        copies = os.path.join(self.scratch, "portal")
        os.makedirs(copies)
        return self.start_portal("--picture", picture, "--folder", copies)

    def test_on_xwayland_the_screenshot_is_the_portals_picture(self):
        picture = os.path.join(self.scratch, "desktop.png")
        subprocess.run(["convert", "-size", "320x200", "xc:#3b6e8f", "-fill", "#f0b41e", "-draw",
                        "rectangle 160,0 319,199", picture], check=True)
        portal = self.serve_portal(picture)
        app = self.launch()
        # The panel is an X11 window (launch found it on the X display), as the log says.
        self.assertTrue(app.wait_for_output('Qt platform "xcb": the desktop has an X display'), app.output())
        self.assertEqual(app.output().count(X11_FALLBACK), 1, app.output())

        session = self.start_recording()
        self.desktop.key("super+shift+s")
        self.wait_for_event(session, "screenshot")
        shot = os.path.join(session.images, "screenshot_001.png")
        difference = subprocess.run(["compare", "-metric", "AE", shot, picture, "null:"], capture_output=True, text=True)
        self.assertEqual(difference.stderr.strip(), "0", "the stored screenshot is the portal's picture")
        handed_out = portal.stdout.readline().split(" ", 1)
        self.assertEqual(handed_out[0], "SCREENSHOT")
        self.assertTrue(wait_until(lambda: not os.path.exists(handed_out[1].strip())), "the portal's file is removed")

    def test_without_a_portal_no_screenshot_is_stored_and_the_panel_says_so(self):
        app = self.launch()
        session = self.start_recording()
        self.desktop.key("super+shift+s", "super+shift+n")
        self.wait_for_size(EXPANDED)
        # Orange on a faint orange band reads best as blocks of text.
        said = wait_until(lambda: UNAVAILABLE in e2e_case.read_text(self.snap("no screenshots on this desktop"),
                                                                    e2e_case.READINGS[1]), interval=0.5)
        self.assertTrue(said, e2e_case.read_text(self.snap("no screenshots on this desktop"), e2e_case.READINGS[1]))
        self.assertEqual(os.listdir(session.images), [])
        self.assertEqual(session.of_type("screenshot"), [])
        self.assertIn("No screenshot: the desktop offers no screenshot portal", app.output())


if __name__ == "__main__":
    e2e_case.main()
