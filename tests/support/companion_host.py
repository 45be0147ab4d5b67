"""Starts pallwyn-companion-host for a test and follows what it prints.

    with CompanionHost(code="12345678", pending_ms=500) as host:
        host.port                      # the port it listens on (127.0.0.1)
        host.wait_event("pending", value=True)
        host.stderr_lines()            # the server's console lines so far

With manual_clock=True the server's windows run on a clock that only the test moves:
host.advance(ms) returns once every deadline of the server has looked at the moved clock, so a flag
that the move clears has been reported by then.

The host's path comes from the environment variable PALLWYN_COMPANION_HOST. The host is stopped by
its process id when the block ends. Unless a test passes its own, the system bus address points
at nothing, so the host never advertises on a real network.
"""
import json
import os
import socket
import struct
import subprocess
import threading
import time
import unittest
import zlib

HOST_BINARY = os.environ.get("PALLWYN_COMPANION_HOST", "pallwyn-companion-host")
NO_BUS = "unix:path=/nonexistent/pallwyn-test-bus"


class CompanionHost:
    def __init__(self, code="12345678", pending_ms=None, active_ms=None, session=None, bind="127.0.0.1",
                 system_bus=NO_BUS, manual_clock=False):
        args = [HOST_BINARY, "--bind", bind, "--port", "0", "--code", code]
        if pending_ms is not None:
            args += ["--pending-ms", str(pending_ms)]
        if active_ms is not None:
            args += ["--active-ms", str(active_ms)]
        if session is not None:
            args += ["--session", json.dumps(session)]
        if manual_clock:
            args.append("--manual-clock")
        self.manual_clock = manual_clock
        self.clock_ms = 0
        self.args = args
        self.env = dict(os.environ, DBUS_SYSTEM_BUS_ADDRESS=system_bus)
        self.code = code
        self.port = None
        self.events = []  # (monotonic arrival time, event dict)
        self._stderr = []
        self._lock = threading.Condition()

    def __enter__(self):
        self.process = subprocess.Popen(self.args, stdout=subprocess.PIPE, stderr=subprocess.PIPE, env=self.env,
                                        stdin=subprocess.PIPE if self.manual_clock else subprocess.DEVNULL)
        threading.Thread(target=self._follow_stdout, daemon=True).start()
        threading.Thread(target=self._follow_stderr, daemon=True).start()
        with self._lock:
            if not self._lock.wait_for(lambda: self.port is not None or self.process.poll() is not None, 20):
                raise RuntimeError("the host did not start listening")
        if self.port is None:
            raise RuntimeError("the host ended: %s" % "".join(self._stderr))
        return self

    def __exit__(self, *exc):
        self.stop()

    def stop(self):
        if self.process.poll() is None:
            self.process.terminate()
            try:
                self.process.wait(10)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait()
        for stream in (self.process.stdin, self.process.stdout, self.process.stderr):
            if stream:
                stream.close()

    def advance(self, ms):
        """Moves the server's manual clock on by ms milliseconds; returns once the host says that
        every deadline has looked at the clock since."""
        self.clock_ms += ms
        self.process.stdin.write(b"advance %d\n" % ms)
        self.process.stdin.flush()
        self.wait_event("clock", ms=self.clock_ms)

    def _follow_stdout(self):
        for raw in self.process.stdout:
            line = raw.decode("utf-8").rstrip("\n")
            with self._lock:
                if line.startswith("PORT "):
                    self.port = int(line.split()[1])
                else:
                    self.events.append((time.monotonic(), json.loads(line)))
                self._lock.notify_all()
        with self._lock:
            self._lock.notify_all()

    def _follow_stderr(self):
        for raw in self.process.stderr:
            with self._lock:
                self._stderr.append(raw.decode("utf-8", "replace"))
                self._lock.notify_all()

    def wait_event(self, kind, timeout=10, **fields):
        """Waits for the next event of this kind (and these fields) not yet taken; returns it with
        its arrival time."""
        def find():
            for index, (at, event) in enumerate(self.events):
                if event.get("event") == kind and all(event.get(k) == v for k, v in fields.items()):
                    del self.events[index]
                    return at, event
            return None
        with self._lock:
            found = None
            def ready():
                nonlocal found
                found = find()
                return found is not None
            if not self._lock.wait_for(ready, timeout):
                raise AssertionError("no %s event %s; events: %s" % (kind, fields, self.events))
            return found

    def take_events(self, kind):
        with self._lock:
            taken = [e for _, e in self.events if e.get("event") == kind]
            self.events = [(a, e) for a, e in self.events if e.get("event") != kind]
            return taken

    def stderr_lines(self):
        with self._lock:
            return [line.rstrip("\n") for line in self._stderr]

    def wait_stderr(self, text, timeout=10):
        with self._lock:
            if not self._lock.wait_for(lambda: any(text in line for line in self._stderr), timeout):
                raise AssertionError("no console line with %r; lines: %s" % (text, self._stderr))

    def peak_memory_kb(self):
        with open("/proc/%d/status" % self.process.pid) as status:
            for line in status:
                if line.startswith("VmHWM:"):
                    return int(line.split()[1])
        return None


class SharedHostTestCase(unittest.TestCase):
    """Test cases that share one host, started with the class's HOST_OPTIONS."""
    HOST_OPTIONS = {}

    @classmethod
    def setUpClass(cls):
        cls.host = CompanionHost(**cls.HOST_OPTIONS).__enter__()
        cls.port = cls.host.port

    @classmethod
    def tearDownClass(cls):
        cls.host.stop()


def raw_exchange(port, chunks, shut_write=False, pause=0.0, timeout=10):
    """Sends the byte chunks on one connection (pausing between them), optionally ends the sending
    side, and returns everything the server sent until it closed (b"" when it closed without a
    response)."""
    with socket.create_connection(("127.0.0.1", port), timeout=timeout) as sock:
        for chunk in chunks:
            sock.sendall(chunk)
            if pause:
                time.sleep(pause)
        if shut_write:
            sock.shutdown(socket.SHUT_WR)
        received = b""
        while True:
            try:
                data = sock.recv(65536)
            except ConnectionResetError:
                break
            if not data:
                break
            received += data
        return received


def parse_response(raw):
    """Splits a response into (status, status text, header dict with lower-case names, body)."""
    head, _, body = raw.partition(b"\r\n\r\n")
    lines = head.decode("utf-8").split("\r\n")
    _, status, text = lines[0].split(" ", 2)
    headers = {}
    for line in lines[1:]:
        name, _, value = line.partition(":")
        headers[name.strip().lower()] = value.strip()
    return int(status), text, headers, body


def png(width, height, bit_depth=8, color_type=2):
    """A PNG of black pixels, written row by row so that even huge images stay small and quick."""
    channels = {0: 1, 2: 3, 6: 4}[color_type]
    row = b"\x00" + b"\x00" * (width * channels * bit_depth // 8)
    compressor = zlib.compressobj(9)
    data = b"".join(compressor.compress(row) for _ in range(height)) + compressor.flush()

    def chunk(kind, payload):
        return struct.pack(">I", len(payload)) + kind + payload + struct.pack(">I", zlib.crc32(kind + payload))

    header = struct.pack(">IIBBBBB", width, height, bit_depth, color_type, 0, 0, 0)
    return b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", data) + chunk(b"IEND", b"")
