"""The real Pallwyn program on a private desktop, driven as a person drives it.

A Desktop is a private X display with an XEmbed tray host (scripts/services/xvfb.sh) and a private
PulseAudio server (scripts/services/pulse-daemon.sh), both stopped by process id when it closes and
by their watchers should this process die. An AppHome is a user of the program: a home, settings and
a storage root of their own, kept across runs. An App is one run of the program for that user, in a
network namespace that has only the loopback interface (the companion server listens on every
address of the namespace, that is on loopback only). Without `advertise` it has no system bus, so
no service is advertised anywhere; with it, a private system bus and an avahi-daemon restricted to
the loopback interface of a namespace of its own (scripts/services/avahi-services.sh). Keys and
clicks go through xdotool, the clipboard through xclip, sound through paplay.
"""

import contextlib
import ctypes
import json
import os
import re
import shutil
import signal
import subprocess
import tempfile
import time
import unittest

SOURCE_DIR = os.path.realpath(os.path.join(os.path.dirname(__file__), "..", ".."))
SERVICES = os.path.join(SOURCE_DIR, "scripts", "services")
SKIP = 77
# The accessibility tree is read with Debian's own python3, which has the at-spi client.
DEBIAN_PYTHON = "/usr/bin/python3"
ACCESSIBLE_CONTROLS = os.path.join(os.path.dirname(os.path.abspath(__file__)), "accessible_controls.py")


class Unavailable(Exception):
    """The machine cannot run this (no network namespaces, for example): the test is skipped."""


def wait_until(condition, timeout=20.0, interval=0.02):
    """Polls condition until it returns something true; that value, or None after timeout."""
    deadline = time.monotonic() + timeout
    while True:
        value = condition()
        if value:
            return value
        if time.monotonic() > deadline:
            return None
        time.sleep(interval)


def run_service(script, directory, *options):
    """Starts a service script; returns the VAR=value lines it printed as a dict."""
    result = subprocess.run(["bash", os.path.join(SERVICES, script), "start", directory, str(os.getpid()), *options],
                            capture_output=True, text=True, check=False)
    if result.returncode == SKIP:
        raise Unavailable(result.stderr.strip())
    if result.returncode != 0:
        raise RuntimeError(f"{script} did not start: {result.stderr}")
    return dict(line.split("=", 1) for line in result.stdout.splitlines() if "=" in line)


def stop_service(script, directory):
    subprocess.run(["bash", os.path.join(SERVICES, script), "stop", directory], capture_output=True, check=False)


