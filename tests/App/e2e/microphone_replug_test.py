"""The microphone unplugged and plugged in again while a session records (the virtual microphone's
module unloaded and loaded with pactl): the session goes on in the same log, the words said before
the unplug are kept, the error banner says that no microphone is connected while it is out, and the
words said after the replug are transcribed.

Usage: microphone_replug_test.py PROGRAM (CTest passes the built program).
"""

import os
import signal
import sys

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "..", "support"))
import e2e_case  # noqa: E402
import speech  # noqa: E402
from e2e_case import EXPANDED  # noqa: E402

MICROPHONE_MODULE = ("module-remap-source", "source_name=mic", "master=micsink.monitor",
                     "source_properties=device.description=Microphone")
NO_MICROPHONE = "Device switch failed: No microphone is connected."


class MicrophoneUnplugged(e2e_case.DesktopCase):
    def unplug(self):
        for line in self.desktop.pactl("list", "short", "modules").splitlines():
            index, name = line.split("\t")[:2]
            if name == MICROPHONE_MODULE[0]:
                self.desktop.pactl("unload-module", index)
                return
        self.fail("no microphone to unplug")

    def plugged_in(self):
        return any(line.split("\t")[1] == "mic" for line in self.desktop.pactl("list", "short", "sources").splitlines())

    def replug(self):
        self.desktop.pactl("load-module", *MICROPHONE_MODULE)

    def test_the_session_goes_on_across_an_unplug_and_a_replug(self):
        before_wav, said_before = speech.recordings(self.scratch, first=0, count=2, trailing_silence=3,
                                                    name="before.wav")
        after_wav, said_after = speech.recordings(self.scratch, first=3, count=2, trailing_silence=3,
                                                  name="after.wav")
        app = self.launch()
        self.addCleanup(lambda: self.plugged_in() or self.replug())
        session = self.start_recording()
        self.assertTrue(app.wait_for_output("Transcription loop started"), app.output())
        self.desktop.play(before_wav, "micsink")
        self.wait_for_event(session, "transcription_chunk")
        e2e_case.wait_until(lambda: not speech.sentences_not_heard(said_before, session.texts()), timeout=30)
        heard_before = session.texts()
        self.assert_heard(said_before, heard_before, "before the unplug")

        # Unplugged: every restart finds no microphone, and the banner says so.
        self.unplug()
        self.assertTrue(app.wait_for_output(NO_MICROPHONE, timeout=30), app.output())
        self.desktop.key("super+shift+n")
        self.wait_for_size(EXPANDED)
        self.wait_for_panel_text("banner while the microphone is unplugged", [NO_MICROPHONE.rstrip(".")])

        # Plugged in again: transcription follows the microphone without a new session.
        output_before_replug = len(app.output())
        self.replug()
        self.assertTrue(e2e_case.wait_until(
            lambda: "Mic restart succeeded" in app.output()[output_before_replug:], timeout=30), app.output())
        self.assertTrue(e2e_case.wait_until(
            lambda: "Device switch failed" not in self.read_panel("no banner once plugged in again"),
            interval=0.5), "the banner goes once the microphone is back")
        chunks_before_replug = len(session.of_type("transcription_chunk"))
        self.desktop.play(after_wav, "micsink")
        self.wait_for_event(session, "transcription_chunk", count=chunks_before_replug + 1)

        self.desktop.key("super+shift+r")
        self.assertTrue(e2e_case.wait_until(lambda: app.panel() is None))
        self.assertEqual(app.quit(signal.SIGTERM), 0)
        events = self.assert_finalized(session)
        self.assertEqual([e["type"] for e in events].count("session_start"), 1, "one session throughout")
        chunks = [e["text"] for e in events if e["type"] == "transcription_chunk"]
        self.assertTrue(" ".join(chunks).startswith(heard_before), "the words before the unplug are kept")
        heard_after = " ".join(chunks[chunks_before_replug:])
        self.assert_heard(said_after, heard_after, "after the replug")


if __name__ == "__main__":
    e2e_case.main()
