"""The program killed (SIGKILL) while it records, and started again: what was confirmed before the
kill is on disk, no line is torn, the agent's line is kept as written, and the next run finds the
session as interrupted and leaves its files alone.

Usage: crash_recovery_test.py PROGRAM (CTest passes the built program).
"""

import os
import signal
import sys

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "..", "support"))
import e2e_case  # noqa: E402
import speech  # noqa: E402
from desktop_app import wait_until  # noqa: E402
from e2e_case import COLLAPSED_IDLE, RECORDING_MINI  # noqa: E402

class KilledWhileRecording(e2e_case.DesktopCase):
    def test_a_killed_session_keeps_its_lines_and_is_found_interrupted_at_the_next_start(self):
        wav, said = speech.recordings(self.scratch, pause=0.8, trailing_silence=0)
        app = self.launch()
        session = self.start_recording()
        self.assertTrue(app.wait_for_output("Transcription loop started"), app.output())
        playing = self.desktop.play_in_background(wav, "micsink")
        self.addCleanup(playing.wait)

        self.wait_for_event(session, "transcription_chunk", timeout=40)
        agent_line = self.append_agent_note(session, 'Looked at "the log" \u2014 all fine / so far')
        self.wait_for_event(session, "transcription_chunk", count=3, timeout=40)
        self.snap("recording before the kill")

        # What the program had confirmed a moment ago, once its lines are written, and every line
        # on disk stay when it is killed in the middle of the speech.
        confirmed = [text for _, text in e2e_case.confirmed_texts(app.output())]
        wait_until(lambda: all(text in [e["text"] for e in session.of_type("transcription_chunk")] for text in confirmed))
        before_kill = session.raw()
        self.assertEqual(app.kill(), -signal.SIGKILL)
        after_kill = session.raw()
        self.assertTrue(after_kill.startswith(before_kill), "nothing written before the kill changed")

        events = session.check_lines(self, agent_lines=[agent_line])
        self.assertIn(agent_line, after_kill, "the agent's line stays as the agent wrote it")
        kinds = [event["type"] for event in events]
        self.assertEqual(kinds[0], "session_start")
        self.assertNotIn("session_end", kinds)
        self.assertIsNone(session.markdown(), "no transcript without an end")
        on_disk = [event["text"] for event in events if event["type"] == "transcription_chunk"]
        for text in confirmed:
            self.assertIn(text, on_disk, "a confirmed segment is on disk")
        self.assertTrue(set(speech.content_words(" ".join(said))) & set(speech.content_words(" ".join(on_disk))),
                        f"words of what was said are on disk: {on_disk}")
        playing.wait()

        # The next start finds the session interrupted, and its files are left as they were.
        again = self.launch(home=app.home)
        self.assertTrue(again.wait_for_output("Interrupted session (started, never ended): " + session.data_folder),
                        again.output())
        self.assertEqual(again.panel_geometry()[2:], COLLAPSED_IDLE, "the idle pill")
        self.snap("idle after the restart")

        # A new session records beside it; quitting finalizes only the new one.
        new_session = self.start_recording()
        self.assertNotEqual(new_session.data_folder, session.data_folder)
        self.assertEqual(again.panel_geometry()[2:], RECORDING_MINI)
        self.assertEqual(again.quit(signal.SIGTERM), 0)
        self.assert_finalized(new_session)
        self.assertEqual(session.raw(), after_kill, "the interrupted log is untouched")
        self.assertIsNone(session.markdown())


if __name__ == "__main__":
    e2e_case.main()
