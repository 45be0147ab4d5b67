"""The onboarding and export pages on the real program, on a private desktop, clicked as a person
clicks them: what needs the whole program (the completion stored in the settings file, the desktop's
clipboard).

Usage: pages_e2e_test.py PROGRAM (CTest passes the built program).
"""

import configparser
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "support"))
from desktop_app import DesktopTestCase, wait_until  # noqa: E402
import test_outcome  # noqa: E402

PROGRAM = None
PRIMARY_BUTTON = (190, 441)  # onboarding's button, 24 above the page's bottom edge


class PagesOnADesktop(DesktopTestCase):
    def stored_settings(self):
        settings = configparser.ConfigParser()
        settings.read(os.path.join(self.app.folder, "config", "Pallwyn", "Pallwyn.conf"), encoding="utf-8")
        return settings["General"]

    def test_onboarding_stores_the_languages_and_its_completion(self):
        self.start_app(PROGRAM, onboarded=False)
        self.wait_for_size((380, 480))
        self.click_in_panel(*PRIMARY_BUTTON)  # Get Started
        self.click_in_panel(*PRIMARY_BUTTON)  # Continue: the model has loaded
        self.click_in_panel(269, 146)  # the language segment 中文
        self.assertTrue(wait_until(lambda: self.stored_settings().get("appLanguage") == "zh-Hans"),
                        "the interface language is stored at once")
        self.click_in_panel(*PRIMARY_BUTTON)  # Start Using Pallwyn
        self.wait_for_size((68, 38))
        settings = self.stored_settings()
        self.assertEqual(settings.get("hasCompletedOnboarding"), "true")
        self.assertEqual(settings.get("selectedLanguage"), "zh", "the transcription language follows")

    def test_copy_puts_the_ticked_transcripts_on_the_desktops_clipboard(self):
        self.start_app(PROGRAM, onboarded=True)
        for session, text in (("2026-03-05_090000_Standup_aaaa", "standup\n"),
                              ("2026-03-06_100000_Design review_bbbb", "review\n")):
            folder = os.path.join(self.app.root, "sessions", "Work", session)
            os.makedirs(folder)
            with open(os.path.join(folder, "Session.md"), "w", encoding="utf-8") as out:
                out.write(text)
        self.click_in_panel(50, 19)  # the idle pill's toggle
        self.wait_for_size((195, 38))
        self.click_in_panel(147, 19)  # export
        self.wait_for_size((380, 500))
        self.click_in_panel(267, 471)  # Copy
        expected = ("# Topic: Work / Session: Standup\n\nstandup\n\n\n---\n\n"
                    "# Topic: Work / Session: Design review\n\nreview\n")
        clipboard = lambda: self.desktop.tool("xclip", "-selection", "clipboard", "-o", check=False)
        self.assertTrue(wait_until(lambda: clipboard() == expected), f"the clipboard holds {clipboard()!r}")


if __name__ == "__main__":
    PROGRAM = sys.argv.pop(1)
    test_outcome.main()
