"""The audio server restarted while a session records in mode "both" (the desktop's PulseAudio killed
by its process id, as a crash would end it, then started again): while it is gone the error banner
says so, once it is back the banner goes, and speech into the microphone and out of the speakers is
transcribed again, in the same session and the same log.

Usage: audio_server_restart_test.py PROGRAM (CTest passes the built program).
"""

import os
import signal
import sys

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "..", "support"))
import desktop_app  # noqa: E402
import e2e_case  # noqa: E402
import speech  # noqa: E402
from e2e_case import EXPANDED  # noqa: E402

SOURCES = ("mic", "device")


def process_ended(pid):
    """Whether the process has ended (it may stay a zombie until its parent reaps it)."""
    try:
        with open(f"/proc/{pid}/stat", encoding="utf-8") as stat:
            return stat.read().rsplit(") ", 1)[1].startswith("Z")
    except FileNotFoundError:
        return True


class AudioServerRestarted(e2e_case.DesktopCase):
    def pulse_folder(self):
        return os.path.join(self.desktop.folder, "pulse")

    def kill_server(self):
        """Ends the audio server at once by the process id its script recorded."""
        with open(os.path.join(self.pulse_folder(), "pulse.pid"), encoding="utf-8") as recorded:
            pid = int(recorded.read())
        os.kill(pid, signal.SIGKILL)
        self.assertTrue(e2e_case.wait_until(lambda: process_ended(pid)), "the audio server has ended")

    def start_server(self):
        """The same server again: same folder, same socket, the same sinks and microphone."""
        desktop_app.run_service("pulse-daemon.sh", self.pulse_folder())

    @staticmethod
    def chunk_counts(session):
        """The number of transcription events of each source so far."""
        chunks = session.of_type("transcription_chunk")
        return {source: sum(e["source"] == source for e in chunks) for source in SOURCES}

    def play_to_both(self, mic_wav, device_wav):
        speaking = self.desktop.play_in_background(mic_wav, "micsink")
        self.addCleanup(speaking.wait)
        self.desktop.play(device_wav, "spk")
        speaking.wait()

    def test_transcription_of_both_sources_goes_on_after_the_server_is_back(self):
        mic_before, _ = speech.recordings(self.scratch, first=0, count=1, trailing_silence=3, name="mic1.wav")
        device_before, _ = speech.recordings(self.scratch, first=1, count=1, trailing_silence=3, name="dev1.wav")
        mic_after, said_to_mic = speech.recordings(self.scratch, first=2, count=2, trailing_silence=3, name="mic2.wav")
        device_after, played = speech.recordings(self.scratch, first=3, count=2, trailing_silence=3, name="dev2.wav")
        app = self.launch(settings={"audioCaptureMode": "both"})
        session = self.start_recording()
        self.assertTrue(app.wait_for_output("Transcription loop started (mode: both)"), app.output())
        self.play_to_both(mic_before, device_before)
        self.assertTrue(e2e_case.wait_until(lambda: all(self.chunk_counts(session).values()), timeout=30),
                        f"speech from both sources in {session.log_path}:\n{session.raw().decode()}")

        # The server goes away: the banner says that transcription waits for it.
        self.kill_server()
        self.desktop.key("super+shift+n")
        self.wait_for_size(EXPANDED)
        self.wait_for_read_out("banner while the audio server is gone", r"Audio server unavailable\..*")

        # Back again: the banner goes and both sources are transcribed in the same session.
        output_before_return = len(app.output())
        self.start_server()
        self.assertTrue(e2e_case.wait_until(
            lambda: "Transcription loop started (mode: both)" in app.output()[output_before_return:], timeout=30),
            app.output()[output_before_return:])
        self.assertTrue(e2e_case.wait_until(
            lambda: not [control for control in self.app.controls() if control["name"].startswith("Audio server")],
            interval=0.2), "the banner goes once the audio server is back")
        self.snap("no banner once the server is back")
        chunks_before = self.chunk_counts(session)
        self.play_to_both(mic_after, device_after)
        self.assertTrue(e2e_case.wait_until(
            lambda: all(self.chunk_counts(session)[s] > chunks_before[s] for s in SOURCES), timeout=30),
            f"new speech from both sources in {session.log_path}:\n{session.raw().decode()}")
        self.snap("transcript after the server came back")

        self.desktop.key("super+shift+r")
        self.assertTrue(e2e_case.wait_until(lambda: app.panel() is None))
        self.assertEqual(app.quit(signal.SIGTERM), 0)
        events = self.assert_finalized(session)
        self.assertEqual([e["type"] for e in events].count("session_start"), 1, "one session throughout")
        for source, said in (("mic", said_to_mic), ("device", played)):
            chunks = [e["text"] for e in events if e["type"] == "transcription_chunk" and e["source"] == source]
            heard_after = " ".join(chunks[chunks_before[source]:])
            self.assert_heard(said, heard_after, source)


if __name__ == "__main__":
    e2e_case.main()
