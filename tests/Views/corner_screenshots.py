"""Screenshots of the panel's and a dropdown card's round corners on the real program, for looking at
them: the idle pill, the expanded idle pill, the settings page, the recording pill, its note input,
the expanded transcript and the open session-folder card, in the dark and the light theme, on a
plain desktop (no compositing manager, where what a window leaves clear would show black) and on
one with a compositing manager. The plain desktop is painted a light colour, so that a black corner
stands out. Not run by CTest.

Usage: corner_screenshots.py PROGRAM OUTPUT_FOLDER
"""

import os
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "support"))
sys.path.insert(0, os.path.dirname(__file__))
from desktop_app import Desktop  # noqa: E402
from pill_screenshots import Shooter  # noqa: E402

# Light enough that a black corner pixel cannot pass for the desktop.
DESKTOP_COLOUR = 0xC8D8E8


class CornerShooter(Shooter):
    """The pages in the horizontal layout; variant names the desktop in the files' names."""

    def __init__(self, desktop, program, folder, theme, variant):
        super().__init__(desktop, program, folder, theme, "horizontal")
        self.variant = variant

    def shoot(self, name, below=0, beside=0):
        super().shoot(f"{name}-{self.variant}", below=below, beside=beside)

    def run(self):
        self.shoot("idle-collapsed")
        self.click(50, 19)  # the toggle
        self.wait_size(195, 38)
        self.shoot("idle-expanded")
        self.click(87, 19)  # settings
        self.wait_size(380, 565)
        self.shoot("settings")
        self.click(348, 24)  # the page's close button
        self.wait_size(195, 38)
        self.click(177, 19)  # the toggle, now at the far end
        self.wait_size(68, 38)

        self.desktop.key("super+shift+r")
        self.wait_size(216, 38)
        time.sleep(1.0)
        self.shoot("recording")
        self.click(131, 19)  # the note button
        self.wait_size(280, 76)
        self.shoot("recording-note")
        self.desktop.key("ctrl+period")
        self.wait_size(216, 38)
        self.desktop.key("super+shift+n")
        self.wait_size(380, 440)
        self.shoot("expanded")
        self.click(264, 22)  # the toolbar's folder button opens its card
        time.sleep(0.6)
        self.shoot("folder-card", below=100)
        self.click(150, 300)  # the transcript: closes the card
        self.desktop.key("super+shift+r")


def main():
    program, folder = sys.argv[1], sys.argv[2]
    os.makedirs(folder, exist_ok=True)
    for variant, compositor in (("plain", False), ("composited", True)):
        desktop = Desktop("1280x800", compositor=compositor)
        desktop.paint_desktop(DESKTOP_COLOUR)
        try:
            for theme in ("dark", "light"):
                shooter = CornerShooter(desktop, program, folder, theme, variant)
                try:
                    shooter.run()
                finally:
                    shooter.close()
        finally:
            desktop.close()


if __name__ == "__main__":
    main()