class Desktop:
    """compositor: also a compositing manager, so that translucent corners show what lies behind.
    wayland: a Wayland desktop instead (scripts/services/weston.sh: a headless compositor with
    XWayland, which the X tools drive, and a session bus of its own); it has no tray, and its X
    root window holds no picture, so screenshots are taken of single windows.
    accessibility: an accessibility bus behind the desktop's session bus, a private one made for it
    where it has none (scripts/services/accessibility-bus.sh), on which the program shows its
    accessibility tree (App.controls reads it)."""

    def __init__(self, size="1920x1080", compositor=False, wayland=False, accessibility=False):
        self.folder = tempfile.mkdtemp(prefix="pallwyn-desktop-")
        self.env = dict(os.environ)
        # The desktop is this one alone, whatever session the tests run in.
        self.env.pop("WAYLAND_DISPLAY", None)
        self.env["XDG_SESSION_TYPE"] = "x11"
        self.wayland = wayland
        self.accessibility = accessibility
        # The characters typed that the keyboard map lacked, each now on a spare key.
        self.mapped = set()
        if wayland:
            self.display_service = ("weston.sh", ["--size", size])
        else:
            self.display_service = ("xvfb.sh", ["--size", size, "--tray"] + (["--compositor"] if compositor else []))
        try:
            script, display_options = self.display_service
            self.env.update(run_service(script, os.path.join(self.folder, "display"), *display_options))
            pulse = run_service("pulse-daemon.sh", os.path.join(self.folder, "pulse"))
            self.env.update({key: pulse[key] for key in ("PULSE_SERVER",)})
            if accessibility:
                own_bus = ["--session-bus", self.env["DBUS_SESSION_BUS_ADDRESS"]] if wayland else []
                self.env.update(run_service("accessibility-bus.sh", os.path.join(self.folder, "accessibility"), *own_bus))
        except BaseException:
            self.close()
            raise
        self.width, self.height = (int(part) for part in size.split("x"))

    @property
    def session_bus(self):
        """The desktop's own session bus, where it has one (a Wayland desktop, or one with
        accessibility)."""
        return self.env.get("DBUS_SESSION_BUS_ADDRESS") if self.wayland or self.accessibility else None

    def close(self):
        for script, name in ((self.display_service[0], "display"), ("pulse-daemon.sh", "pulse"),
                             ("accessibility-bus.sh", "accessibility")):
            stop_service(script, os.path.join(self.folder, name))
        shutil.rmtree(self.folder, ignore_errors=True)

    def tool(self, *command, check=True):
        """Runs an X tool on this display; its standard output."""
        result = subprocess.run(command, env=self.env, capture_output=True, text=True, check=False)
        if check and result.returncode != 0:
            raise RuntimeError(f"{command} failed: {result.stderr}")
        return result.stdout

    def xdotool(self, *arguments):
        return self.tool("xdotool", *arguments)

    def key(self, *keys):
        for key in keys:
            self.xdotool("key", key)

    def click(self, x, y):
        self.xdotool("mousemove", str(x), str(y), "click", "1")

    def type(self, text):
        """Types text as keystrokes into the window that has the keyboard focus."""
        self.keep_on_keyboard_map(text)
        self.xdotool("type", "--delay", "40", "--", text)

    def keep_on_keyboard_map(self, text):
        """Puts each character of text that the keyboard map lacks on a spare key of its own for
        the rest of the desktop's life. xdotool would map such a character for the moment of its
        key press and map it back at once; a program that reads the map only after that, because
        it was busy, finds no character on the key and the character is lost."""
        # Control characters stay with xdotool, which types them as keys of their own (Return,
        # Escape, Delete); printable ASCII is on the map.
        missing = [character for character in dict.fromkeys(text)
                   if character > "\x9f" and character not in self.mapped]
        if not missing:
            return
        # The lowest spare stays free for xdotool's own mapping of a key symbol the map lacks.
        spare = self.spare_keycodes()[:-1]
        if len(spare) < len(missing):
            raise RuntimeError(f"{len(missing)} characters to put on the keyboard map, {len(spare)} spare keys")
        expressions = []
        for character, keycode in zip(missing, spare):
            expressions += ["-e", f"keycode {keycode} = U{ord(character):04X}"]
        self.tool("xmodmap", *expressions)
        self.mapped.update(missing)

    def spare_keycodes(self):
        """The keycodes that the keyboard map leaves without a key symbol, highest first (the low
        ones are where a keyboard's own keys would be)."""
        spare = [int(match.group(1)) for match in re.finditer(r"^keycode\s+(\d+) =\s*$",
                                                               self.tool("xmodmap", "-pke"), re.MULTILINE)]
        return sorted(spare, reverse=True)

    def clipboard_image(self, png):
        """Puts a PNG image on the clipboard, as an image viewer's Copy does. xclip keeps serving it
        until the next owner takes the clipboard."""
        subprocess.Popen(["xclip", "-selection", "clipboard", "-t", "image/png", "-i", png], env=self.env,
                         stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, start_new_session=True).wait(10)

    def window_screenshot(self, window, path):
        """Saves one window as a PNG file, as the X server holds it; its path."""
        os.makedirs(os.path.dirname(path), exist_ok=True)
        self.tool("import", "-window", window, path)
        return path

    def screenshot(self, path, region=None):
        """Saves the screen, or the region (x, y, width, height) of it, as a PNG file; its path."""
        os.makedirs(os.path.dirname(path), exist_ok=True)
        command = ["import", "-window", "root"]
        if region:
            x, y, width, height = region
            command += ["-crop", f"{width}x{height}+{x}+{y}", "+repage"]
        self.tool(*command, path)
        return path

    def pactl(self, *arguments):
        """Runs pactl against this desktop's audio server; its standard output."""
        return self.tool("pactl", *arguments)

    def play(self, wav, device):
        """Plays a sound file into a sink (micsink: the microphone, spk: the speakers) to its end."""
        self.tool("paplay", f"--device={device}", wav)

    def play_in_background(self, wav, device):
        """Starts playing; the paplay process, which the caller waits for."""
        return subprocess.Popen(["paplay", f"--device={device}", wav], env=self.env,
                                stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)

    def visible_windows(self, name):
        """Ids of the mapped windows named exactly so (xdotool's own search ignores case)."""
        found = self.tool("xdotool", "search", "--onlyvisible", "--name", f"^{name}$", check=False).split()
        return [window for window in found if f'"{name}"' in self.tool("xwininfo", "-id", window, check=False).split("\n")[1]]

    def geometry(self, window):
        """(x, y, width, height) of a window, as the X server has it."""
        info = self.tool("xwininfo", "-id", window)
        field = lambda name: int(re.search(rf"{name}:\s+(-?\d+)", info).group(1))
        return (field("Absolute upper-left X"), field("Absolute upper-left Y"), field("Width"), field("Height"))

    def paint_desktop(self, rgb):
        """Fills the desktop behind every window with one colour (0xRRGGBB)."""
        x11 = ctypes.CDLL("libX11.so.6")
        x11.XOpenDisplay.restype = ctypes.c_void_p
        x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
        x11.XDefaultRootWindow.restype = ctypes.c_ulong
        x11.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
        x11.XSetWindowBackground.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_ulong]
        x11.XClearWindow.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
        x11.XCloseDisplay.argtypes = [ctypes.c_void_p]
        # libX11 reads the cookie's file from the environment; this desktop's, not an earlier one's.
        os.environ["XAUTHORITY"] = self.env["XAUTHORITY"]
        display = x11.XOpenDisplay(self.env["DISPLAY"].encode())
        root = x11.XDefaultRootWindow(display)
        x11.XSetWindowBackground(display, root, rgb)
        x11.XClearWindow(display, root)
        x11.XCloseDisplay(display)

    def selection_owned(self, name):
        """Whether someone owns the X selection name on this display (_NET_WM_CM_S0: a compositing
        manager runs)."""
        return subprocess.run(["python3", os.path.join(SERVICES, "selection-owned.py"), name], env=self.env,
                              capture_output=True, check=False).returncode == 0

    def key_repeat(self):
        """The keyboard's auto-repeat as the X server has it: (delay, interval) in milliseconds."""
        x11 = ctypes.CDLL("libX11.so.6")
        x11.XOpenDisplay.restype = ctypes.c_void_p
        x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
        x11.XkbGetAutoRepeatRate.argtypes = [ctypes.c_void_p, ctypes.c_uint, ctypes.POINTER(ctypes.c_uint),
                                             ctypes.POINTER(ctypes.c_uint)]
        x11.XCloseDisplay.argtypes = [ctypes.c_void_p]
        # libX11 reads the cookie's file from the environment; this desktop's, not an earlier one's.
        os.environ["XAUTHORITY"] = self.env["XAUTHORITY"]
        display = x11.XOpenDisplay(self.env["DISPLAY"].encode())
        delay, interval = ctypes.c_uint(), ctypes.c_uint()
        core_keyboard = 0x0100
        x11.XkbGetAutoRepeatRate(display, core_keyboard, ctypes.byref(delay), ctypes.byref(interval))
        x11.XCloseDisplay(display)
        return delay.value, interval.value

    def mean_colour(self, png, x, y, width, height):
        """The mean (red, green, blue) of a rectangle of a PNG file, each from 0 to 1."""
        text = subprocess.run(["convert", png, "-crop", f"{width}x{height}+{x}+{y}", "+repage", "-format",
                               "%[fx:mean.r] %[fx:mean.g] %[fx:mean.b]", "info:"],
                              capture_output=True, text=True, check=True).stdout
        return tuple(float(value) for value in text.split())


