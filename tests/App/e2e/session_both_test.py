"""A whole session in mode "both", as a person, their phone and a coding agent make it: speech into
the microphone and out of the speakers at once, a note and two photos (JPEG and HEIC) from the phone
found through its advertisement, three agent notes appended while recording, a screenshot; then the
session's files, line by line, the images byte for byte, Session.md and both CLAUDE.md files.

Usage: session_both_test.py PROGRAM (CTest passes the built program).
"""

import datetime
import os
import re
import signal
import subprocess
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "..", "support"))
import e2e_case  # noqa: E402
import speech  # noqa: E402
from phone import Phone  # noqa: E402

DASH = "\u2014"
PHONE_NOTE = 'From the phone: "the whiteboard" \u2014 see photo / page 2 \U0001F4F7'
AGENT_NOTES = ["Reading the log while you talk.", 'Found the "dashwood" thread \u2014 see data/ notes',
               "Summary:\n- one\n- two"]


def shown_time(timestamp):
    """A log timestamp as the transcript shows it ("h:mm a", local time)."""
    moment = datetime.datetime.strptime(timestamp, "%Y-%m-%dT%H:%M:%SZ").replace(tzinfo=datetime.timezone.utc)
    return moment.astimezone().strftime("%I:%M %p").lstrip("0")


def make_photos(folder):
    """A JPEG and a HEIC photo, as a phone takes them; their paths."""
    jpeg = os.path.join(folder, "IMG_0001.JPG")
    subprocess.run(["convert", "-size", "320x240", "gradient:navy-orange", "-quality", "85", jpeg], check=True)
    heic = os.path.join(folder, "IMG_0002.HEIC")
    subprocess.run(["heif-enc", "-q", "60", "-o", heic, jpeg], check=True, capture_output=True)
    return jpeg, heic


