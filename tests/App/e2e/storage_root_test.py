"""The storage folder changed on the settings page to another folder, typed into the desktop's folder
dialog: the earlier session moves there whole, the next session is recorded and added to a topic
there, and the next start gives the new folder its CLAUDE.md while the old one keeps its own.

Usage: storage_root_test.py PROGRAM (CTest passes the built program).
"""

import os
import signal
import sys

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "..", "support"))
import e2e_case  # noqa: E402
import speech  # noqa: E402
from desktop_app import wait_until  # noqa: E402
from e2e_case import COLLAPSED_IDLE, EXPANDED  # noqa: E402
from session_files import SessionFiles  # noqa: E402

EARLIER = os.path.join("Work", "2026-03-05_090000_Standup_aaaa")
EARLIER_LOG = b'{"audio_source":"Microphone","hushengine_model":"pocketsphinx-en-us","language":"en","status":"recording",' \
              b'"timestamp":"2026-03-05T09:00:00Z","title":"Standup","topic":"Work","type":"session_start","version":1}\n'
EARLIER_MARKDOWN = b"---\ndata: \"data/Work/2026-03-05_090000_Standup_aaaa/session.jsonl\"\n---\n\n# Standup\n"
TOPIC, TITLE = "Work", "After the move"


class StorageRootChanged(e2e_case.DesktopCase):
    def test_a_new_storage_folder_takes_the_sessions_and_records_the_next_one(self):
        wav, said = speech.recordings(self.scratch, first=3, count=1, trailing_silence=2)
        app = self.launch()
        old_root = app.root
        for side, name, content in (("sessions", "Session.md", EARLIER_MARKDOWN), ("data", "session.jsonl", EARLIER_LOG)):
            os.makedirs(os.path.join(old_root, side, EARLIER))
            with open(os.path.join(old_root, side, EARLIER, name), "wb") as out:
                out.write(content)
        new_root = os.path.join(app.home.home, "Archive", "Recordings")
        os.makedirs(new_root)

        # Settings, scrolled to the storage section; Change opens the folder dialog.
        self.open_settings()
        self.scroll_settings_to_the_end()
        self.wait_for_panel_text("settings storage before the change", ["STORAGE", "Change"])
        self.press("Change")
        self.choose_folder(new_root)
        self.assertTrue(wait_until(lambda: app.home.settings().get("storageRoot") == new_root), app.home.settings())
        # The page is back at its top once the dialog has gone. The path and the error under it are
        # set in one step: once the new path is read out, an error would be read out with it.
        self.scroll_settings_to_the_end()
        self.wait_for_read_out("settings storage after the change", r"~/Archive/Recordings")
        alerts = [control["name"] for control in self.app.controls() if control["role"] == "alert"]
        self.assertEqual(alerts, [], "no error under it")

        # The earlier session moved whole; the old root keeps only what is not the program's to move.
        for side, name, content in (("sessions", "Session.md", EARLIER_MARKDOWN), ("data", "session.jsonl", EARLIER_LOG)):
            with open(os.path.join(new_root, side, EARLIER, name), "rb") as moved:
                self.assertEqual(moved.read(), content)
        self.assertEqual(os.listdir(old_root), ["CLAUDE.md"], "the old root keeps only its CLAUDE.md")
        self.assertFalse(os.path.exists(os.path.join(new_root, "CLAUDE.md")), "written at the next launch, not now")

        # A session recorded under the new root, stopped and added to a topic there.
        app.home.root = new_root
        self.close_settings()
        session = self.start_recording()
        self.assertTrue(session.log_path.startswith(os.path.join(new_root, "data", "Untitled") + os.sep), session.log_path)
        self.assertTrue(app.wait_for_output("Transcription loop started"), app.output())
        self.desktop.play(wav, "micsink")
        self.wait_for_event(session, "transcription_chunk", timeout=40)
        agent_line = self.append_agent_note(session, "Found it under the new folder.")
        self.wait_for_event(session, "agent_note")
        self.snap("recording under the new root")
        self.desktop.key("super+shift+n")
        self.wait_for_size(EXPANDED)
        self.press("Stop")
        # The sheet offers the topic of the moved session, found at the new root.
        self.add_to_project(TOPIC, TITLE, existing=True)

        for side in ("sessions", "data"):
            self.assertEqual(os.listdir(os.path.join(new_root, side)), [TOPIC], f"{side}: the Untitled topic is gone")
        self.assertEqual(os.listdir(old_root), ["CLAUDE.md"], "nothing new at the old root")
        added = [name for name in os.listdir(os.path.join(new_root, "data", TOPIC)) if "_After the move_" in name]
        self.assertEqual(len(added), 1)
        self.assertTrue(os.path.isdir(os.path.join(new_root, "sessions", TOPIC, added[0])))
        renamed = SessionFiles(new_root, os.path.join(new_root, "data", TOPIC, added[0], "session.jsonl"))
        self.assertEqual(app.quit(signal.SIGTERM), 0)
        events = self.assert_finalized(renamed, agent_lines=[agent_line])
        self.assertEqual(events[-1]["images_dir"], os.path.relpath(renamed.images, new_root))
        heard = renamed.texts()
        self.assert_heard(said, heard)
        self.assertIn("Found it under the new folder.", renamed.markdown())

        # The next start writes the new root's CLAUDE.md; the old root's stays as it was.
        with open(os.path.join(old_root, "CLAUDE.md"), "rb") as old_instructions:
            old_text = old_instructions.read()
        self.launch(home=app.home)
        self.wait_for_size(COLLAPSED_IDLE)
        self.assert_root_prepared(new_root)
        with open(os.path.join(old_root, "CLAUDE.md"), "rb") as old_instructions:
            self.assertEqual(old_instructions.read(), old_text)



if __name__ == "__main__":
    e2e_case.main()