class AppHome:
    """A user of the program: home, settings (XDG_CONFIG_HOME/Pallwyn/Pallwyn.conf), runtime folder and
    storage root under one temporary folder, kept across runs of the program until remove().
    settings: the user defaults it starts with; onboarded: onboarding was completed before.
    first_run: no settings file at all, so the storage root is the default one in Documents; root is
    where the program keeps its files, to be set by whoever changes it."""

    def __init__(self, settings=None, onboarded=True, first_run=False):
        self.folder = tempfile.mkdtemp(prefix="pallwyn-app-")
        self.root = os.path.join(self.folder, "root")
        for folder in ("home", "config/Pallwyn", "runtime"):
            os.makedirs(os.path.join(self.folder, folder), mode=0o700, exist_ok=True)
        if first_run:
            self.root = os.path.join(self.home, "Documents", "Pallwyn")
            return
        values = {"storageRoot": self.root}
        if onboarded:
            values["hasCompletedOnboarding"] = "true"
        values.update(settings or {})
        with open(self.settings_path, "w", encoding="utf-8") as conf:
            conf.write("[General]\n" + "".join(f"{key}={value}\n" for key, value in values.items() if value is not None))

    @property
    def home(self):
        return os.path.join(self.folder, "home")

    @property
    def settings_path(self):
        return os.path.join(self.folder, "config", "Pallwyn", "Pallwyn.conf")

    def settings(self):
        """The stored user defaults as the program left them, by key (values as text)."""
        values = {}
        with open(self.settings_path, encoding="utf-8") as conf:
            for line in conf:
                key, equals, value = line.rstrip("\n").partition("=")
                if equals and not key.startswith("["):
                    values[key] = value
        return values

    def environment(self):
        return {
            "HOME": self.home,
            "XDG_CONFIG_HOME": os.path.join(self.folder, "config"),
            "XDG_RUNTIME_DIR": os.path.join(self.folder, "runtime"),
        }

    def remove(self):
        shutil.rmtree(self.folder, ignore_errors=True)


