"""The real Pallwyn program on a private desktop, driven as a person drives it.

A Desktop is a private X display with an XEmbed tray host (scripts/services/xvfb.sh) and a private
PulseAudio server (scripts/services/pulse-daemon.sh), both stopped by process id when it closes and
by their watchers should this process die. An App is one run of the program on it, with a home,
settings and storage root of its own, in a network namespace that has only the loopback interface
(the companion server listens on every address of the namespace, that is on loopback only) and
without the system bus (so no service is advertised anywhere). Keys and clicks go through xdotool.
"""

import ctypes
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


class Desktop:
    """compositor: also a compositing manager, so that translucent corners show what lies behind."""

    def __init__(self, size="1920x1080", compositor=False):
        self.folder = tempfile.mkdtemp(prefix="pallwyn-desktop-")
        self.env = dict(os.environ)
        display_options = ["--size", size, "--tray"] + (["--compositor"] if compositor else [])
        try:
            self.env.update(run_service("xvfb.sh", os.path.join(self.folder, "display"), *display_options))
            pulse = run_service("pulse-daemon.sh", os.path.join(self.folder, "pulse"))
            self.env.update({key: pulse[key] for key in ("PULSE_SERVER",)})
        except BaseException:
            self.close()
            raise
        self.width, self.height = (int(part) for part in size.split("x"))

    def close(self):
        for script, name in (("xvfb.sh", "display"), ("pulse-daemon.sh", "pulse")):
            subprocess.run(["bash", os.path.join(SERVICES, script), "stop", os.path.join(self.folder, name)],
                           capture_output=True, check=False)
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
        os.environ.setdefault("XAUTHORITY", self.env["XAUTHORITY"])
        display = x11.XOpenDisplay(self.env["DISPLAY"].encode())
        root = x11.XDefaultRootWindow(display)
        x11.XSetWindowBackground(display, root, rgb)
        x11.XClearWindow(display, root)
        x11.XCloseDisplay(display)

    def mean_colour(self, png, x, y, width, height):
        """The mean (red, green, blue) of a rectangle of a PNG file, each from 0 to 1."""
        text = subprocess.run(["convert", png, "-crop", f"{width}x{height}+{x}+{y}", "+repage", "-format",
                               "%[fx:mean.r] %[fx:mean.g] %[fx:mean.b]", "info:"],
                              capture_output=True, text=True, check=True).stdout
        return tuple(float(value) for value in text.split())


class App:
    """One run of the program. settings: the user defaults it starts with."""

    def __init__(self, desktop, program, settings=None, onboarded=True):
        self.desktop = desktop
        self.folder = tempfile.mkdtemp(prefix="pallwyn-app-")
        self.root = os.path.join(self.folder, "root")
        self.env = dict(desktop.env)
        self.env.update({
            "HOME": os.path.join(self.folder, "home"),
            "XDG_CONFIG_HOME": os.path.join(self.folder, "config"),
            "XDG_RUNTIME_DIR": os.path.join(self.folder, "runtime"),
            # No session bus (the desktop portal) and no system bus (service advertisement).
            "DBUS_SESSION_BUS_ADDRESS": "unix:path=/nonexistent/pallwyn-session-bus",
            "DBUS_SYSTEM_BUS_ADDRESS": "unix:path=/nonexistent/pallwyn-system-bus",
        })
        for folder in ("home", "config/Pallwyn", "runtime"):
            os.makedirs(os.path.join(self.folder, folder), mode=0o700, exist_ok=True)
        values = {"storageRoot": self.root}
        if onboarded:
            values["hasCompletedOnboarding"] = "true"
        values.update(settings or {})
        with open(os.path.join(self.folder, "config", "Pallwyn", "Pallwyn.conf"), "w", encoding="utf-8") as conf:
            conf.write("[General]\n" + "".join(f"{key}={value}\n" for key, value in values.items()))
        if subprocess.run(["unshare", "--net", "true"], capture_output=True, check=False).returncode != 0:
            raise Unavailable("no network namespace for the program (unshare --net needs root)")
        self.log_path = os.path.join(self.folder, "pallwyn.log")
        self.log = open(self.log_path, "w", encoding="utf-8")
        self.started = time.monotonic()
        self.process = subprocess.Popen(
            ["unshare", "--net", "sh", "-c", 'ip link set lo up && exec "$0"', program],
            env=self.env, stdout=self.log, stderr=subprocess.STDOUT, stdin=subprocess.DEVNULL)

    @property
    def pid(self):
        return self.process.pid

    def output(self):
        with open(self.log_path, encoding="utf-8", errors="replace") as log:
            return log.read()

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

    def close(self):
        if self.process.poll() is None:
            self.process.kill()
            self.process.wait()
        self.log.close()
        shutil.rmtree(self.folder, ignore_errors=True)


def shoot_panel(desktop, app, path, margin=24, below=0, beside=0):
    """A PNG of the panel on the desktop with margin around it (and below more under it, beside more
    left of it, for a card that reaches below or to the left of the panel); returns the panel's
    (width, height)."""
    x, y, width, height = app.panel_geometry()
    whole = path + ".root.png"
    desktop.tool("import", "-window", "root", whole)
    left, top = max(0, x - margin - beside), max(0, y - margin)
    subprocess.run(["convert", whole, "-crop",
                    f"{width + 2 * margin + beside}x{height + 2 * margin + below}+{left}+{top}",
                    "+repage", path], check=True)
    os.remove(whole)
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
    cannot make one); self.app is the program under test once the test has started it."""

    @classmethod
    def setUpClass(cls):
        try:
            cls.desktop = Desktop("1280x800")
        except Unavailable as reason:
            raise unittest.SkipTest(str(reason))

    @classmethod
    def tearDownClass(cls):
        cls.desktop.close()

    def start_app(self, program, **options):
        """Starts the program (App's options) as self.app, closed when the test ends, and waits for
        its panel and its speech model."""
        try:
            self.app = App(self.desktop, program, **options)
        except Unavailable as reason:
            self.skipTest(str(reason))
        self.addCleanup(self.app.close)
        self.assertTrue(wait_until(self.app.panel), "the panel shows\n" + self.app.output())
        self.assertTrue(self.app.wait_for_model(), "the speech model loads\n" + self.app.output())

    def click_in_panel(self, x, y):
        px, py, _, _ = self.app.panel_geometry()
        self.desktop.click(px + x, py + y)

    def wait_for_size(self, size):
        self.assertTrue(wait_until(lambda: (g := self.app.panel_geometry()) and g[2:] == size),
                        f"panel {size}, is {self.app.panel_geometry()}")
