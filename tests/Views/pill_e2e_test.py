"""The pill's pages on the real program, on a private desktop, clicked as a person clicks them:
what needs the real window system (cards in windows of their own above the panel).

Usage: pill_e2e_test.py PROGRAM (CTest passes the built program).
"""

import os
import sys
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
        self.press(trigger)
        self.assertTrue(wait_until(lambda: len(self.windows()) == len(before) + 1), "the card opens")
        self.press(trigger)
        self.assertTrue(wait_until(lambda: self.windows() == before), "a second tap on the trigger closes it")
        self.assert_stays_closed(before)

    def assert_stays_closed(self, closed):
        """No card comes back: a window the program maps after the closing press would be listed
        by the time it has answered a look at its accessibility tree, which it answers only after
        the events before it."""
        self.app.controls()
        self.assertEqual(self.windows(), closed, "and it stays closed")

    def click_on_the_shadow_over(self, field, row):
        """Clicks in the room the card's window leaves for its shadow, left of the card (its row's
        left edge), over the middle of the field."""
        shadow_left = row["window"][0]
        card_left = row["rect"][0]
        x = (shadow_left + card_left) // 2
        fx, fy, fwidth, fheight = field["rect"]
        self.assertTrue(fx <= x < card_left, f"the shadow {shadow_left}..{card_left} lies over the field {field}")
        self.desktop.click(x, fy + fheight // 2)

    def record_expanded(self):
        self.desktop.key("super+shift+r")
        self.wait_for_size((216, 38))
        self.desktop.key("super+shift+n")
        self.wait_for_size((380, 440))

    def stop_into_the_sheet_with_a_topic(self):
        """The end-of-session sheet, its topic list offering "Work"."""
        os.makedirs(os.path.join(self.app.root, "sessions", "Work"), exist_ok=True)
        self.record_expanded()
        self.press("Stop")
        self.wait_for_size((380, 290))

    def test_the_toolbars_folder_card_closes_on_a_second_tap(self):
        self.record_expanded()
        self.assert_card_opens_and_closes("Session Folder")

    def test_the_topic_list_closes_on_a_second_tap(self):
        self.stop_into_the_sheet_with_a_topic()
        self.assert_card_opens_and_closes("Topic")

    def test_a_press_on_the_desktop_closes_the_card(self):
        self.record_expanded()
        closed = self.windows()
        for button in ("1", "3"):
            self.press("Session Folder")
            self.assertTrue(wait_until(lambda: len(self.windows()) == len(closed) + 1), "the card opens")
            # Far from the panel, where no window of any program lies.
            self.desktop.xdotool("mousemove", "20", str(self.desktop.height - 20), "click", button)
            self.assertTrue(wait_until(lambda: self.windows() == closed), f"a press of button {button} closes it")
            self.assert_stays_closed(closed)

    def test_the_program_quits_cleanly_with_a_card_open(self):
        self.record_expanded()
        closed = self.windows()
        self.press("Session Folder")
        self.assertTrue(wait_until(lambda: len(self.windows()) == len(closed) + 1), "the card opens")
        self.assertEqual(self.app.quit(), 0, self.app.output())

    def test_a_press_on_a_cards_shadow_closes_it_and_reaches_what_lies_beneath(self):
        self.stop_into_the_sheet_with_a_topic()
        closed = self.windows()
        self.press("Topic")
        self.assertTrue(wait_until(lambda: len(self.windows()) == len(closed) + 1), "the card opens")
        # Left of the card, on its shadow, over the title field: the card closes and the field
        # takes the press, so what is typed next is the title.
        self.click_on_the_shadow_over(self.find_control("Title"), self.find_control("Work", role="menu item"))
        self.assertTrue(wait_until(lambda: self.windows() == closed), "a press on the shadow closes the card")
        self.desktop.xdotool("type", "--delay", "20", "Standup")
        self.press("Topic")
        self.assertTrue(wait_until(lambda: len(self.windows()) == len(closed) + 1), "the card opens again")
        self.press("Work", role="menu item")
        self.assertTrue(wait_until(lambda: self.windows() == closed), "picking a topic closes the card")
        self.press("Add")
        work = os.path.join(self.app.root, "sessions", "Work")
        filed = wait_until(lambda: [name for name in os.listdir(work) if "_Standup_" in name])
        self.assertTrue(filed, f"the session is filed under the typed title: {os.listdir(work)}")


if __name__ == "__main__":
    PROGRAM = sys.argv.pop(1)
    unittest.main()
