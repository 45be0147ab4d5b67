"""The base of the end-to-end scenarios: one private desktop (display, tray host, compositor, audio
server) per test class, the real program launched on it for a user of its own, screenshots kept as
artifacts, and the small steps a user and a coding agent take.

A scenario file ends with `e2e_case.main()`; CTest runs it as `python3 FILE PROGRAM` and sets
PALLWYN_E2E_ARTIFACTS to the folder that keeps the screenshots (one sub-folder per scenario file).
"""

import datetime
import os
import re
import shutil
import subprocess
import sys
import tempfile

import speech
from desktop_app import DesktopTestCase, wait_until
from session_files import SessionFiles, encode_agent_note
import test_outcome

PROGRAM = None
CONFIRMED = re.compile(r"\[(mic|device)\] Confirmed \[\d+\]: (.*)")
SCREEN_WIDTH, SCREEN_HEIGHT = 1920, 1080
# The pill's default place: its top edge 60 points below the top of the screen, centred.
PILL_TOP = 60
COLLAPSED_IDLE = (68, 38)
EXPANDED_IDLE = (195, 38)
RECORDING_MINI = (216, 38)
EXPANDED = (380, 440)
SETTINGS = (380, 565)
SHEET_SIZE = (380, 290)


def confirmed_texts(output):
    """The segments the program reported as confirmed, in order: (source, text)."""
    return [(match.group(1), match.group(2)) for match in CONFIRMED.finditer(output)]


def artifacts_folder(scenario):
    base = os.environ.get("PALLWYN_E2E_ARTIFACTS") or os.path.join(tempfile.gettempdir(), "pallwyn-e2e-artifacts")
    folder = os.path.join(base, scenario)
    # Only this run's screenshots: an earlier run's would be taken for what the program shows now.
    shutil.rmtree(folder, ignore_errors=True)
    os.makedirs(folder, exist_ok=True)
    return folder


