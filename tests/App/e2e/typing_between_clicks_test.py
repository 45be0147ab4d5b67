"""Typing, clicking and typing on, as a person does with mouse and keyboard together: a note typed
into the pill's note input around a click on Send, a click on Screenshot and a Paste from the
field's right-click menu, the same in the expanded pill's note bar; on the end-of-session sheet the
topic typed, Tab, the title typed; on the settings page a click on a theme followed by Tab and
Space, the pairing code selected by dragging across it and copied with Ctrl+C; then Ctrl+Q. Every
word typed lands in its field, no key presses a button the person did not see chosen, and the
session is filed under the topic and title typed.

Usage: typing_between_clicks_test.py PROGRAM (CTest passes the built program).
"""

import os
import subprocess
import sys

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "..", "support"))
import e2e_case  # noqa: E402
from desktop_app import wait_until  # noqa: E402
from e2e_case import COLLAPSED_IDLE, EXPANDED, RECORDING_MINI  # noqa: E402
from session_files import SessionFiles  # noqa: E402

NOTE_INPUT = (280, 76)
TOPIC, TITLE = "Research", "Weekly standup"


class TypingBetweenClicks(e2e_case.DesktopCase):
    def test_words_typed_between_clicks_land_where_they_are_typed(self):
        # Recording in mode "both", so that a Space on the capture mode's first segment would show.
        app = self.launch(settings={"audioCaptureMode": "both"})
        session = self.start_recording()

        # The pill's note input: Send and Screenshot clicked between the words.
        self.press("Note")
        self.wait_for_size(NOTE_INPUT)
        self.desktop.type("note one")
        self.press("Send")
        self.desktop.type("note two")
        self.desktop.key("Return")
        self.wait_for_notes(session, ["note one", "note two"])
        self.desktop.type("first half")
        self.press("Screenshot")
        self.wait_for_event(session, "screenshot")
        self.desktop.type(" second half")
        self.desktop.key("Return")
        self.wait_for_notes(session, ["note one", "note two", "first half second half"])

        # Paste chosen from the field's right-click menu, shown whole beside the small input: in an
        # empty field with text on the clipboard it is the one entry that applies, the first that
        # Down reaches.
        self.put_text_on_clipboard("pasted words")
        self.open_menu_on("Type a note...")
        self.snap("the note input's menu", whole_screen=True)
        self.desktop.key("Down", "Return")
        self.assertTrue(wait_until(lambda: self.app.controls() and
                                   any(c["name"] == "Send" for c in self.app.controls())), "the text is in")
        self.desktop.key("Return")
        self.wait_for_notes(session, ["note one", "note two", "first half second half", "pasted words"])
        self.press("Cancel")
        self.wait_for_size(RECORDING_MINI)

        # The expanded pill's note bar, around its Screenshot button.
        self.desktop.key("super+shift+n")
        self.wait_for_size(EXPANDED)
        self.press("Type a note...")
        self.desktop.type("before the picture")
        self.press("Screenshot")
        self.wait_for_event(session, "screenshot", count=2)
        self.desktop.type(" and after it")
        self.desktop.key("Return")
        self.wait_for_notes(session, ["note one", "note two", "first half second half", "pasted words",
                                      "before the picture and after it"])
        self.assertEqual(len([e for e in session.events() if e["type"] == "screenshot"]), 2, "no Space took a third")

        # The end-of-session sheet: the topic, Tab, the title; the Space in the title presses no Back.
        self.press("Stop")
        self.wait_for_size(e2e_case.SHEET_SIZE)
        self.press("Topic")
        self.desktop.type(TOPIC)
        self.desktop.key("Tab")
        self.desktop.type(TITLE)
        self.wait_for_panel_text("sheet filled in with Tab between", [TOPIC, TITLE, "Add", "Back"])
        self.press("Add")
        self.wait_for_size(COLLAPSED_IDLE)
        filed = os.listdir(os.path.join(app.root, "data", TOPIC))
        self.assertEqual(len(filed), 1)
        self.assertIn(f"_{TITLE}_", filed[0])
        renamed = SessionFiles(app.root, os.path.join(app.root, "data", TOPIC, filed[0], "session.jsonl"))

        # The settings page: Tab and Space after a click on a theme change nothing.
        self.open_settings()
        self.press("Light")
        self.assertTrue(wait_until(lambda: app.home.settings().get("appTheme") == "light"))
        for _ in range(4):
            self.desktop.key("Tab", "space")
        # Keys are taken in turn: once the click after them has acted, they have been.
        self.press("Dark")
        self.assertTrue(wait_until(lambda: app.home.settings().get("appTheme") == "dark"))
        settings = app.home.settings()
        self.assertEqual((settings.get("audioCaptureMode"), settings.get("layoutMode", "horizontal")),
                         ("both", "horizontal"))

        # The pairing code, selected by dragging across it as a person selects text, and copied.
        self.scroll_settings_to_the_end()
        code = self.wait_for_read_out("settings with the pairing code", r"\d{4} \d{4}").group(0)
        x, y, width, height = self.find_control(code)["rect"]
        place = app.panel_geometry()
        self.desktop.xdotool("mousemove", str(x + 1), str(y + height // 2), "mousedown", "1")
        for step in range(1, 7):
            self.desktop.xdotool("mousemove", str(x + 1 + step * (width + 10) // 6), str(y + height // 2))
        self.desktop.xdotool("mouseup", "1")
        self.desktop.key("ctrl+c")
        self.assertTrue(wait_until(lambda: self.clipboard_text() == code), self.clipboard_text())
        self.assertEqual(app.panel_geometry(), place, "the panel stays where it is")
        self.snap("the pairing code selected")

        # Ctrl+Q, as the tray menu shows it, with the keys in the panel.
        self.desktop.key("ctrl+q")
        self.assertEqual(app.process.wait(timeout=30), 0)
        self.assert_finalized(renamed)

    def wait_for_notes(self, session, notes):
        found = wait_until(lambda: [e["text"] for e in session.events() if e["type"] == "user_note"] == notes)
        self.assertTrue(found, [e["text"] for e in session.events() if e["type"] == "user_note"])

    def open_menu_on(self, name):
        """Right-clicks the control with this accessible name and waits for the menu's window (a
        popup menu is not in the accessibility tree; its entries are reached with the keys)."""
        before = self.program_windows()
        x, y, width, height = self.find_control(name)["rect"]
        self.desktop.xdotool("mousemove", str(x + width // 2), str(y + height // 2), "click", "3")
        self.assertTrue(wait_until(lambda: self.program_windows() - before), "the menu opens")

    def program_windows(self):
        return set(self.desktop.tool("xdotool", "search", "--onlyvisible", "--pid", str(self.app.pid),
                                     check=False).split())

    def put_text_on_clipboard(self, text):
        """Copies text as another program does; xclip serves it until the next owner takes it."""
        subprocess.Popen(["xclip", "-selection", "clipboard", "-i"], env=self.desktop.env, stdin=subprocess.PIPE,
                         stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                         start_new_session=True).communicate(text.encode(), timeout=10)

    def clipboard_text(self):
        return self.desktop.tool("xclip", "-selection", "clipboard", "-o", check=False)


if __name__ == "__main__":
    e2e_case.main()
