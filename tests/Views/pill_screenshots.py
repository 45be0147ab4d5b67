"""Screenshots of the pill's pages on the real program, for looking at them: every page in the dark
and the light theme and in the horizontal and the vertical layout, on a private desktop with a
compositor. The transcript is filled the way an outside writer fills it (lines appended to the
session's log) and by the program's own screenshot; a phone's pairing goes through the companion
server. Not run by CTest.

Usage: pill_screenshots.py PROGRAM OUTPUT_FOLDER
"""

import json
import os
import subprocess
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "support"))
from desktop_app import App, Desktop, screenshot_runs, shoot_panel, wait_until  # noqa: E402

PAIR_CODE = "48151623"


def now_stamp(offset=0):
    return time.strftime("%Y-%m-%dT%H:%M:%SZ", time.gmtime(time.time() + offset))


def transcript_lines():
    """What an outside writer appends: speech of both sources, a note, an agent's note, a photo."""
    return [
        {"type": "transcription_chunk", "timestamp": now_stamp(-50), "text": "So the plan for today is to finish the login page",
         "confidence": 0.9, "source": "mic"},
        {"type": "transcription_chunk", "timestamp": now_stamp(-49), "text": "and then look at the reports that came in overnight.",
         "confidence": 0.9, "source": "mic"},
        {"type": "transcription_chunk", "timestamp": now_stamp(-40), "text": "Welcome back to the weekly product sync, everyone.",
         "confidence": 0.8, "source": "device"},
        {"type": "user_note", "timestamp": now_stamp(-30), "text": "Check the crash on startup"},
        {"type": "agent_note", "timestamp": now_stamp(-20), "agent": "claude",
         "text": "I looked at the crash: the settings file is read before it exists."},
        {"type": "photo_pending", "timestamp": now_stamp(-10), "filename": "IMG_0042.jpg", "source": "iphone"},
        {"type": "photo_delivered", "timestamp": now_stamp(-9), "ref": "IMG_0042.jpg"},
        {"type": "transcription_chunk", "timestamp": now_stamp(-5), "text": "Right, let me note that down.",
         "confidence": 0.9, "source": "mic"},
    ]


