"""The first run of the program for a new user, with no settings at all: onboarding clicked through
to its end (the language, the dark theme and a storage folder typed into the desktop's folder
dialog), the capture mode changed on the settings page, then a restart: every choice is still in the
settings file and on the panel, the chosen folder has its CLAUDE.md from that launch, and a session
records there.

Usage: first_run_test.py PROGRAM (CTest passes the built program).
"""

import os
import signal
import sys

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "..", "support"))
import e2e_case  # noqa: E402
from desktop_app import AppHome, wait_until  # noqa: E402
from e2e_case import COLLAPSED_IDLE  # noqa: E402

ONBOARDING = (380, 480)


class FirstRun(e2e_case.DesktopCase):
    def test_onboarding_to_its_end_and_the_choices_survive_a_restart(self):
        home = AppHome(first_run=True)
        self.addCleanup(home.remove)
        self.assertFalse(os.path.exists(home.settings_path), "a new user has no settings")
        default_root = home.root
        chosen_root = os.path.join(home.home, "Notes", "Recordings")
        os.makedirs(chosen_root)

        app = self.launch(home=home)
        self.wait_for_size(ONBOARDING)
        self.wait_for_panel_text("onboarding welcome", ["Your ambient context layer", "Capture everything."])
        self.press("Get Started")
        self.wait_for_panel_text("onboarding speech engine ready", ["Speech engine ready"])
        self.press("Continue")
        self.wait_for_panel_text("onboarding preferences", ["Preferences", "LANGUAGE", "THEME", "STORAGE"])

        self.press("English")
        self.press("Dark")
        self.assertTrue(wait_until(lambda: home.settings().get("appTheme") == "dark"), "the theme is stored at once")
        self.press("Change")
        self.choose_folder(chosen_root)
        self.assertTrue(wait_until(lambda: home.settings().get("storageRoot") == chosen_root), home.settings())
        self.wait_for_panel_text("onboarding preferences chosen", ["~/Notes/Recordings"])
        self.assertFalse(os.path.exists(os.path.join(chosen_root, "CLAUDE.md")),
                         "choosing a folder during onboarding only stores its path")

        self.press("Start Using Pallwyn")
        self.wait_for_size(COLLAPSED_IDLE)
        self.assertLess(self.panel_brightness(), 0.3, "the idle pill is drawn dark")
        settings = home.settings()
        self.assertEqual((settings.get("hasCompletedOnboarding"), settings.get("appLanguage"),
                          settings.get("selectedLanguage")), ("true", "en", "en"))
        self.assert_root_prepared(default_root)

        # One more choice on the settings page: record both the microphone and the speakers.
        self.open_settings()
        self.press("Both (Beta)")
        self.assertTrue(wait_until(lambda: home.settings().get("audioCaptureMode") == "both"), home.settings())
        self.wait_for_panel_text("settings with both sources", ["Captures mic + device audio"])
        self.close_settings()
        self.assertEqual(app.quit(signal.SIGTERM), 0)
        chosen = home.settings()

        # The next start: no onboarding, the same settings, the chosen folder made ready.
        home.root = chosen_root
        again = self.launch(home=home)
        self.wait_for_size(COLLAPSED_IDLE)
        self.snap("idle pill after the restart")
        self.assertLess(self.panel_brightness(), 0.3, "still dark")
        self.assertEqual(home.settings(), chosen, "a launch changes no setting")
        self.assert_root_prepared(chosen_root)
        self.open_settings()
        self.wait_for_panel_text("settings after the restart", ["Dark", "Captures mic + device audio"])
        self.scroll_settings_to_the_end()
        self.wait_for_panel_text("settings storage after the restart", ["~/Notes/Recordings", "Change"])
        self.close_settings()

        session = self.start_recording()
        self.assertTrue(session.log_path.startswith(os.path.join(chosen_root, "data", "Untitled") + os.sep))
        self.assertEqual(session.events()[0]["language"], "en")
        self.assertEqual(again.quit(signal.SIGTERM), 0)
        self.assert_finalized(session)
        self.assertEqual(os.listdir(os.path.join(default_root, "data")), [], "nothing is left at the old root")

    def panel_brightness(self):
        """The mean brightness of the middle of the panel, from 0 (black) to 1 (white)."""
        x, y, width, height = self.app.panel_geometry()
        png = self.desktop.screenshot(os.path.join(self.scratch, "brightness.png"), (x, y, width, height))
        return sum(self.desktop.mean_colour(png, width // 4, height // 4, width // 2, height // 2)) / 3


if __name__ == "__main__":
    e2e_case.main()