class DesktopCase(DesktopTestCase):
    """One desktop of the full screen size with a compositor (translucent corners drawn as they are,
    so screenshots look as on a desktop) for each scenario file; self.app is the run under test."""

    size = f"{SCREEN_WIDTH}x{SCREEN_HEIGHT}"
    compositor = True
    # Screenshot numbers by name: a name taken again replaces its file.
    _shots = {}

    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        scenario = os.path.splitext(os.path.basename(sys.modules[cls.__module__].__file__))[0]
        cls.artifacts = artifacts_folder(scenario)

    def setUp(self):
        self.scratch = tempfile.mkdtemp(prefix="pallwyn-e2e-")
        self.addCleanup(shutil.rmtree, self.scratch, ignore_errors=True)

    # The program

    def launch(self, **options):
        """Starts the program (options as start_app takes them) as self.app; returns it."""
        return self.start_app(PROGRAM, **options)

    def start_recording(self, press=None):
        """Super+Shift+R from idle (or whatever press does); the session's files once its log holds
        the start event."""
        before = set(self.app.data_logs())
        (press or (lambda: self.desktop.key("super+shift+r")))()
        self.wait_for_size(RECORDING_MINI)
        logs = wait_until(lambda: [log for log in self.app.data_logs() if log not in before])
        self.assertTrue(logs, self.app.output())
        session = SessionFiles(self.app.root, logs[0])
        self.assertTrue(wait_until(lambda: session.lines()), "the start event is written")
        return session

    def wait_for_event(self, session, kind, count=1, timeout=20, where=lambda event: True):
        """Waits until the log holds `count` events of a kind that pass `where`; those events."""
        found = wait_until(lambda: (events := [e for e in session.events() if e["type"] == kind and where(e)])
                           and len(events) >= count and events, timeout=timeout)
        self.assertTrue(found, f"{count} {kind} event(s) in {session.log_path}:\n{session.raw().decode()}")
        return found

    def assert_finalized(self, session, agent_lines=()):
        """The session ended cleanly: every line whole and in its form, the start first and one end
        last, and Session.md written with front matter that points at the log. The events."""
        events = session.check_lines(self, agent_lines)
        self.assertEqual(events[0]["type"], "session_start")
        self.assertEqual(events[-1]["type"], "session_end", session.raw().decode())
        self.assertEqual([e["type"] for e in events].count("session_end"), 1)
        self.assertEqual(events[-1]["status"], "completed")
        markdown = session.markdown()
        self.assertIsNotNone(markdown, f"Session.md in {session.folder}")
        relative = os.path.relpath(session.log_path, session.root).replace("\\", "\\\\").replace('"', '\\"')
        self.assertTrue(markdown.startswith(f'---\ndata: "{relative}"\n---\n\n'), markdown[:200])
        self.assertTrue(markdown.endswith("\n"))
        return events

    def assert_heard(self, said, heard, what="heard"):
        """Each sentence said was heard: enough of its content words are among the words heard."""
        self.assertEqual(speech.sentences_not_heard(said, heard), [], f"{what}: {heard!r}")

    def open_settings(self):
        """From the collapsed idle pill: its toggle, then the settings button."""
        self.press("Expand")
        self.wait_for_size(EXPANDED_IDLE)
        self.press("Settings")
        self.wait_for_size(SETTINGS)

    def close_settings(self):
        """The settings page's close button; back to the idle pill, still open."""
        self.press("Close")
        self.wait_for_size(EXPANDED_IDLE)

    def scroll_settings_to_the_end(self):
        """The mouse wheel over the middle of the settings page until its last section shows."""
        x, y, width, height = self.app.panel_geometry()
        self.desktop.xdotool("mousemove", str(x + width // 2), str(y + height // 2))
        for _ in range(15):
            self.desktop.xdotool("click", "5")

    def add_to_project(self, topic, title, existing=False):
        """On the end-of-session sheet: the topic typed (with no topics yet the field is a text
        field) or, when existing, picked from the sheet's list of topics; the title typed; Add."""
        self.wait_for_size(SHEET_SIZE)
        self.wait_for_panel_text("end-of-session sheet", ["Add to Project", "Skip"])
        self.press("Topic")
        if existing:
            self.press(topic, role="menu item")
        else:
            self.desktop.type(topic)
        self.press("Title")
        self.desktop.type(title)
        self.wait_for_panel_text("end-of-session sheet filled in", [topic, title, "Add", "Back"])
        self.press("Add")
        self.wait_for_size(COLLAPSED_IDLE)

    def assert_root_prepared(self, root):
        """A launch left the storage root ready: its two folders, and its CLAUDE.md of 24 lines
        that tells an agent the layout, without a line feed after the last line."""
        for side in ("sessions", "data"):
            self.assertTrue(os.path.isdir(os.path.join(root, side)), f"{side} in {root}")
        with open(os.path.join(root, "CLAUDE.md"), "rb") as instructions:
            text = instructions.read().decode("utf-8")
        self.assertEqual(len(text.split("\n")), 24)
        self.assertTrue(text.startswith("# Pallwyn Transcripts\n\nThis folder contains voice transcription sessions"))
        self.assertIn("\n      session.jsonl   \u2190 raw event stream (machine-readable)\n", text)
        self.assertFalse(text.endswith("\n"))

    # A folder chosen in the desktop's folder dialog

    FOLDER_DIALOG = "Select a folder for Pallwyn data"

    def choose_folder(self, path):
        """In the folder dialog the program opened: clicks its Directory field, types the path and
        presses Return, as a person who knows where they want it does. Waits until it is gone."""
        dialog = wait_until(lambda: self.desktop.visible_windows(self.FOLDER_DIALOG))
        self.assertTrue(dialog, "the folder dialog opens\n" + self.app.output()[-2000:])
        self.press("Directory:", role="text")
        self.desktop.type(path)
        self.snap("folder dialog with the path typed", whole_screen=True)
        self.desktop.key("Return")
        self.assertTrue(wait_until(lambda: not self.desktop.visible_windows(self.FOLDER_DIALOG)), "the dialog closes")

    # What a person sees

    def snap(self, name, margin=24, whole_screen=False):
        """Keeps a screenshot as an artifact, numbered in the order the names first come: the panel
        with a margin around it (the whole screen when asked or when no panel shows). Its path."""
        slug = re.sub(r"[^a-z0-9]+", "-", name.lower()).strip("-")
        if slug not in DesktopCase._shots:
            DesktopCase._shots[slug] = len(DesktopCase._shots) + 1
        path = os.path.join(self.artifacts, f"{DesktopCase._shots[slug]:02d}-{slug}.png")
        geometry = None if whole_screen else self.app.panel_geometry()
        region = None
        if geometry:
            x, y, width, height = geometry
            left, top = max(x - margin, 0), max(y - margin, 0)
            region = (left, top, min(x + width + margin, SCREEN_WIDTH) - left,
                      min(y + height + margin, SCREEN_HEIGHT) - top)
        return self.desktop.screenshot(path, region)

    def read_panel(self, name):
        """What the panel says, read off a screenshot (kept as an artifact) as a person reads it."""
        return read_text(self.snap(name))

    def wait_for_panel_text(self, name, wanted, timeout=20):
        """Waits until the panel shows every text in wanted; what it says."""
        said = wait_until(lambda: (text := self.read_panel(name)) and all(w in text for w in wanted) and text,
                          timeout=timeout, interval=0.5)
        self.assertTrue(said, f"the panel shows {wanted}; it says {self.read_panel(name)!r}")
        return said

    def wait_for_read_out(self, name, pattern, timeout=20):
        """Waits until a text the program shows, read out as a screen reader reads it, matches a
        regular expression whole (the panel kept as an artifact); the match."""
        found = wait_until(lambda: next((match for control in self.app.controls()
                                         if (match := re.fullmatch(pattern, control["name"]))), None),
                           timeout=timeout, interval=0.2)
        self.snap(name)
        self.assertTrue(found, f"a text matching {pattern!r}; the program shows "
                               f"{[control['name'] for control in self.app.controls()]}")
        return found

    def wait_for_panel_match(self, name, pattern, timeout=20):
        """Waits until what the panel says matches a regular expression, read alike in two ways (so a
        misread glyph is not taken); the match."""
        found = wait_until(lambda: read_agreed(self.snap(name), pattern), timeout=timeout, interval=0.5)
        self.assertTrue(found, f"the panel shows {pattern!r}; it says {self.read_panel(name)!r}")
        return found

    # The coding agent

    def append_agent_note(self, session, text, agent="claude"):
        """Appends an agent note to the running session's log as the data folder's CLAUDE.md tells an
        agent to; the bytes appended."""
        line = encode_agent_note(text, agent, datetime.datetime.now(datetime.timezone.utc).strftime("%Y-%m-%dT%H:%M:%SZ"))
        with open(session.log_path, "ab") as log:
            log.write(line)
        return line


# How a screenshot is enlarged and cleaned before it is read, and tesseract's page layout (3: blocks
# of text, 11: scattered words, which finds the lone labels of buttons). Each way misreads a different
# few glyphs of the small interface fonts, so a text that must be exact is read in several.
READINGS = (("300%", ["-sharpen", "0x1"], "11"), ("300%", ["-sharpen", "0x1"], "3"), ("400%", [], "3"),
            ("200%", ["-threshold", "60%"], "3"))


class WaylandDesktopCase(DesktopCase):
    """DesktopCase on a Wayland desktop (scripts/services/weston.sh: XWayland, which the X tools
    drive, and a session bus of its own), without a tray or a compositing manager of X11."""

    wayland = True
    compositor = False

    def snap(self, name, margin=0, whole_screen=False):
        """The panel's window as the X server holds it: XWayland's root window holds no picture."""
        slug = re.sub(r"[^a-z0-9]+", "-", name.lower()).strip("-")
        return self.desktop.window_screenshot(self.app.panel(), os.path.join(self.artifacts, f"{slug}.png"))

    def start_portal(self, *options):
        """The desktop portal (pallwyn-fake-portal, given in PALLWYN_FAKE_PORTAL, with these options)
        on the desktop's bus, ended when the test ends; the process, once it serves."""
        portal = subprocess.Popen([os.environ["PALLWYN_FAKE_PORTAL"], *options], env=self.desktop.env,
                                  stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)
        self.addCleanup(lambda: (portal.terminate(), portal.wait(), portal.stdin.close(), portal.stdout.close()))
        self.assertEqual(portal.stdout.readline().strip(), "READY")
        return portal


def read_text(png, reading=READINGS[0]):
    """The text in an image, by optical character recognition of an enlarged grey copy; lines joined
    by line feeds, empty lines dropped."""
    scale, cleaning, layout = reading
    enlarged = subprocess.run(["convert", png, "-resize", scale, "-colorspace", "Gray", *cleaning, "png:-"],
                              capture_output=True, check=True).stdout
    text = subprocess.run(["tesseract", "stdin", "stdout", "--psm", layout], input=enlarged, capture_output=True,
                          check=True, env=dict(os.environ, OMP_THREAD_LIMIT="1")).stdout
    return "\n".join(line for line in text.decode("utf-8").splitlines() if line.strip())


def read_agreed(png, pattern):
    """The first match of pattern that at least two of the readings of an image agree on, or None."""
    found = [match.group(0) for match in (re.search(pattern, read_text(png, reading)) for reading in READINGS) if match]
    agreed = [text for text in found if found.count(text) >= 2]
    return re.search(pattern, agreed[0]) if agreed else None


def main():
    global PROGRAM
    PROGRAM = os.path.realpath(sys.argv.pop(1))
    test_outcome.main(module="__main__")
