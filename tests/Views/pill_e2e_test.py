"""The pill's pages on the real program, on a private desktop, clicked as a person clicks them:
what needs the real window system (cards in windows of their own above the panel).

Usage: pill_e2e_test.py PROGRAM (CTest passes the built program).
"""

import os
import subprocess
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "support"))
from desktop_app import DesktopTestCase, wait_until  # noqa: E402
import test_outcome  # noqa: E402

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

    def record_expanded(self):
        self.desktop.key("super+shift+r")
        self.wait_for_size((216, 38))
        self.desktop.key("super+shift+n")
        self.wait_for_size((380, 440))

    def stop_into_the_sheet_with_a_topic(self):
        """The end-of-session sheet, its topic list offering "Work"."""
        os.makedirs(os.path.join(self.app.root, "sessions", "Work"), exist_ok=True)
        self.record_expanded()
        self.click_in_panel(326, 22)  # the toolbar's stop button
        self.wait_for_size((380, 290))

    def test_the_toolbars_folder_card_closes_on_a_second_tap(self):
        self.record_expanded()
        # The folder button: the fourth control from the right of the toolbar's row.
        self.assert_card_opens_and_closes((270, 22))

    def test_the_topic_list_closes_on_a_second_tap(self):
        self.stop_into_the_sheet_with_a_topic()
        self.assert_card_opens_and_closes((190, 104))

    def test_a_press_on_the_desktop_closes_the_card(self):
        self.record_expanded()
        closed = self.windows()
        for button in ("1", "3"):
            self.click_in_panel(264, 22)  # the folder button
            self.assertTrue(wait_until(lambda: len(self.windows()) == len(closed) + 1), "the card opens")
            time.sleep(0.3)
            # Far from the panel, where no window of any program lies.
            self.desktop.xdotool("mousemove", "20", str(self.desktop.height - 20), "click", button)
            self.assertTrue(wait_until(lambda: self.windows() == closed), f"a press of button {button} closes it")
            time.sleep(0.3)

    def test_the_program_quits_cleanly_with_a_card_open(self):
        self.record_expanded()
        closed = self.windows()
        self.click_in_panel(264, 22)  # the folder button
        self.assertTrue(wait_until(lambda: len(self.windows()) == len(closed) + 1), "the card opens")
        self.assertEqual(self.app.quit(), 0, self.app.output())

    def test_a_press_on_a_cards_shadow_closes_it_and_reaches_what_lies_beneath(self):
        self.stop_into_the_sheet_with_a_topic()
        closed = self.windows()
        self.click_in_panel(190, 104)  # the topic list's trigger
        self.assertTrue(wait_until(lambda: len(self.windows()) == len(closed) + 1), "the card opens")
        time.sleep(0.3)
        # Left of the card, on its shadow, over the title field: the card closes and the field
        # takes the press, so what is typed next is the title.
        self.click_in_panel(150, 155)
        self.assertTrue(wait_until(lambda: self.windows() == closed), "a press on the shadow closes the card")
        self.desktop.xdotool("type", "--delay", "20", "Standup")
        self.click_in_panel(190, 104)
        self.assertTrue(wait_until(lambda: len(self.windows()) == len(closed) + 1), "the card opens again")
        time.sleep(0.3)
        self.click_in_panel(265, 160)  # the card's second row, "Work"
        self.assertTrue(wait_until(lambda: self.windows() == closed), "picking a topic closes the card")
        time.sleep(0.3)
        self.click_in_panel(329, 257)  # Add
        work = os.path.join(self.app.root, "sessions", "Work")
        filed = wait_until(lambda: [name for name in os.listdir(work) if "_Standup_" in name])
        self.assertTrue(filed, f"the session is filed under the typed title: {os.listdir(work)}")

    def test_without_a_compositor_the_cards_window_is_the_card_alone(self):
        self.record_expanded()
        closed = self.windows()
        px, py, _, _ = self.app.panel_geometry()
        # What lies left of the folder button, over the transcript, before the card opens.
        beside = (px + 60, py + 60, 12, 12)
        before = self.desktop.mean_colour(self.desktop.screenshot(os.path.join(self.desktop.folder, "before.png")), *beside)
        self.click_in_panel(264, 22)  # the folder button
        card = wait_until(lambda: next(iter(self.windows() - closed), None))
        self.assertTrue(card, "the card opens")
        x, y, width, height = self.desktop.geometry(card)
        self.assertEqual(width, 190, "no room for a shadow around the card")
        time.sleep(0.3)
        after = self.desktop.mean_colour(self.desktop.screenshot(os.path.join(self.desktop.folder, "after.png")), *beside)
        self.assertEqual(before, after, "nothing is drawn over the transcript beside the card")

        # A compositing manager starts while the card is open: the shadow gets its room, and the
        # card stays where it is on the screen; it stops, and the room goes again.
        compositor = subprocess.Popen(["xcompmgr"], env=self.desktop.env, stdout=subprocess.DEVNULL,
                                      stderr=subprocess.DEVNULL)
        try:
            self.assertTrue(wait_until(lambda: self.desktop.geometry(card) == (x - 32, y - 4, 254, height + 36)),
                            f"the card's window makes room for its shadow: {self.desktop.geometry(card)}")
        finally:
            compositor.terminate()
            compositor.wait()
        self.assertTrue(wait_until(lambda: self.desktop.geometry(card) == (x, y, width, height)),
                        f"the room goes with the compositor: {self.desktop.geometry(card)}")


if __name__ == "__main__":
    PROGRAM = sys.argv.pop(1)
    test_outcome.main()