class SessionInModeBoth(e2e_case.DesktopCase):
    def test_speech_from_both_sources_the_phone_and_the_agent_land_in_the_session_files(self):
        mic_wav, said_to_mic = speech.recordings(self.scratch, first=0, count=2, trailing_silence=3, name="mic.wav")
        device_wav, played = speech.recordings(self.scratch, first=3, count=2, trailing_silence=3, name="device.wav")
        jpeg, heic = make_photos(self.scratch)
        app = self.launch(advertise=True, settings={"audioCaptureMode": "both"})

        # The phone finds the program through its advertisement; the user types in the pairing code.
        phone = Phone(app, app.home.settings()["companionPairCode"])
        self.assertEqual(phone.discover(), (200, '{"status":"ok"}'))
        self.assertEqual(phone.session(), (404, {"error": "No active session"}))

        session = self.start_recording(app)
        start = session.events()[0]
        self.assertTrue(app.wait_for_output("Transcription loop started (mode: both)"), app.output())
        self.snap(app, "recording with the pairing pending")
        status, info = phone.session()
        self.assertEqual(status, 200)
        self.assertEqual((info["title"], info["topic"], info["isRecording"]), ("Untitled", "Untitled", True))
        self.assertRegex(info["sessionId"], r"^[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}$")
        self.assertEqual(info["startTime"][:16], start["timestamp"][:16])
        self.assertEqual(phone.ping(), (200, '{"status":"ok"}'))

        # Speech into the microphone and out of the speakers at the same time.
        speaking = self.desktop.play_in_background(mic_wav, "micsink")
        self.addCleanup(speaking.wait)
        agent_lines = [self.append_agent_note(session, AGENT_NOTES[0])]
        self.desktop.play(device_wav, "spk")
        speaking.wait()
        self.wait_for_event(session, "transcription_chunk", where=lambda e: e["source"] == "device")

        self.assertEqual(phone.note(PHONE_NOTE), (200, '{"status":"ok"}'))
        self.assertEqual(phone.photo("IMG_0001.JPG", jpeg), ((200, '{"status":"ok"}'), (200, '{"status":"ok"}')))
        agent_lines.append(self.append_agent_note(session, AGENT_NOTES[1], agent="copilot"))
        self.assertEqual(phone.photo("DCIM/IMG_0002.HEIC", heic), ((200, '{"status":"ok"}'), (200, '{"status":"ok"}')))
        self.wait_for_event(session, "photo_delivered", count=2)
        self.desktop.key("super+shift+s")
        self.wait_for_event(session, "screenshot")
        agent_lines.append(self.append_agent_note(session, AGENT_NOTES[2]))
        self.wait_for_event(session, "agent_note", count=3)
        # The live list shows what the agent wrote (the panel and the transcript follow it).
        time.sleep(1)

        self.desktop.key("super+shift+r")
        self.assertTrue(e2e_case.wait_until(lambda: app.panel() is None))
        self.assertEqual(app.quit(signal.SIGTERM), 0)
        self.check_session(session, agent_lines, said_to_mic, played, jpeg, heic)

    def check_session(self, session, agent_lines, said_to_mic, played, jpeg, heic):
        events = self.assert_finalized(session, agent_lines)
        start, end = events[0], events[-1]
        images_dir = os.path.relpath(session.images, session.root)
        self.assertEqual((start["title"], start["topic"], start["language"], start["version"]),
                         ("Untitled", "Untitled", "en", 1))
        self.assertEqual((start["audio_source"], start["images_dir"], end["images_dir"]),
                         ("Microphone", images_dir, images_dir))

        # Speech from each source, tagged with it.
        self.assertGreater(speech.share_heard(said_to_mic, session.texts(source="mic")), 0.4, session.texts(source="mic"))
        self.assertGreater(speech.share_heard(played, session.texts(source="device")), 0.4, session.texts(source="device"))

        # Everything else in the order it happened, with its exact content.
        gathered = [(e["type"], e.get("text") or e.get("filename") or e.get("ref"), e.get("source") or e.get("agent"))
                    for e in events if e["type"] not in ("session_start", "transcription_chunk", "session_end")]
        self.assertEqual(gathered, [
            ("agent_note", AGENT_NOTES[0], "claude"),
            ("user_note", PHONE_NOTE, None),
            ("photo_pending", "IMG_0001.JPG", "iphone"),
            ("photo_delivered", "IMG_0001.JPG", None),
            ("agent_note", AGENT_NOTES[1], "copilot"),
            ("photo_pending", "IMG_0002.HEIC", "iphone"),
            ("photo_delivered", "IMG_0002.HEIC", None),
            ("screenshot", "screenshot_001.png", None),
            ("agent_note", AGENT_NOTES[2], "claude"),
        ])
        with open(jpeg, "rb") as photo:
            self.assertEqual(session.image_bytes("IMG_0001.JPG"), photo.read())
        with open(heic, "rb") as photo:
            self.assertEqual(session.image_bytes("IMG_0002.HEIC"), photo.read())
        self.assertEqual(session.image_bytes("screenshot_001.png")[:8], b"\x89PNG\r\n\x1a\n")
        self.assertEqual(sorted(os.listdir(session.images)), ["IMG_0001.JPG", "IMG_0002.HEIC", "screenshot_001.png"])

        # The transcript: the program's own blocks in the order they happened, and the agent's notes,
        # which join the session's list when the log watcher finds them, a moment after they are written.
        markdown = session.markdown()
        by_type = {e["type"]: e for e in events}
        photo_time = {e["filename"]: shown_time(e["timestamp"]) for e in events if e["type"] == "photo_pending"}
        expected_blocks = [
            f"> {PHONE_NOTE}",
            f"[Photo {DASH} {photo_time['IMG_0001.JPG']}](images/IMG_0001.JPG)\n![](images/IMG_0001.JPG)",
            f"[Photo {DASH} {photo_time['IMG_0002.HEIC']}](images/IMG_0002.HEIC)\n![](images/IMG_0002.HEIC)",
            f"[Screenshot {DASH} {shown_time(by_type['screenshot']['timestamp'])}](images/screenshot_001.png)\n"
            "![](images/screenshot_001.png)",
        ]
        position = 0
        for block in expected_blocks:
            found = markdown.find("\n\n" + block + "\n", position)
            self.assertGreaterEqual(found, 0, f"{block!r} after position {position} in:\n{markdown}")
            position = found + len(block)
        for text, agent in zip(AGENT_NOTES, ("claude", "copilot", "claude")):
            self.assertIn(f"\n\n> **[{agent}]** {text}\n", markdown)
        self.assertTrue(re.search(r"\n\n\[System Audio\] \S", markdown), markdown)

        # The instruction files: the root's and the session's, as written at launch and at the start.
        with open(os.path.join(session.root, "CLAUDE.md"), "rb") as root_instructions:
            text = root_instructions.read().decode("utf-8")
        self.assertEqual(len(text.split("\n")), 24)
        self.assertTrue(text.startswith("# Pallwyn Transcripts\n\nThis folder contains voice transcription sessions"))
        self.assertFalse(text.endswith("\n"))
        with open(os.path.join(session.data_folder, "CLAUDE.md"), "rb") as session_instructions:
            data = session_instructions.read()
        self.assertEqual(len(data), 1918)
        lines = data.decode("utf-8").split("\n")
        self.assertEqual((len(lines), lines[0], lines[18]), (47, "# Session Data",
                         '{"type":"agent_note","timestamp":"2026-03-05T14:30:45Z","text":"Your message here","agent":"claude"}'))


if __name__ == "__main__":
    e2e_case.main()
