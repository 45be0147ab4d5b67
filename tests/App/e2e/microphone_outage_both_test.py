"""Capturing both sources with one microphone only (a headset on a desktop), the microphone is
unplugged (its source removed) while the computer plays speech, and plugged in again as the default
input once the speech has ended; the computer stays quiet from then on. While it is out every
restart finds no microphone and the banner says so; once it is back, the speech the computer played
meanwhile is transcribed though nothing more is played: every sentence is recorded, and once, in the
log and in Session.md, and nothing the computer played is taken for the microphone's.

Usage: microphone_outage_both_test.py PROGRAM (CTest passes the built program).
"""

import os
import signal
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "..", "support"))
import e2e_case  # noqa: E402
import speech  # noqa: E402
from session_files import system_audio_blocks  # noqa: E402

MICROPHONE_MODULE = ("module-remap-source", "source_name=mic", "master=micsink.monitor",
                     "source_properties=device.description=Microphone")
NO_MICROPHONE = "Device switch failed: No microphone is connected."
# Three read sentences, 17 seconds of speech: the microphone goes in the middle of the first.
UNPLUG_AFTER_SECONDS = 3.0


class MicrophoneOutWhileCapturingBoth(e2e_case.DesktopCase):
    def unplug(self):
        for line in self.desktop.pactl("list", "short", "modules").splitlines():
            index, name, arguments = (line.split("\t") + [""])[:3]
            if name == MICROPHONE_MODULE[0] and "source_name=mic" in arguments:
                self.desktop.pactl("unload-module", index)
                return
        self.fail("no microphone to unplug")

    def plug_in(self):
        if not any(line.split("\t")[1] == "mic" for line in self.desktop.pactl("list", "short", "sources").splitlines()):
            self.desktop.pactl("load-module", *MICROPHONE_MODULE)
        self.desktop.pactl("set-default-source", "mic")

    def test_the_speech_played_while_the_only_microphone_was_out_is_recorded_once(self):
        wav, said = speech.recordings(self.scratch, first=0, count=3, trailing_silence=1)
        app = self.launch(settings={"audioCaptureMode": "both"})
        self.addCleanup(self.plug_in)
        session = self.start_recording()
        self.assertTrue(app.wait_for_output("Transcription loop started (mode: both)"), app.output())

        playing = self.desktop.play_in_background(wav, "spk")
        self.addCleanup(playing.wait)
        began = time.monotonic()
        e2e_case.wait_until(lambda: time.monotonic() - began >= UNPLUG_AFTER_SECONDS, timeout=10)
        self.unplug()
        self.assertTrue(app.wait_for_output(NO_MICROPHONE, timeout=30), app.output())
        playing.wait()

        output_before_replug = len(app.output())
        self.plug_in()
        self.assertTrue(e2e_case.wait_until(
            lambda: "Mic restart succeeded" in app.output()[output_before_replug:], timeout=30), app.output())
        # Nothing more is played: the speech kept while the microphone was out is transcribed now.
        e2e_case.wait_until(lambda: not speech.sentences_not_heard(said, session.texts(source="device")), timeout=60)

        self.desktop.key("super+shift+r")
        self.assertTrue(e2e_case.wait_until(lambda: app.panel() is None))
        self.assertEqual(app.quit(signal.SIGTERM), 0)
        events = self.assert_finalized(session)
        chunks = [e for e in events if e["type"] == "transcription_chunk"]
        played = " ".join(e["text"] for e in chunks if e["source"] == "device")
        self.assert_heard(said, played, "the sentences played before and while the microphone was out")
        self.assertEqual(speech.repeated_stretches(played), [], f"the log holds stretches twice: {played!r}")
        transcript = " ".join(system_audio_blocks(session.markdown()))
        self.assert_heard(said, transcript, "Session.md")
        self.assertEqual(speech.repeated_stretches(transcript), [], f"Session.md holds stretches twice: {transcript!r}")
        self.assertEqual([e["text"] for e in chunks if e["source"] == "mic"], [], "nobody spoke into the microphone")


if __name__ == "__main__":
    e2e_case.main()
