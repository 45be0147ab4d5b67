"""The real program on a private desktop with a tray: launch, the global shortcuts, the keys inside
the panel, the tray menu, screenshots, the quit paths that finalize a session (the tray's Quit
and SIGTERM while recording, SIGHUP after a stop), and a second start that hands over to the first.

Usage: shell_test.py PROGRAM (CTest passes the built program).
"""

import os
import signal
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "..", "support"))
import e2e_case  # noqa: E402
import speech  # noqa: E402
from desktop_app import App, wait_until  # noqa: E402
from e2e_case import COLLAPSED_IDLE, EXPANDED, PILL_TOP, RECORDING_MINI, SCREEN_WIDTH, SHEET_SIZE  # noqa: E402

GREEN = 0x00FF00
PILL_ORIGIN = (SCREEN_WIDTH // 2 - COLLAPSED_IDLE[0] // 2, PILL_TOP)


class PallwynOnADesktop(e2e_case.DesktopCase):
    # The screenshot test compares the desktop's own colour: no compositor draws over it.
    compositor = False

    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        cls.desktop.paint_desktop(GREEN)

    def test_launch_prepares_the_root_and_shows_the_pill_and_the_tray_icon(self):
        app = self.launch()
        self.assert_root_prepared(app.root)
        self.assertEqual(app.panel_geometry(), (*PILL_ORIGIN, *COLLAPSED_IDLE))
        icon = wait_until(app.tray_icon)
        self.assertTrue(icon, "the icon sits in the tray")
        x, y, width, height = self.desktop.geometry(icon)
        self.assertGreater(width, 0)
        self.assertLess(y, 30, "in the tray along the top edge")
        self.assertEqual(app.quit(), 0)
        self.assertEqual(os.listdir(os.path.join(app.root, "data")), [], "quit with no session writes nothing")

    def test_shortcuts_run_a_session_that_sigterm_finalizes(self):
        app = self.launch()
        session = self.start_recording()
        self.assertEqual(session.events()[0]["title"], "Untitled")

        # Caps Lock on: no shortcut; the screenshot after it shows the session still recording.
        self.desktop.key("Caps_Lock", "super+shift+r", "Caps_Lock", "super+shift+s")
        shot = os.path.join(session.images, "screenshot_001.png")
        self.assertTrue(wait_until(lambda: os.path.isfile(shot)), app.output())
        self.assertEqual(app.panel_geometry(), (*PILL_ORIGIN, *RECORDING_MINI), "still recording")
        self.wait_for_event(session, "screenshot")

        # The screenshot shows the desktop where the panel stands, not the panel.
        red, green, blue = self.desktop.mean_colour(shot, *PILL_ORIGIN, *RECORDING_MINI)
        self.assertEqual((red, green, blue), (0.0, 1.0, 0.0))
        self.assertTrue(wait_until(app.panel), "the panel is back after the grab")
        self.desktop.key("super+shift+a")
        self.assertTrue(wait_until(lambda: os.path.isfile(os.path.join(session.images, "screenshot_002.png"))))

        # Super+Shift+N expands; Escape inside the panel collapses again.
        self.desktop.key("super+shift+n")
        self.wait_for_size(EXPANDED)
        self.desktop.click(PILL_ORIGIN[0] + 190, PILL_ORIGIN[1] + 300)
        self.desktop.key("Escape")
        self.wait_for_size(RECORDING_MINI)

        # Super+Shift+R stops and hides the panel; SIGTERM then finalizes the session.
        self.desktop.key("super+shift+r")
        self.assertTrue(wait_until(lambda: app.panel() is None), "hidden after the stop")
        self.assertNotEqual(session.events()[-1]["type"], "session_end")
        self.assertEqual(app.quit(signal.SIGTERM), 0)
        events = self.assert_finalized(session)
        self.assertEqual([e["filename"] for e in events if e["type"] == "screenshot"],
                         ["screenshot_001.png", "screenshot_002.png"])

    def test_a_held_shortcut_starts_one_session(self):
        app = self.launch()
        delay, interval = self.desktop.key_repeat()
        self.assertGreater(interval, 0, "the keyboard repeats held keys")
        # Held as a person holds it, well past the repeat delay: the keyboard repeats it many times.
        self.desktop.xdotool("keydown", "super+shift+r")
        time.sleep((delay + 20 * interval) / 1000)
        self.desktop.xdotool("keyup", "super+shift+r")
        self.wait_for_size(RECORDING_MINI)
        logs = wait_until(app.data_logs)
        self.assertTrue(logs, app.output())
        session = e2e_case.SessionFiles(app.root, logs[0])
        # A screenshot after the release: every key before it has been handled by the time it is
        # stored, and it is only taken while recording.
        self.desktop.key("super+shift+s")
        self.wait_for_event(session, "screenshot")
        self.assertEqual(app.data_logs(), logs, "one session")
        self.assertEqual([e["type"] for e in session.events()], ["session_start", "screenshot"], "still recording")
        self.assertEqual(app.panel_geometry(), (*PILL_ORIGIN, *RECORDING_MINI))

    def choose_from_tray_menu(self, app, entry_from_top):
        """Opens the menu on the tray icon and clicks an entry: 0 the session entry, -1 Quit."""
        icon = wait_until(app.tray_icon)
        self.assertTrue(icon, "the icon sits in the tray")
        x, y, width, height = self.desktop.geometry(icon)
        self.desktop.click(x + width // 2, y + height // 2)
        menu = wait_until(lambda: [w for w in self.desktop.tool("xdotool", "search", "--onlyvisible", "--pid",
                                                                 str(app.pid), check=False).split()
                                   if w not in (app.panel(), app.tray_icon())])
        self.assertTrue(menu, "the menu opens")
        mx, my, mwidth, mheight = self.desktop.geometry(menu[0])
        self.desktop.click(mx + mwidth // 2, my + 12 if entry_from_top == 0 else my + mheight - 12)

    def test_quit_from_the_tray_menu_while_speech_records_finalizes_the_session(self):
        wav, said = speech.recordings(self.scratch, count=2)
        app = self.launch()
        self.choose_from_tray_menu(app, 0)
        self.wait_for_size(RECORDING_MINI)
        logs = wait_until(app.data_logs)
        self.assertTrue(logs)
        session = e2e_case.SessionFiles(app.root, logs[0])
        self.assertTrue(wait_until(lambda: "Transcription loop started" in app.output()), app.output())
        self.desktop.play(wav, "micsink")
        self.wait_for_event(session, "transcription_chunk")

        self.choose_from_tray_menu(app, -1)
        self.assertEqual(app.process.wait(timeout=30), 0)
        events = self.assert_finalized(session)
        heard = session.texts(source="mic")
        self.assertGreater(speech.share_heard(said, heard), e2e_case.HEARD, heard)
        self.assertIn(events[1]["text"], session.markdown())

    def test_sigterm_in_the_middle_of_speech_writes_the_words_not_yet_confirmed(self):
        wav, said = speech.recordings(self.scratch, count=1, trailing_silence=0)
        app = self.launch()
        session = self.start_recording()
        self.assertTrue(wait_until(lambda: "Transcription loop started" in app.output()), app.output())
        self.desktop.play(wav, "micsink")
        # No pause after the speech: its last words are still unconfirmed, and the stop writes them.
        self.assertEqual(app.quit(signal.SIGTERM), 0)
        events = self.assert_finalized(session)
        chunks = [e["text"] for e in events if e["type"] == "transcription_chunk"]
        confirmed = [text for _, text in e2e_case.confirmed_texts(app.output())]
        self.assertEqual(chunks[:len(confirmed)], confirmed, "the confirmed segments, in order")
        self.assertEqual(len(chunks), len(confirmed) + 1, f"one pending text written at the stop: {chunks}")
        self.assertGreater(speech.share_heard(said, " ".join(chunks)), e2e_case.HEARD, chunks)

    def test_sighup_after_a_stop_finalizes_the_open_session(self):
        app = self.launch()
        session = self.start_recording()
        self.desktop.key("super+shift+r")
        self.assertTrue(wait_until(lambda: app.panel() is None))
        self.assertEqual(app.quit(signal.SIGHUP), 0)
        self.assert_finalized(session)


    def test_a_second_start_shows_the_panel_of_the_running_one_and_ends(self):
        app = self.launch()
        session = self.start_recording()
        self.desktop.key("super+shift+r")
        self.assertTrue(wait_until(lambda: app.panel() is None), "hidden after the stop")

        # The same user starts the program again: the running one shows its panel with the
        # end-of-session sheet it kept; the new one only says so. It takes no shortcut, no port and
        # scans no log (which would report the running session as interrupted).
        second = App(self.desktop, e2e_case.PROGRAM, home=app.home)
        self.addCleanup(second.close)
        self.assertEqual(second.process.wait(timeout=60), 0, second.output())
        self.assertEqual(second.output(), "Pallwyn is already running; its panel is shown.\n")
        self.wait_for_size(SHEET_SIZE)
        self.snap("the running one's panel after a second start")
        self.assertIsNone(app.process.poll(), "the first one runs on")
        self.assertEqual(app.quit(signal.SIGTERM), 0)
        self.assert_finalized(session)


if __name__ == "__main__":
    e2e_case.main()
