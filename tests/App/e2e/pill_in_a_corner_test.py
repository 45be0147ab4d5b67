"""The pill dragged into a corner of the screen, just past its edges, as a person pushes it there:
the top-right corner in the horizontal layout, the lower-left corner in the vertical one. Expanded,
recording, with the expanded page and the note input, every control lies on the screen; a stop by
the shortcut hides the panel, and the next start puts the idle pill back in that corner.

Usage: pill_in_a_corner_test.py PROGRAM (CTest passes the built program).
"""

import os
import signal
import sys

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "..", "support"))
import e2e_case  # noqa: E402
from desktop_app import AppHome, wait_until  # noqa: E402
from e2e_case import SCREEN_HEIGHT, SCREEN_WIDTH  # noqa: E402

# How far into the pill its body is grabbed, from the edge that goes past the screen's: a person
# who grabs it a little below its top edge and pushes the pointer into the screen's top row leaves
# that much of it above the screen.
GRAB_INSET = 3
NOTE_INPUT = (280, 76)


class PillInACorner(e2e_case.DesktopCase):
    def test_the_horizontal_pill_in_the_top_right_corner(self):
        self.check_the_pill_in_a_corner("horizontal", idle=(68, 38), expanded_idle=(195, 38), recording=(216, 38),
                                        expanded=(380, 440))

    def test_the_vertical_pill_in_the_lower_left_corner(self):
        self.check_the_pill_in_a_corner("vertical", idle=(38, 68), expanded_idle=(38, 195), recording=(38, 159),
                                        expanded=(500, 360))

    def check_the_pill_in_a_corner(self, layout, idle, expanded_idle, recording, expanded):
        home = AppHome({"layoutMode": layout})
        self.addCleanup(home.remove)
        app = self.launch(home=home)
        corner = (SCREEN_WIDTH - idle[0], -GRAB_INSET) if layout == "horizontal" else \
            (-GRAB_INSET, SCREEN_HEIGHT - idle[1])
        self.push_into_the_corner(layout)
        self.assertTrue(wait_until(lambda: tuple(app.panel_geometry()[:2]) == corner),
                        f"the pill just past the screen's edges, at {app.panel_geometry()}")

        self.press("Expand")
        self.wait_for_size(expanded_idle)
        self.assert_all_on_screen(f"the expanded idle pill in the corner, {layout}",
                                  ["Start Session", "Settings", "Open Folder", "Export", "Collapse"])
        self.press("Collapse")
        self.wait_for_size(idle)

        self.desktop.key("super+shift+r")
        self.wait_for_size(recording)
        self.assert_all_on_screen(f"the recording pill in the corner, {layout}", ["Note", "Screenshot", "Expand"])
        self.press("Note")
        self.wait_for_size(NOTE_INPUT)
        self.assert_all_on_screen(f"the note input in the corner, {layout}", ["Type a note...", "Stop", "Cancel"])
        self.press("Cancel")
        self.wait_for_size(recording)
        self.press("Expand")
        self.wait_for_size(expanded)
        self.assert_all_on_screen(f"the expanded page in the corner, {layout}", ["Type a note...", "Stop", "Collapse"])
        self.desktop.key("super+shift+r")
        self.assertTrue(wait_until(lambda: app.panel() is None), "hidden after the stop")
        self.assertEqual(app.quit(signal.SIGTERM), 0)

        # The next start: the idle pill in the same corner, on the screen.
        app = self.launch(home=home)
        x, y, width, height = app.panel_geometry()
        self.assertEqual((x, y, width, height), (max(corner[0], 0), max(corner[1], 0), *idle))
        self.assertEqual(app.quit(signal.SIGTERM), 0)

    def push_into_the_corner(self, layout):
        """Grabs the pill's body beside its controls, GRAB_INSET inside the edge that goes past
        the screen's, and drags it until the pointer reaches that edge of the screen and the other
        edge of the pill meets the screen's other edge."""
        x, y, width, height = self.app.panel_geometry()
        expand = self.find_control("Expand")
        ex, ey, _, _ = expand["rect"]
        if layout == "horizontal":
            grab = (x + (ex - x) // 2, y + GRAB_INSET)
            to = (SCREEN_WIDTH - width + (grab[0] - x), 0)
        else:
            grab = (x + GRAB_INSET, y + (ey - y) // 2)
            to = (0, SCREEN_HEIGHT - height + (grab[1] - y))
        steps = 40
        commands = ["mousemove", str(grab[0]), str(grab[1]), "mousedown", "1"]
        for step in range(1, steps + 1):
            commands += ["sleep", "0.02", "mousemove", str(grab[0] + (to[0] - grab[0]) * step // steps),
                         str(grab[1] + (to[1] - grab[1]) * step // steps)]
        self.desktop.xdotool(*commands, "sleep", "0.1", "mouseup", "1")

    def assert_all_on_screen(self, name, controls):
        """The panel and every control it shows lie wholly on the screen, the named ones among them."""
        for control in controls:
            self.find_control(control)
        self.snap(name)
        x, y, width, height = self.app.panel_geometry()
        self.assertTrue(on_screen(x, y, width, height), f"{name}: the panel at {(x, y, width, height)}")
        shown = self.app.controls()
        for control in shown:
            self.assertTrue(on_screen(*control["rect"]), f"{name}: {control['name']!r} at {control['rect']}")


def on_screen(x, y, width, height):
    return x >= 0 and y >= 0 and x + width <= SCREEN_WIDTH and y + height <= SCREEN_HEIGHT


if __name__ == "__main__":
    e2e_case.main()
