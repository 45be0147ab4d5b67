"""A whole session in mode "both", as a person, their phone and a coding agent make it: speech into
the microphone and out of the speakers at once; the phone found through its advertisement and paired
with the code read off the pill, sending a note and two photos (JPEG and HEIC); a note typed into the
pill with quotes, a slash, an emoji and a line break, partly while the program is held up; an image
pasted from the clipboard; a screenshot; three agent notes appended while recording; then the stop,
and Add with a topic and a title. The renamed folders hold everything in order, the sources tagged:
the log line by line, the images byte for byte or pixel for pixel, Session.md and both CLAUDE.md
files.

Usage: session_both_test.py PROGRAM (CTest passes the built program).
"""

import datetime
import os
import re
import signal
import subprocess
import sys

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "..", "support"))
import e2e_case  # noqa: E402
import speech  # noqa: E402
from e2e_case import EXPANDED, EXPANDED_IDLE, RECORDING_MINI  # noqa: E402
from phone import Phone  # noqa: E402
from session_files import SessionFiles  # noqa: E402

DASH = "\u2014"
PHONE_NOTE = 'From the phone: "the whiteboard" \u2014 see photo / page 2 \U0001F4F7'
# Typed as keys: spaces around it, Shift+Return between the lines; the pill sends it trimmed.
TYPED_LINES = ('  He said "ship it" / then \U0001F680', "second line  ")
TYPED_NOTE = 'He said "ship it" / then \U0001F680\nsecond line'
AGENT_NOTES = ["Reading the log while you talk.", 'Found the "dashwood" thread \u2014 see data/ notes',
               "Summary of the review:\n- one\n- two"]
TOPIC, TITLE = "Client Work", "Kickoff: API/UX"
FOLDER_TITLE = "Kickoff: API-UX"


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


def make_copied_image(folder):
    """An image as an image viewer puts it on the clipboard: a PNG of a few plain shapes."""
    path = os.path.join(folder, "copied.png")
    subprocess.run(["convert", "-size", "120x80", "xc:#3366cc", "-fill", "#ffcc00", "-draw", "rectangle 10,10 60,50",
                    path], check=True)
    return path


def same_pixels(first, second):
    result = subprocess.run(["compare", "-metric", "AE", first, second, "null:"], capture_output=True, text=True)
    return result.returncode == 0 and result.stderr.strip() == "0"


