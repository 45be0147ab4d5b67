"""Screenshots of the settings, export and onboarding pages on the real program, for looking at
them: each page (and each onboarding step) in the dark and the light theme and in English and
Simplified Chinese, on a private desktop with a compositor. The export page lists finished
sessions written into the storage root before the program starts. Not run by CTest.

Usage: pages_screenshots.py PROGRAM OUTPUT_FOLDER
"""

import os
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "support"))
from desktop_app import App, screenshot_runs, shoot_panel, wait_until  # noqa: E402

SESSIONS = {
    "Client Onboarding": ["2026-03-02_101500_Kickoff call_a1b2", "2026-03-04_140000_Untitled_c3d4",
                          "2026-03-06_093000_Requirements walkthrough with the whole team_e5f6"],
    "Research": ["2026-03-05_143045_Design review_k3x9", "2026-03-07_110000_my_idea_z9y8",
                 "2026-03-08_160000_会议记录_m1n2"],
    "Weekly": ["2026-03-09_090000_Standup_p3q4", "2026-03-16_090000_Standup_r5s6"],
}


class Shooter:
    def __init__(self, desktop, program, folder, theme, language, onboarded):
        self.desktop, self.folder, self.theme, self.language = desktop, folder, theme, language
        self.app = App(desktop, program, settings={"appTheme": theme, "appLanguage": language},
                       onboarded=onboarded)
        for topic, sessions in SESSIONS.items():
            for session in sessions:
                path = os.path.join(self.app.root, "sessions", topic, session)
                os.makedirs(path, exist_ok=True)
                with open(os.path.join(path, "Session.md"), "w", encoding="utf-8") as out:
                    out.write(f"# {session}\n")
        if not wait_until(self.app.panel) or not self.app.wait_for_model():
            raise RuntimeError("the program did not come up\n" + self.app.output())

    def close(self):
        self.app.close()

    def click(self, x, y):
        ox, oy, _, _ = self.app.panel_geometry()
        self.desktop.click(ox + x, oy + y)
        time.sleep(0.4)

    def wheel_down(self, times):
        x, y, width, height = self.app.panel_geometry()
        self.desktop.xdotool("mousemove", str(x + width // 2), str(y + height // 2))
        for _ in range(times):
            self.desktop.xdotool("click", "5")
        time.sleep(0.6)

    def wait_size(self, width, height):
        if not wait_until(lambda: (g := self.app.panel_geometry()) and g[2:] == (width, height)):
            print(f"  panel {self.app.panel_geometry()}, not {width}x{height}")
        time.sleep(0.5)

    def shoot(self, name):
        time.sleep(0.5)
        path = os.path.join(self.folder, f"{name}-{self.theme}-{self.language}.png")
        width, height = shoot_panel(self.desktop, self.app, path)
        print(f"{path} panel {width}x{height}")

    def onboarding(self):
        self.wait_size(380, 480)
        self.shoot("app-onboarding-1-welcome")
        self.click(190, 441)  # Get Started
        time.sleep(1.0)
        self.shoot("app-onboarding-2-speech-engine")
        self.click(190, 441)  # Continue, the model has loaded
        self.shoot("app-onboarding-3-preferences")
        self.click(190, 441)  # Start Using Pallwyn
        self.wait_size(68, 38)

    def settings_and_export(self):
        self.click(50, 19)  # the idle pill's toggle
        self.wait_size(195, 38)
        self.click(87, 19)  # settings
        self.wait_size(380, 565)
        self.shoot("app-settings-top")
        self.wheel_down(6)
        self.shoot("app-settings-middle")
        self.wheel_down(20)
        self.shoot("app-settings-end")
        self.click(348, 24)  # the close button
        self.wait_size(195, 38)
        self.click(147, 19)  # export
        self.wait_size(380, 500)
        self.shoot("app-export")


def main():
    program, folder = sys.argv[1], sys.argv[2]

    def shoot(desktop, variant):
        theme, language, onboarded = variant
        shooter = Shooter(desktop, program, folder, theme, language, onboarded)
        try:
            if onboarded:
                shooter.settings_and_export()
            else:
                shooter.onboarding()
        finally:
            shooter.close()

    screenshot_runs(program, folder, [(theme, language, onboarded) for theme in ("dark", "light")
                                      for language in ("en", "zh-Hans") for onboarded in (False, True)], shoot)

if __name__ == "__main__":
    main()