class App:
    """One run of the program. home: the AppHome to run for (a new one, removed at close, when
    none is given; settings and onboarded are passed to it). advertise: the companion server is
    advertised through a private avahi-daemon on loopback (self.system_bus is its bus).
    environment: variables set for the program last, by name (None leaves the variable out)."""

    def __init__(self, desktop, program, settings=None, onboarded=True, home=None, advertise=False,
                 environment=None):
        self.desktop = desktop
        self.owns_home = home is None
        self.home = home or AppHome(settings, onboarded)
        self.folder = self.home.folder
        self.env = dict(desktop.env)
        self.env.update(self.home.environment())
        # No session bus (the desktop portal) but the desktop's own, and no system bus unless advertising.
        self.env["DBUS_SESSION_BUS_ADDRESS"] = desktop.session_bus or "unix:path=/nonexistent/pallwyn-session-bus"
        self.env["DBUS_SYSTEM_BUS_ADDRESS"] = "unix:path=/nonexistent/pallwyn-system-bus"
        for name, value in (environment or {}).items():
            if value is None:
                self.env.pop(name, None)
            else:
                self.env[name] = value
        self.services = None
        if subprocess.run(["unshare", "--net", "true"], capture_output=True, check=False).returncode != 0:
            self._discard()
            raise Unavailable("no network namespace for the program (unshare --net needs root)")
        if advertise:
            self.services = tempfile.mkdtemp(prefix="pallwyn-avahi-")
            try:
                self.env["DBUS_SYSTEM_BUS_ADDRESS"] = run_service("avahi-services.sh", self.services)["DBUS_SYSTEM_BUS_ADDRESS"]
            except BaseException:
                self._discard()
                raise
        self.log_path = os.path.join(self.folder, f"pallwyn-{time.monotonic_ns()}.log")
        self.log = open(self.log_path, "w", encoding="utf-8")
        self.started = time.monotonic()
        self.process = subprocess.Popen(
            ["unshare", "--net", "sh", "-c", 'ip link set lo up && exec "$0"', program],
            env=self.env, stdout=self.log, stderr=subprocess.STDOUT, stdin=subprocess.DEVNULL)

    @property
    def root(self):
        return self.home.root

    @property
    def system_bus(self):
        return self.env["DBUS_SYSTEM_BUS_ADDRESS"] if self.services else None

    @property
    def pid(self):
        return self.process.pid

    @contextlib.contextmanager
    def held(self):
        """The program stopped where it stands for the block (SIGSTOP), as a busy machine holds it
        up, and let go after it: what the desktop sends meanwhile waits for it."""
        os.kill(self.pid, signal.SIGSTOP)
        try:
            yield
        finally:
            os.kill(self.pid, signal.SIGCONT)

    def output(self):
        with open(self.log_path, encoding="utf-8", errors="replace") as log:
            return log.read()

    def wait_for_output(self, text, timeout=20):
        """Waits until the program has printed text; whether it did."""
        return bool(wait_until(lambda: text in self.output(), timeout=timeout))

    def in_namespace(self, *command, timeout=60):
        """Runs a command in the program's network namespace, where the program's loopback interface
        is; the completed process."""
        return subprocess.run(["nsenter", f"--net=/proc/{self.pid}/ns/net", *command], env=self.env,
                              capture_output=True, timeout=timeout, check=False)

    def panel(self):
        """The panel's window id while it is shown."""
        windows = self.desktop.visible_windows("Pallwyn")
        return windows[0] if windows else None

    def tray_icon(self):
        """The tray icon's window id once the tray holds it: a window of this process inside another
        program's window (xdotool does not look there)."""
        tree = self.desktop.tool("xwininfo", "-root", "-tree")
        for line in tree.splitlines():
            found = re.match(r'^(\s+)(0x[0-9a-f]+) "[^"]*": \("[^"]+" "[^"]+"\)', line)
            # Top-level windows are indented by five spaces; deeper ones were reparented.
            if not found or len(found.group(1)) <= 5:
                continue
            window = found.group(2)
            owner = self.desktop.tool("xprop", "-id", window, "_NET_WM_PID", check=False)
            if owner.strip().endswith(f"= {self.pid}") and "IsViewable" in self.desktop.tool("xwininfo", "-id", window):
                return window
        return None

    def panel_geometry(self):
        panel = self.panel()
        return self.desktop.geometry(panel) if panel else None

    def controls(self):
        """The named controls the program shows, from its accessibility tree (the desktop must have
        been made with accessibility): dicts of role, name, rect and window, the rectangles as
        [x, y, width, height] on the screen."""
        result = subprocess.run([DEBIAN_PYTHON, ACCESSIBLE_CONTROLS, str(self.pid)], env=self.env,
                                capture_output=True, text=True, timeout=60, check=False)
        if result.returncode != 0:
            raise RuntimeError(f"the accessibility tree could not be read: {result.stderr}")
        return json.loads(result.stdout)

    def wait_for_model(self):
        return wait_until(lambda: "Loaded pocketsphinx" in self.output(), timeout=60)

    def data_logs(self):
        """The session logs under the storage root, oldest folder first."""
        found = []
        data = os.path.join(self.root, "data")
        for dirpath, _, files in os.walk(data):
            if "session.jsonl" in files:
                found.append(os.path.join(dirpath, "session.jsonl"))
        return sorted(found)

    def quit(self, signal_number=signal.SIGTERM, timeout=30):
        """Sends the signal; the program's exit code."""
        self.process.send_signal(signal_number)
        return self.process.wait(timeout=timeout)

    def resident_mib(self):
        """The program's resident memory, in MiB."""
        with open(f"/proc/{self.pid}/status", encoding="utf-8") as status:
            for line in status:
                if line.startswith("VmRSS:"):
                    return int(line.split()[1]) / 1024
        return float("nan")

    def cpu_seconds(self):
        """The processor time the program has used so far, user and system, in seconds."""
        with open(f"/proc/{self.pid}/stat", encoding="utf-8") as stat:
            fields = stat.read().rsplit(")", 1)[1].split()
        return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")

    def kill(self):
        """Ends the program at once (SIGKILL), as a crash or a power cut would: nothing of its own runs."""
        self.process.kill()
        return self.process.wait()

    def close(self):
        if self.process.poll() is None:
            self.process.kill()
            self.process.wait()
        self.log.close()
        self._discard()

    def _discard(self):
        if self.services:
            stop_service("avahi-services.sh", self.services)
            shutil.rmtree(self.services, ignore_errors=True)
            self.services = None
        if self.owns_home:
            self.home.remove()


