"""The companion phone, played by curl: it finds the program's advertised port with avahi-browse
(through the private system bus of an App started with advertise=True) and sends its requests
from inside the program's network namespace, where the program's loopback interface is.

    phone = Phone(app, pair_code)      # the code the user reads off the settings page
    phone.discover()                   # GET /discover, no code
    phone.note("text")                 # (status, body)
    phone.photo("IMG_0001.JPG", path)  # the metadata, then the bytes
"""

import json
import os
import re
import subprocess
import time

SERVICE_TYPE = "_pallwyn._tcp"


def _unescaped(name):
    """avahi-browse -p writes special characters of a name as a backslash and three decimal digits."""
    return re.sub(r"\\(\d{3})", lambda match: chr(int(match.group(1))), name)


def advertised_port(system_bus, name="Pallwyn", timeout=20):
    """The port of the service `name` of our type, as avahi resolves it; None when it is not seen."""
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        out = subprocess.run(["avahi-browse", "-t", "-r", "-p", SERVICE_TYPE], capture_output=True, text=True,
                             env=dict(os.environ, DBUS_SYSTEM_BUS_ADDRESS=system_bus), timeout=30).stdout
        for fields in (line.split(";") for line in out.splitlines()):
            if fields[0] == "=" and len(fields) > 8 and _unescaped(fields[3]) == name:
                return int(fields[8])
        time.sleep(0.2)
    return None


class Phone:
    def __init__(self, app, pair_code, port=None):
        self.app = app
        self.pair_code = pair_code
        self.port = port or advertised_port(app.system_bus)
        if self.port is None:
            raise RuntimeError("the program is not advertised\n" + app.output())

    def request(self, method, path, headers=(), body=None, body_file=None, coded=True):
        """One request; (status, body text)."""
        command = ["curl", "--silent", "--show-error", "--max-time", "30", "-X", method,
                   "-o", "-", "-w", "\n%{http_code}"]
        if coded:
            command += ["-H", f"X-Pair-Code: {self.pair_code}"]
        for header in headers:
            command += ["-H", header]
        if body is not None:
            command += ["-H", "Content-Type: application/json", "--data-binary", body]
        if body_file is not None:
            command += ["-H", "Content-Type: application/octet-stream", "--data-binary", "@" + body_file]
        command.append(f"http://127.0.0.1:{self.port}{path}")
        result = self.app.in_namespace(*command)
        if result.returncode != 0:
            raise RuntimeError(f"curl {method} {path} failed: {result.stderr.decode(errors='replace')}")
        text, _, status = result.stdout.decode("utf-8").rpartition("\n")
        return int(status), text

    def discover(self):
        return self.request("GET", "/discover", coded=False)

    def ping(self):
        return self.request("GET", "/ping")

    def session(self):
        status, body = self.request("GET", "/session")
        return status, json.loads(body)

    def note(self, text):
        return self.request("POST", "/note", body=json.dumps({"text": text}))

    def photo(self, name, path):
        """Announces the photo, then sends its bytes, as the phone does; both answers."""
        announced = self.request("POST", "/photo/metadata", body=json.dumps({"filename": name}))
        delivered = self.request("POST", "/photo/data", headers=[f"X-Filename: {name}"], body_file=path)
        return announced, delivered
