"""The companion server's routes and statuses, asked with curl against pallwyn-companion-host."""
import hashlib
import json
import os
import subprocess
import sys
import tempfile
import time
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "..", "support"))
from companion_host import CompanionHost, SharedHostTestCase, png  # noqa: E402
import test_outcome  # noqa: E402

CODE = "12345678"
PHOTO_LIMIT = 20 * 1048576


def curl(port, path, method=None, headers=(), data=None, data_file=None):
    """Returns (status, body) of one request made with curl."""
    args = ["curl", "-s", "-S", "--max-time", "30", "-o", "-", "-w", "\n%{http_code}", "-H", "Expect:"]
    if method:
        args += ["-X", method]
    for header in headers:
        args += ["-H", header]
    if data is not None:
        args += ["--data-binary", "@-"]
    if data_file is not None:
        args += ["--data-binary", "@" + data_file]
    args.append("http://127.0.0.1:%d%s" % (port, path))
    stdin = data.encode("utf-8") if isinstance(data, str) else data
    result = subprocess.run(args, input=stdin, capture_output=True, check=True)
    body, _, status = result.stdout.rpartition(b"\n")
    return int(status), body.decode("utf-8")


def coded(*headers):
    return ("X-Pair-Code: " + CODE,) + headers


class RoutesTest(SharedHostTestCase):
    HOST_OPTIONS = {"code": CODE}

    def test_route_differing_in_any_way_is_not_found_without_code_check(self):
        for method, path in [("get", "/ping"), ("GET", "/Ping"), ("GET", "/ping/"), ("GET", "/ping?x=1"),
                             ("POST", "/ping"), ("GET", "/note"), ("DELETE", "/session"),
                             ("GET", "/ping%1%2")]:  # logged as sent
            with self.subTest(method=method, path=path):
                before = len(self.host.stderr_lines())
                self.assertEqual(curl(self.port, path, method=method), (404, '{"error":"Not found"}'))
                self.host.wait_stderr("[CompanionServer] %s %s (0 bytes body)" % (method, path))
                self.assertFalse(any("Unauthorized" in line for line in self.host.stderr_lines()[before:]))

    def test_discover_needs_no_code_and_starts_pairing(self):
        self.assertEqual(curl(self.port, "/discover", headers=["X-Pair-Code: 00000000"]),
                         (200, '{"status":"ok"}'))
        self.host.wait_event("pending", value=True)
        self.assertEqual(curl(self.port, "/ping", headers=coded()), (200, '{"status":"ok"}'))
        self.host.wait_event("pending", value=False)

    def test_pair_code_header(self):
        cases = [
            (["x-pair-code: " + CODE + " "], 200),         # name in any case, value trimmed
            (["X-PAIR-CODE:\t" + CODE], 200),
            (["X-Pair-Code: 12345679"], 403),               # one digit changed
            (["X-Pair-Code;"], 403),                        # empty value
            ([], 403),                                      # absent
        ]
        for headers, status in cases:
            with self.subTest(headers=headers):
                got = curl(self.port, "/ping", headers=headers)
                self.assertEqual(got[0], status)
                if status == 403:
                    self.assertEqual(got[1], '{"error":"Invalid pair code"}')
        self.host.wait_stderr("[CompanionServer] Unauthorized request — invalid or missing X-Pair-Code")

    def test_session_without_running_session_still_marks_companion_active(self):
        self.assertEqual(curl(self.port, "/session", headers=coded()), (404, '{"error":"No active session"}'))
        self.host.wait_event("active", value=True)

    def test_note_text_rules(self):
        family = "\U0001F468\u200D\U0001F469\u200D\U0001F467"  # one character of five code points
        cases = [
            ({"text": "x" * 10000}, 200, None),
            ({"text": family * 10000}, 200, None),
            ({"text": "x" * 10001}, 400, '{"error":"Note exceeds maximum length"}'),
            ({"text": "   "}, 200, None),
            ({"text": ""}, 400, '{"error":"Missing or empty \'text\' field"}'),
            ({"text": 5}, 400, '{"error":"Missing or empty \'text\' field"}'),
            (["text"], 400, '{"error":"Missing or empty \'text\' field"}'),
            ("not json", 400, '{"error":"Missing or empty \'text\' field"}'),
        ]
        for payload, status, body in cases:
            with self.subTest(payload=str(payload)[:40]):
                data = payload if isinstance(payload, str) else json.dumps(payload)
                got = curl(self.port, "/note", method="POST", headers=coded(), data=data)
                self.assertEqual(got[0], status)
                if body:
                    self.assertEqual(got[1], body)
                else:
                    self.assertEqual(got[1], '{"status":"ok"}')
                    self.host.wait_event("note", text=payload["text"])
        self.assertEqual(self.host.take_events("note"), [])

    def test_photo_metadata_names(self):
        invalid = '{"error":"Invalid filename"}'
        cases = [
            ("a/b/IMG_0001.HEIC", 200, "IMG_0001.HEIC"),
            ("folder/with space.jpg/", 200, "with space.jpg"),
            ("x" * 251 + ".jpg", 200, "x" * 251 + ".jpg"),     # 255 bytes
            ("x" * 252 + ".jpg", 400, invalid),                # 256 bytes
            (".hidden.jpg", 400, invalid),
            ("a/..", 400, invalid),
            ("a/.", 400, invalid),
            ("/", 400, invalid),
            ("a\u0000b.jpg", 400, invalid),
            ("a\u001fb.jpg", 400, invalid),
            ("", 400, '{"error":"Missing or empty \'filename\' field"}'),
        ]
        for name, status, expected in cases:
            with self.subTest(name=name[:40]):
                got = curl(self.port, "/photo/metadata", method="POST", headers=coded(),
                           data=json.dumps({"filename": name}))
                self.assertEqual(got[0], status)
                if status == 200:
                    self.assertEqual(got[1], '{"status":"ok"}')
                    self.host.wait_event("metadata", filename=expected)
                else:
                    self.assertEqual(got[1], expected)
        self.assertEqual(self.host.take_events("metadata"), [])

    def post_photo(self, payload, name="photo.png"):
        headers = coded() if name is None else coded("X-Filename: " + name)
        with tempfile.NamedTemporaryFile() as file:
            file.write(payload)
            file.flush()
            return curl(self.port, "/photo/data", method="POST", headers=headers, data_file=file.name)

    def test_photo_data_checks_in_order(self):
        image = png(4, 3)
        cases = [
            (image, None, '{"error":"Missing X-Filename header"}'),
            (b"", "..", '{"error":"Invalid filename"}'),         # the name is tested before the body
            (b"", "photo.png", '{"error":"Empty body"}'),
            (b"\xff\xd8\xff\xe0 not really a jpeg", "photo.jpg", '{"error":"Not a valid image"}'),
            (image[:len(image) // 2], "photo.png", '{"error":"Not a valid image"}'),
        ]
        for payload, name, body in cases:
            with self.subTest(name=name, size=len(payload)):
                self.assertEqual(self.post_photo(payload, name), (400, body))
        self.host.wait_stderr("[CompanionServer] Invalid image data (bad magic bytes)")
        self.assertEqual(self.host.take_events("photo"), [])

    def test_photo_size_limit(self):
        image = png(64, 48)
        exact = image + b"\x00" * (PHOTO_LIMIT - len(image))
        self.assertEqual(self.post_photo(exact, "in/folder/exact.png"), (200, '{"status":"ok"}'))
        _, event = self.host.wait_event("photo", filename="exact.png")
        self.assertEqual((event["bytes"], event["sha256"]), (PHOTO_LIMIT, hashlib.sha256(exact).hexdigest()))

        self.assertEqual(self.post_photo(exact + b"\x00", "over.png"),
                         (413, '{"error":"Photo exceeds 20 MB limit"}'))
        self.host.wait_stderr("[CompanionServer] Photo too large: %d bytes" % (PHOTO_LIMIT + 1))

    def test_photo_pixel_limit_and_large_decodes(self):
        # 10,000 x 5,000 at 16 bits a channel needs 400 MB decoded, past Qt's default allocation limit.
        self.assertEqual(self.post_photo(png(10000, 5000, bit_depth=16, color_type=6), "big.png"),
                         (200, '{"status":"ok"}'))
        self.host.wait_event("photo", filename="big.png")
        self.assertEqual(self.post_photo(png(10000, 5001), "bigger.png"), (400, '{"error":"Not a valid image"}'))


class SessionTest(unittest.TestCase):
    def test_session_body_sorted_compact_and_counted_in_bytes(self):
        session = {"topic": "Café ✓", "title": "Fix /login", "startTime": "2026-01-02T03:04:05Z",
                   "sessionId": "6F9619FF-8B86-D011-B42D-00C04FC964FF", "isRecording": True, "elapsedSeconds": 75}
        with CompanionHost(code=CODE, session=session) as host:
            args = ["curl", "-s", "-i", "-H", "X-Pair-Code: " + CODE, "http://127.0.0.1:%d/session" % host.port]
            raw = subprocess.run(args, capture_output=True, check=True).stdout
        head, _, body = raw.partition(b"\r\n\r\n")
        self.assertEqual(head.split(b"\r\n"), [b"HTTP/1.1 200 OK", b"Content-Type: application/json",
                                               b"Content-Length: %d" % len(body), b"Connection: close"])
        keys = [key for key in json.loads(body)]
        self.assertEqual(keys, ["elapsedSeconds", "isRecording", "sessionId", "startTime", "title", "topic"])
        self.assertNotIn(b" ", body.replace(b"Fix /login", b"").replace("Café ✓".encode(), b""))
        self.assertEqual(json.loads(body), session)


class WindowsTest(unittest.TestCase):
    """The pairing and presence windows, shortened. Timers never fire early, so each check is a
    lower bound: the flag may clear late on a busy machine, never before its window has passed."""
    WINDOW = 2.5
    EARLY = 0.02  # millisecond rounding of the clocks

    def test_second_discover_restarts_pairing_window(self):
        with CompanionHost(code=CODE, pending_ms=int(self.WINDOW * 1000)) as host:
            curl(host.port, "/discover")
            time.sleep(self.WINDOW * 0.3)
            second = time.monotonic()
            curl(host.port, "/discover")
            cleared_at, _ = host.wait_event("pending", value=False)
            self.assertGreaterEqual(cleared_at - second, self.WINDOW - self.EARLY)
            self.assertEqual([e["value"] for e in host.take_events("pending")], [True])

    def test_ping_ends_pairing_and_old_timeout_stays_away(self):
        with CompanionHost(code=CODE, pending_ms=int(self.WINDOW * 1000)) as host:
            curl(host.port, "/discover")
            host.wait_event("pending", value=True)
            curl(host.port, "/ping", headers=coded())
            host.wait_event("pending", value=False)
            time.sleep(self.WINDOW * 0.5)
            again = time.monotonic()
            curl(host.port, "/discover")
            host.wait_event("pending", value=True)
            cleared_at, _ = host.wait_event("pending", value=False)
            self.assertGreaterEqual(cleared_at - again, self.WINDOW - self.EARLY)

    def test_session_polls_keep_companion_active(self):
        with CompanionHost(code=CODE, active_ms=int(self.WINDOW * 1000)) as host:
            for _ in range(3):
                last = time.monotonic()
                curl(host.port, "/session", headers=coded())
                time.sleep(self.WINDOW * 0.5)
            cleared_at, _ = host.wait_event("active", value=False)
            self.assertGreaterEqual(cleared_at - last, self.WINDOW - self.EARLY)
            self.assertEqual([e["value"] for e in host.take_events("active")], [True])

    def test_refused_requests_change_no_flag(self):
        with CompanionHost(code=CODE, active_ms=60000, pending_ms=60000) as host:
            curl(host.port, "/ping", headers=["X-Pair-Code: 87654321"])
            curl(host.port, "/nothing")
            curl(host.port, "/note", method="POST", headers=coded(), data='{"text":"n"}')
            host.wait_event("note", text="n")
            self.assertEqual(host.take_events("active") + host.take_events("pending"), [])


if __name__ == "__main__":
    test_outcome.main()