def shoot_panel(desktop, app, path, margin=24, below=0, beside=0):
    """A PNG of the panel on the desktop with margin around it (and below more under it, beside more
    left of it, for a card that reaches below or to the left of the panel); returns the panel's
    (width, height)."""
    x, y, width, height = app.panel_geometry()
    left, top = max(0, x - margin - beside), max(0, y - margin)
    desktop.screenshot(path, (left, top, width + 2 * margin + beside, height + 2 * margin + below))
    return width, height


def screenshot_runs(program, folder, variants, shoot):
    """Runs shoot(desktop, variant) for each variant on one desktop with a compositor and a coloured
    background, the screenshots' folder made first; the desktop is closed at the end."""
    os.makedirs(folder, exist_ok=True)
    desktop = Desktop("1280x800", compositor=True)
    desktop.paint_desktop(0x3B6E8F)
    try:
        for variant in variants:
            shoot(desktop, variant)
    finally:
        desktop.close()


class DesktopTestCase(unittest.TestCase):
    """Tests of the real program on one private desktop for the class (skipped where the machine
    cannot make one), of `size` and with a compositor when `compositor`; self.app is the program
    under test once the test has started it."""

    size = "1280x800"
    compositor = False
    wayland = False
    accessibility = True

    @classmethod
    def setUpClass(cls):
        try:
            cls.desktop = Desktop(cls.size, compositor=cls.compositor, wayland=cls.wayland,
                                  accessibility=cls.accessibility)
        except Unavailable as reason:
            raise unittest.SkipTest(str(reason))

    @classmethod
    def tearDownClass(cls):
        cls.desktop.close()

    def start_app(self, program, wait_for_model=True, **options):
        """Starts the program (App's options) as self.app, closed when the test ends, and waits for
        its panel and, unless told otherwise, its speech model. Returns it."""
        try:
            self.app = App(self.desktop, program, **options)
        except Unavailable as reason:
            self.skipTest(str(reason))
        self.addCleanup(self.app.close)
        self.assertTrue(wait_until(self.app.panel), "the panel shows\n" + self.app.output())
        if wait_for_model:
            self.assertTrue(self.app.wait_for_model(), "the speech model loads\n" + self.app.output())
        return self.app

    def find_control(self, name, role=None, timeout=20):
        """The control on show with this accessible name (and role, when given), as a screen reader
        finds it, once the program shows it within its window: a dict as App.controls gives."""
        def shown():
            for control in self.app.controls():
                x, y, width, height = control["rect"]
                wx, wy, wwidth, wheight = control["window"]
                middle_in_window = wx <= x + width // 2 < wx + wwidth and wy <= y + height // 2 < wy + wheight
                if control["name"] == name and (role is None or control["role"] == role) and middle_in_window:
                    return control
            return None
        found = wait_until(shown, timeout=timeout, interval=0.1)
        self.assertTrue(found, f"a control named {name!r} on show; the program shows "
                               f"{[(c['role'], c['name']) for c in self.app.controls()]}")
        return found

    def press(self, name, role=None, timeout=20):
        """Clicks the middle of the control with this accessible name, as a person clicks what
        they see. The control found."""
        control = self.find_control(name, role, timeout)
        x, y, width, height = control["rect"]
        self.desktop.click(x + width // 2, y + height // 2)
        return control

    def wait_for_size(self, size, timeout=20):
        """Waits until the panel has this (width, height); its geometry."""
        found = wait_until(lambda: (g := self.app.panel_geometry()) and tuple(g[2:]) == tuple(size) and g,
                           timeout=timeout)
        self.assertTrue(found, f"panel {size}, is {self.app.panel_geometry()}\n{self.app.output()[-3000:]}")
        return found
