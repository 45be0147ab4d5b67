"""The pill's pages on the real program, on a private desktop, clicked as a person clicks them:
what needs the real window system (cards in windows of their own above the panel).

Usage: pill_e2e_test.py PROGRAM (CTest passes the built program).
"""

import os
import sys
import time
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "support"))
from desktop_app import DesktopTestCase, wait_until  # noqa: E402

PROGRAM = None


class PillOnADesktop(DesktopTestCase):
    def setUp(self):
        self.start_app(PROGRAM)

    def windows(self):
        """The program's windows on show: the panel, the tray icon and any dropdown card."""
        return set(self.desktop.tool("xdotool", "search", "--onlyvisible", "--pid", str(self.app.pid),
                                     check=False).split())

    def assert_card_opens_and_closes(self, trigger):
        before = self.windows()
        self.click_in_panel(*trigger)
        self.assertTrue(wait_until(lambda: len(self.windows()) == len(before) + 1), "the card opens")
        time.sleep(0.3)
        self.click_in_panel(*trigger)
        self.assertTrue(wait_until(lambda: self.windows() == before), "a second tap on the trigger closes it")
        time.sleep(0.3)
        self.assertEqual(self.windows(), before, "and it stays closed")

    def test_the_toolbars_folder_card_closes_on_a_second_tap(self):
        self.desktop.key("super+shift+r")
        self.wait_for_size((216, 38))
        self.desktop.key("super+shift+n")
        self.wait_for_size((380, 440))
        # The folder button: the fourth control from the right of the toolbar's row.
        self.assert_card_opens_and_closes((270, 22))

    def test_the_topic_list_closes_on_a_second_tap(self):
        os.makedirs(os.path.join(self.app.root, "sessions", "Work"), exist_ok=True)
        self.desktop.key("super+shift+r")
        self.wait_for_size((216, 38))
        self.desktop.key("super+shift+n")
        self.wait_for_size((380, 440))
        self.click_in_panel(326, 22)  # the toolbar's stop button
        self.wait_for_size((380, 290))
        self.assert_card_opens_and_closes((190, 104))


if __name__ == "__main__":
    PROGRAM = sys.argv.pop(1)
    unittest.main()