class Shooter:
    def __init__(self, desktop, program, folder, theme, layout):
        self.desktop, self.folder, self.theme, self.layout = desktop, folder, theme, layout
        self.vertical = layout == "vertical"
        self.app = App(desktop, program, settings={"appTheme": theme, "layoutMode": layout,
                                                   "companionPairCode": PAIR_CODE})
        if not wait_until(self.app.panel) or not self.app.wait_for_model():
            raise RuntimeError("the program did not come up\n" + self.app.output())
        for topic in ("Research", "Untitled", "Work"):
            os.makedirs(os.path.join(self.app.root, "sessions", topic), exist_ok=True)

    def close(self):
        self.app.close()

    def origin(self):
        x, y, _, _ = self.app.panel_geometry()
        return x, y

    def click(self, x, y):
        ox, oy = self.origin()
        self.desktop.click(ox + x, oy + y)
        time.sleep(0.3)

    def wait_size(self, width, height):
        if not wait_until(lambda: (g := self.app.panel_geometry()) and g[2:] == (width, height)):
            print(f"  panel {self.app.panel_geometry()}, not {width}x{height}")
        time.sleep(0.4)

    def shoot(self, name, below=0, beside=0):
        """below, beside: room for a card that reaches below or to the left of the panel."""
        time.sleep(0.4)
        path = os.path.join(self.folder, f"{name}-{self.theme}-{self.layout}.png")
        width, height = shoot_panel(self.desktop, self.app, path, below=below, beside=beside)
        print(f"{path} panel {width}x{height}")

    def companion(self, path, code=None):
        headers = ["-H", f"X-Pair-Code: {code}"] if code else []
        subprocess.run(["nsenter", f"--net=/proc/{self.app.pid}/ns/net", "curl", "-s", "-o", "/dev/null",
                        *headers, f"http://127.0.0.1:9473{path}"], check=False)

    def append_to_log(self, lines):
        log = wait_until(self.app.data_logs)[0]
        with open(log, "a", encoding="utf-8") as out:
            for line in lines:
                out.write(json.dumps(line, sort_keys=True) + "\n")

    def shoot_toolbar_cards(self):
        """The microphone picker's and the folder button's cards, a row of each under the pointer."""
        v = self.vertical
        beside = 200 if v else 0
        for name, trigger, row in (("toolbar-microphones", (19, 79) if v else (237, 22), 1),
                                   ("toolbar-folder", (19, 109) if v else (264, 22), 0)):
            self.click(*trigger)
            time.sleep(0.5)
            # The card's first rows lie 4 below the trigger's bottom, right-aligned to it.
            tx, ty = trigger
            self.hover(tx, (ty + 14 if v else 36) + 4 + 4 + 15 + row * 31)
            self.shoot(name, below=110, beside=beside)
            self.click(*((250, 300) if v else (150, 300)))  # the transcript: closes the card
            time.sleep(0.4)

    def drag(self, x, y, to_x, to_y):
        """Presses at a point of the panel and lets go at another, both in the panel's coordinates at
        the press."""
        ox, oy = self.origin()
        # The pointer stops at the screen's edges.
        at = lambda px, py: (str(max(0, ox + px)), str(max(0, oy + py)))
        self.desktop.xdotool("mousemove", *at(x, y), "mousedown", "1", "mousemove", *at((x + to_x) // 2, (y + to_y) // 2),
                             "mousemove", *at(to_x, to_y), "mouseup", "1")
        time.sleep(0.4)

    def shoot_size_limits(self):
        """The expanded page dragged by its lower right corner as far out and as far in as it goes."""
        _, _, width, height = self.app.panel_geometry()
        self.drag(width - 2, height - 2, width + 600, height + 600)
        print(f"  largest: {self.app.panel_geometry()[2:]}")
        self.shoot("expanded-largest")
        _, _, width, height = self.app.panel_geometry()
        self.drag(width - 2, height - 2, -width, -height)
        print(f"  smallest: {self.app.panel_geometry()[2:]}")
        self.shoot("expanded-smallest")
        self.desktop.key("Escape")
        self.wait_size(*((38, 159) if self.vertical else (216, 38)))
        self.desktop.key("super+shift+n")
        self.wait_size(*((500, 360) if self.vertical else (380, 440)))

    def hover(self, x, y):
        ox, oy = self.origin()
        self.desktop.xdotool("mousemove", str(ox + x), str(oy + y))
        time.sleep(0.3)

    def run(self):
        v = self.vertical
        self.shoot("idle-collapsed")
        self.click(*((19, 50) if v else (50, 19)))  # the toggle
        self.wait_size(*((38, 195) if v else (195, 38)))
        self.shoot("idle-expanded")
        self.click(*((19, 177) if v else (177, 19)))  # the toggle, now at the far end
        self.wait_size(*((38, 68) if v else (68, 38)))

        self.desktop.key("super+shift+r")
        self.wait_size(*((38, 159) if v else (216, 38)))
        time.sleep(1.2)
        self.shoot("recording-collapsed")
        self.companion("/discover")
        time.sleep(0.5)
        self.shoot("recording-pairing")
        self.companion("/ping", PAIR_CODE)

        self.click(*((19, 78) if v else (131, 19)))  # the note button
        self.wait_size(280, 76)
        self.shoot("recording-note-empty")
        self.desktop.xdotool("type", "--delay", "20", "Ask the team about the release date")
        self.desktop.key("shift+Return")
        self.desktop.xdotool("type", "--delay", "20", "and the migration plan")
        time.sleep(0.6)
        self.shoot("recording-note-text")
        self.desktop.key("ctrl+period")
        self.wait_size(*((38, 159) if v else (216, 38)))

        self.desktop.key("super+shift+n")
        self.wait_size(*((500, 360) if v else (380, 440)))
        self.shoot("expanded-listening")
        self.append_to_log(transcript_lines())
        self.desktop.key("super+shift+s")
        time.sleep(1.0)
        self.shoot("expanded-transcript")
        self.shoot_toolbar_cards()
        self.shoot_size_limits()

        self.click(*((19, 141) if v else (326, 22)))  # the toolbar's stop button
        self.wait_size(380, 290)
        self.shoot("rename-sheet")
        self.click(190, 104)  # the topic list's trigger
        time.sleep(0.6)
        self.shoot("rename-sheet-topics", below=140)
        self.click(265, 194)  # the card's last row, "Work"
        time.sleep(0.4)
        self.click(190, 154)  # the title field
        self.desktop.xdotool("type", "--delay", "20", "Weekly standup")
        time.sleep(0.4)
        self.shoot("rename-sheet-filled")


class CompositorShooter(Shooter):
    """The microphone card on a desktop without a compositing manager, then while one starts and
    after it stops again, and as a microphone is plugged in: the card open all along and reopened
    after each change."""

    def run(self):
        self.desktop.key("super+shift+r")
        self.wait_size(216, 38)
        self.desktop.key("super+shift+n")
        self.wait_size(380, 440)
        self.append_to_log(transcript_lines())
        time.sleep(1.0)
        self.shoot_card("microphones-no-compositor")
        compositor = subprocess.Popen(["xcompmgr"], env=self.desktop.env, stdout=subprocess.DEVNULL,
                                      stderr=subprocess.DEVNULL)
        try:
            wait_until(lambda: self.desktop.selection_owned("_NET_WM_CM_S0"))
            self.shoot_card("microphones-compositor-started")
        finally:
            compositor.terminate()
            compositor.wait()
        wait_until(lambda: not self.desktop.selection_owned("_NET_WM_CM_S0"))
        self.shoot_card("microphones-compositor-stopped")
        # A microphone plugged in while the card is open shows at its next opening.
        module = self.desktop.pactl("load-module", "module-remap-source", "source_name=usbmic", "master=micsink.monitor",
                                    "source_properties=device.description=USB-Microphone").strip()
        try:
            time.sleep(1.0)
            self.shoot_card("microphones-plugged-in")
        finally:
            self.desktop.pactl("unload-module", module)

    def shoot_card(self, name):
        """The card as it stands (when open), then opened anew, its first device row under the pointer."""
        if getattr(self, "card_open", False):
            self.shoot(name + "-open", below=110)
            self.click(150, 300)  # the transcript: closes the card
        self.click(237, 22)
        time.sleep(0.5)
        self.hover(237, 36 + 4 + 4 + 15 + 31)
        self.shoot(name, below=110)
        self.card_open = True


def shoot_without_compositor(program, folder):
    """The microphone card in both themes on a desktop whose compositing manager comes and goes."""
    desktop = Desktop("1280x800")
    desktop.paint_desktop(0x3B6E8F)
    try:
        for theme in ("dark", "light"):
            shooter = CompositorShooter(desktop, program, folder, theme, "horizontal")
            try:
                shooter.run()
            finally:
                shooter.close()
    finally:
        desktop.close()


def main():
    program, folder = sys.argv[1], sys.argv[2]

    def shoot(desktop, variant):
        shooter = Shooter(desktop, program, folder, *variant)
        try:
            shooter.run()
        finally:
            shooter.close()

    screenshot_runs(program, folder, [(theme, layout) for theme in ("dark", "light")
                                      for layout in ("horizontal", "vertical")], shoot)
    shoot_without_compositor(program, folder)

if __name__ == "__main__":
    main()
