"""The service advertisement, seen with avahi-browse through a private system bus and an
avahi-daemon that publishes on the loopback interface only (scripts/services/avahi-services.sh)."""
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time
import unittest

SUPPORT = os.path.join(os.path.dirname(__file__), "..", "..", "support")
sys.path.insert(0, SUPPORT)
from companion_host import CompanionHost  # noqa: E402
import test_outcome  # noqa: E402

SERVICES = os.path.join(os.path.dirname(__file__), "..", "..", "..", "scripts", "services", "avahi-services.sh")
SKIP = 77


def unescaped(name):
    """avahi-browse -p writes special characters of a name as a backslash and three decimal digits."""
    return re.sub(r"\\(\d{3})", lambda match: chr(int(match.group(1))), name)


def browse(bus, wanted, timeout=15):
    """Resolved services of type _pallwyn._tcp as (name, port) pairs, asked again until wanted
    are all there."""
    found = set()
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        out = subprocess.run(["avahi-browse", "-t", "-r", "-p", "_pallwyn._tcp"], capture_output=True, text=True,
                             env=dict(os.environ, DBUS_SYSTEM_BUS_ADDRESS=bus), timeout=30).stdout
        found = {(unescaped(fields[3]), int(fields[8])) for fields in (line.split(";") for line in out.splitlines())
                 if fields[0] == "=" and fields[1] == "lo"}
        if wanted <= found:
            break
        time.sleep(0.2)
    return found


class ServiceAdvertiserTest(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.mkdtemp(prefix="pallwyn-avahi-")
        self.addCleanup(shutil.rmtree, self.dir, ignore_errors=True)
        self.addCleanup(subprocess.run, [SERVICES, "stop", self.dir], check=False)
        # This process owns both services: they end with it, should it end before its clean-ups run.
        out = subprocess.run([SERVICES, "start-bus", self.dir, str(os.getpid())], capture_output=True, text=True,
                             check=True).stdout
        self.bus = dict(line.split("=", 1) for line in out.splitlines())["DBUS_SYSTEM_BUS_ADDRESS"]

    def start_avahi(self):
        started = subprocess.run([SERVICES, "start-avahi", self.dir, str(os.getpid())], capture_output=True, text=True)
        if started.returncode == SKIP:
            self.skipTest(started.stderr.strip() or "avahi-daemon cannot run here")
        self.assertEqual(started.returncode, 0, started.stderr)

    def test_service_is_published_once_the_daemon_runs_and_a_second_gets_another_name(self):
        with CompanionHost(system_bus=self.bus) as first:
            # No daemon yet: one line, and the server answers all the same.
            first.wait_stderr("[CompanionServer] Avahi daemon not running")
            self.start_avahi()
            with CompanionHost(system_bus=self.bus) as second:
                found = browse(self.bus, {("Pallwyn", first.port), ("Pallwyn #2", second.port)})
                self.assertIn(("Pallwyn", first.port), found)
                self.assertIn(("Pallwyn #2", second.port), found)
                second.wait_stderr('[CompanionServer] Service name collision, advertising as "Pallwyn #2"')
            advertisement_lines = [l for l in first.stderr_lines() if "advertis" in l.lower()]
            self.assertEqual(len(advertisement_lines), 1, advertisement_lines)

    def test_without_a_bus_one_line_is_logged_and_requests_are_served(self):
        with CompanionHost() as host:
            host.wait_stderr("[CompanionServer] Service advertisement unavailable:")
            out = subprocess.run(["curl", "-s", "http://127.0.0.1:%d/discover" % host.port], capture_output=True,
                                 text=True, check=True).stdout
            self.assertEqual(out, '{"status":"ok"}')
            self.assertEqual(len([l for l in host.stderr_lines() if "advertis" in l.lower()]), 1)


if __name__ == "__main__":
    test_outcome.main()
