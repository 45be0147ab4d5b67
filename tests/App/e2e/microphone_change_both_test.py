"""Capturing both sources, the system's default input changes to a second microphone ("Headset")
in the middle of a sentence that the computer plays while the microphone is quiet. Streaming starts
again on the new microphone while the system audio goes on being captured: every stretch of what the
computer played is recorded once, in the log and in Session.md, and the speech after the change is
still recorded.

Usage: microphone_change_both_test.py PROGRAM (CTest passes the built program).
"""

import os
import signal
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "..", "support"))
import e2e_case  # noqa: E402
import speech  # noqa: E402
from session_files import system_audio_blocks  # noqa: E402

# A second microphone, as quiet as the first.
HEADSET_MODULE = ("module-remap-source", "source_name=headset", "master=micsink.monitor",
                  "source_properties=device.description=Headset")
# Three read sentences, 17 seconds of speech (7.1, 3.0 and 5.3 seconds with pauses of 0.8): the
# change comes in the second one, once the program has confirmed some of the first.
CHANGE_AFTER_SECONDS = 9.5


class MicrophoneChangedWhileCapturingBoth(e2e_case.DesktopCase):
    def change_default_input(self):
        self.desktop.pactl("set-default-source", "headset")

    def record_across_a_change(self, change):
        wav, said = speech.recordings(self.scratch, first=0, count=3, trailing_silence=3)
        app = self.launch(settings={"audioCaptureMode": "both"})
        self.desktop.pactl("load-module", *HEADSET_MODULE)
        self.addCleanup(self.unplug_headset)
        session = self.start_recording()
        self.assertTrue(app.wait_for_output("Transcription loop started (mode: both)"), app.output())

        playing = self.desktop.play_in_background(wav, "spk")
        self.addCleanup(playing.wait)
        began = time.monotonic()
        self.wait_for_event(session, "transcription_chunk", where=lambda e: e["source"] == "device")
        e2e_case.wait_until(lambda: time.monotonic() - began >= CHANGE_AFTER_SECONDS, timeout=30)
        self.assertIsNone(playing.poll(), "the change comes while the speech plays")
        output_before_change = len(app.output())
        change()
        self.assertTrue(e2e_case.wait_until(
            lambda: "Mic restart succeeded" in app.output()[output_before_change:], timeout=30), app.output())
        playing.wait()
        # The last sentence, all of it after the change, is confirmed as it is heard; on a busy
        # machine its last words may still wait when the played audio ends, and the stop records them.
        e2e_case.wait_until(
            lambda: not speech.sentences_not_heard(said[2:], session.texts(source="device")), timeout=30)

        self.desktop.key("super+shift+r")
        self.assertTrue(e2e_case.wait_until(lambda: app.panel() is None))
        self.assertEqual(app.quit(signal.SIGTERM), 0)
        events = self.assert_finalized(session)
        played = " ".join(e["text"] for e in events if e["type"] == "transcription_chunk" and e["source"] == "device")
        self.assertEqual(speech.repeated_stretches(played), [], f"the log holds stretches twice: {played!r}")
        transcript = " ".join(system_audio_blocks(session.markdown()))
        self.assertEqual(speech.repeated_stretches(transcript), [], f"Session.md holds stretches twice: {transcript!r}")
        self.assert_heard(said, played, "the sentences played before, during and after the change")

    def unplug_headset(self):
        for line in self.desktop.pactl("list", "short", "modules").splitlines():
            index, name, arguments = (line.split("\t") + [""])[:3]
            if name == HEADSET_MODULE[0] and "source_name=headset" in arguments:
                self.desktop.pactl("unload-module", index)
        self.desktop.pactl("set-default-source", "mic")

    def test_the_default_input_changed_mid_sentence_records_the_played_speech_once(self):
        self.record_across_a_change(self.change_default_input)


if __name__ == "__main__":
    e2e_case.main()