class SessionInModeBoth(e2e_case.DesktopCase):
    def test_a_session_in_mode_both_gathers_everything_and_is_added_to_a_topic(self):
        mic_wav, said_to_mic = speech.recordings(self.scratch, first=0, count=2, trailing_silence=3, name="mic.wav")
        device_wav, played = speech.recordings(self.scratch, first=3, count=2, trailing_silence=3, name="device.wav")
        jpeg, heic = make_photos(self.scratch)
        copied = make_copied_image(self.scratch)
        app = self.launch(advertise=True, settings={"audioCaptureMode": "both"})

        # Start from the idle pill: open it, then its start button.
        self.press("Expand")
        self.wait_for_size(EXPANDED_IDLE)
        self.press("Start Session")
        self.wait_for_size(RECORDING_MINI)
        session = SessionFiles(app.root, e2e_case.wait_until(app.data_logs)[0])
        self.assertTrue(app.wait_for_output("Transcription loop started (mode: both)"), app.output())

        # The phone finds the program through its advertisement; while it pairs, the pill shows the
        # code, which the user types into the phone.
        phone = Phone(app, pair_code=None)
        self.assertEqual(phone.discover(), (200, '{"status":"ok"}'))
        code = self.wait_for_read_out("pill with the pairing code", r"(\d{4}) (\d{4})")
        phone.pair_code = code.group(1) + code.group(2)
        self.assertEqual(phone.pair_code, app.home.settings()["companionPairCode"])
        status, info = phone.session()
        self.assertEqual(status, 200)
        start = session.events()[0]
        self.assertEqual((info["title"], info["topic"], info["isRecording"]), ("Untitled", "Untitled", True))
        self.assertRegex(info["sessionId"], r"^[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}$")
        self.assertEqual(info["startTime"][:16], start["timestamp"][:16])
        self.assertEqual(phone.ping(), (200, '{"status":"ok"}'))
        self.wait_for_read_out("pill with the timer once paired", r"00:0\d:\d\d")

        # Speech into the microphone and out of the speakers at the same time.
        speaking = self.desktop.play_in_background(mic_wav, "micsink")
        self.addCleanup(speaking.wait)
        agent_lines = [self.append_agent_note(session, AGENT_NOTES[0])]
        self.desktop.play(device_wav, "spk")
        speaking.wait()
        self.wait_for_event(session, "transcription_chunk", where=lambda e: e["source"] == "device")

        # A note typed into the pill's own note input, its first line while the program is held up
        # as on a busy machine: the keys wait for it, and none of them is lost.
        self.press("Note")
        self.wait_for_size((280, 76))
        with app.held():
            self.desktop.type(TYPED_LINES[0])
        self.desktop.key("shift+Return")
        self.desktop.type(TYPED_LINES[1])
        self.snap("note typed into the pill")
        self.desktop.key("Return")
        self.wait_for_event(session, "user_note")
        self.press("Cancel")
        self.wait_for_size(RECORDING_MINI)

        # The phone's note and photos, and a second agent note between them.
        self.assertEqual(phone.note(PHONE_NOTE), (200, '{"status":"ok"}'))
        self.assertEqual(phone.photo("IMG_0001.JPG", jpeg), ((200, '{"status":"ok"}'), (200, '{"status":"ok"}')))
        agent_lines.append(self.append_agent_note(session, AGENT_NOTES[1], agent="copilot"))
        self.assertEqual(phone.photo("DCIM/IMG_0002.HEIC", heic), ((200, '{"status":"ok"}'), (200, '{"status":"ok"}')))
        self.wait_for_event(session, "photo_delivered", count=2)

        # Expanded: an image pasted into the note field, then a screenshot from its button.
        self.desktop.key("super+shift+n")
        self.wait_for_size(EXPANDED)
        self.desktop.clipboard_image(copied)
        self.press("Type a note...")
        self.desktop.key("ctrl+v")
        self.wait_for_event(session, "pasted_image")
        self.press("Screenshot")
        self.wait_for_event(session, "screenshot")
        agent_lines.append(self.append_agent_note(session, AGENT_NOTES[2]))
        self.wait_for_event(session, "agent_note", count=3)
        transcript = self.wait_for_panel_text("expanded pill with the session", ["CLAUDE", "Summary of the review"])
        self.assertIn("Pasted Image", transcript)

        # Stop, and add the session to a new topic with a title.
        self.press("Stop")
        self.add_to_project(TOPIC, TITLE)

        renamed = self.renamed_session(app, session)
        self.assertEqual(app.quit(signal.SIGTERM), 0)
        self.check_session(renamed, agent_lines, said_to_mic, played, jpeg, heic, copied)

    def renamed_session(self, app, session):
        """The session's files under the new topic and title; the folders of its start are gone."""
        date = os.path.basename(session.data_folder)[:len("2026-03-05_143045")]
        for side in ("sessions", "data"):
            self.assertEqual(os.listdir(os.path.join(app.root, side)), [TOPIC], f"{side}: the Untitled topic is gone")
            moved = os.listdir(os.path.join(app.root, side, TOPIC))
            self.assertEqual(len(moved), 1)
            self.assertRegex(moved[0], "^" + re.escape(f"{date}_{FOLDER_TITLE}_") + "[a-z0-9]{4}$")
        log = os.path.join(app.root, "data", TOPIC, moved[0], "session.jsonl")
        return SessionFiles(app.root, log)

    def check_session(self, session, agent_lines, said_to_mic, played, jpeg, heic, copied):
        events = self.assert_finalized(session, agent_lines)
        start, end = events[0], events[-1]
        self.assertEqual((start["title"], start["topic"], start["language"], start["version"], start["audio_source"]),
                         ("Untitled", "Untitled", "en", 1, "Microphone"), "the start keeps the names it began with")
        self.assertEqual(end["images_dir"], os.path.relpath(session.images, session.root), "the end names the new folder")
        self.assertNotEqual(start["images_dir"], end["images_dir"])

        # Speech from each source, tagged with it.
        for source, said in (("mic", said_to_mic), ("device", played)):
            self.assert_heard(said, session.texts(source=source), source)

        # Everything else in the order it happened, with its exact content.
        gathered = [(e["type"], e.get("text") or e.get("filename") or e.get("ref"), e.get("source") or e.get("agent"))
                    for e in events if e["type"] not in ("session_start", "transcription_chunk", "session_end")]
        self.assertEqual(gathered, [
            ("agent_note", AGENT_NOTES[0], "claude"),
            ("user_note", TYPED_NOTE, None),
            ("user_note", PHONE_NOTE, None),
            ("photo_pending", "IMG_0001.JPG", "iphone"),
            ("photo_delivered", "IMG_0001.JPG", None),
            ("agent_note", AGENT_NOTES[1], "copilot"),
            ("photo_pending", "IMG_0002.HEIC", "iphone"),
            ("photo_delivered", "IMG_0002.HEIC", None),
            ("pasted_image", "pasted_001.png", None),
            ("screenshot", "screenshot_001.png", None),
            ("agent_note", AGENT_NOTES[2], "claude"),
        ])
        with open(jpeg, "rb") as photo:
            self.assertEqual(session.image_bytes("IMG_0001.JPG"), photo.read())
        with open(heic, "rb") as photo:
            self.assertEqual(session.image_bytes("IMG_0002.HEIC"), photo.read())
        self.assertTrue(same_pixels(os.path.join(session.images, "pasted_001.png"), copied), "the pasted image")
        self.assertEqual(session.image_bytes("screenshot_001.png")[:8], b"\x89PNG\r\n\x1a\n")
        self.assertEqual(sorted(os.listdir(session.images)),
                         ["IMG_0001.JPG", "IMG_0002.HEIC", "pasted_001.png", "screenshot_001.png"])

        # The transcript: the program's own blocks in the order they happened, and the agent's notes,
        # which join the session's list when the log watcher finds them, a moment after they are written.
        markdown = session.markdown()
        by_type = {e["type"]: e for e in events}
        photo_time = {e["filename"]: shown_time(e["timestamp"]) for e in events if e["type"] == "photo_pending"}
        expected_blocks = [
            f"> {TYPED_NOTE}",
            f"> {PHONE_NOTE}",
            f"[Photo {DASH} {photo_time['IMG_0001.JPG']}](images/IMG_0001.JPG)\n![](images/IMG_0001.JPG)",
            f"[Photo {DASH} {photo_time['IMG_0002.HEIC']}](images/IMG_0002.HEIC)\n![](images/IMG_0002.HEIC)",
            f"[Pasted Image {DASH} {shown_time(by_type['pasted_image']['timestamp'])}](images/pasted_001.png)\n"
            "![](images/pasted_001.png)",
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
        self.assert_root_prepared(session.root)
        with open(os.path.join(session.data_folder, "CLAUDE.md"), "rb") as session_instructions:
            data = session_instructions.read()
        self.assertEqual(len(data), 1918)
        lines = data.decode("utf-8").split("\n")
        self.assertEqual((len(lines), lines[0], lines[18]), (47, "# Session Data",
                         '{"type":"agent_note","timestamp":"2026-03-05T14:30:45Z","text":"Your message here","agent":"claude"}'))


if __name__ == "__main__":
    e2e_case.main()
