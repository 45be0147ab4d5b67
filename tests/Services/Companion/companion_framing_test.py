"""How the companion server reads a request off the wire, with a raw-socket client."""
import os
import socket
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "..", "support"))
from companion_host import SharedHostTestCase, parse_response, raw_exchange  # noqa: E402
import test_outcome  # noqa: E402

CODE = "12345678"
BUFFER_LIMIT = 25 * 1048576
OK = (200, b'{"status":"ok"}')
NO_TEXT = (400, b'{"error":"Missing or empty \'text\' field"}')


def note_request(text_json, content_length=None, extra_headers=b""):
    body = text_json.encode("utf-8")
    length = b"Content-Length: %d\r\n" % len(body) if content_length is None else content_length
    return (b"POST /note HTTP/1.1\r\nX-Pair-Code: " + CODE.encode() + b"\r\n" + length + extra_headers + b"\r\n",
            body)


def status_and_body(raw):
    status, _, _, body = parse_response(raw)
    return status, body


class FramingTest(SharedHostTestCase):
    HOST_OPTIONS = {"code": CODE}

    def exchange(self, *chunks, **options):
        return raw_exchange(self.port, chunks, **options)

    def test_request_in_single_bytes_is_processed_once_complete(self):
        header, body = note_request('{"text":"one byte at a time"}')
        data = header + body
        with socket.create_connection(("127.0.0.1", self.port)) as sock:
            sock.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
            for index in range(len(data)):
                sock.sendall(data[index:index + 1])
                if index % 16 == 0:
                    time.sleep(0.002)
            received = b""
            while chunk := sock.recv(4096):
                received += chunk
        self.assertEqual(status_and_body(received), OK)
        self.host.wait_event("note", text="one byte at a time")
        self.assertEqual(self.host.take_events("note"), [])

    def test_content_length_forms(self):
        body = b'{"text":"counted"}'
        n = len(body)
        cases = [
            (b"content-LENGTH: %d\r\n" % n, OK),
            (b"Content-Length:  %d \t\r\n" % n, OK),
            (b"Content-Length: +%d\r\n" % n, OK),
            (b"Content-Length: %d\r\nContent-Length: 3\r\n" % n, OK),   # the first line counts
            (b"Content-Length: %dabc\r\n" % n, NO_TEXT),                 # not a number: 0
            (b"Content-Length: \r\n", NO_TEXT),                          # empty: 0
            (b"Content-Length: -5\r\n", NO_TEXT),                        # negative: 0
            (b"Content-Length: 99999999999999999999\r\n", NO_TEXT),      # does not fit 64 bits: 0
            (b"", NO_TEXT),                                              # none: 0
        ]
        for length_line, expected in cases:
            with self.subTest(length_line=length_line):
                header = b"POST /note HTTP/1.1\r\nX-Pair-Code: " + CODE.encode() + b"\r\n" + length_line + b"\r\n"
                self.assertEqual(status_and_body(self.exchange(header + body)), expected)
        for _ in range(4):
            self.host.wait_event("note", text="counted")
        self.assertEqual(self.host.take_events("note"), [])

    def test_bytes_beyond_the_announced_length_are_ignored(self):
        header, body = note_request('{"text":"first"}')
        second_header, second_body = note_request('{"text":"second"}')
        raw = self.exchange(header + body + second_header + second_body)
        self.assertEqual(status_and_body(raw), OK)
        ping_then_discover = (b"GET /ping HTTP/1.1\r\nX-Pair-Code: 12345678\r\n\r\n"
                              b"GET /discover HTTP/1.1\r\n\r\n")
        self.assertEqual(status_and_body(self.exchange(ping_then_discover)), OK)
        self.host.wait_event("note", text="first")
        self.assertEqual(self.host.take_events("note"), [])
        self.assertEqual(self.host.take_events("pending"), [])

    def test_end_of_stream_before_header_end_gets_no_response(self):
        for partial in [b"GET /ping HTTP/1.1\r\nX-Pair-Code: 12345678\r\n", b"", b"GET"]:
            with self.subTest(partial=partial):
                self.assertEqual(self.exchange(partial, shut_write=True), b"")

    def test_header_not_utf8_gets_no_response(self):
        header = b"GET /ping HTTP/1.1\r\nX-Pair-Code: 12345678\r\nX-Name: caf\xe9\r\n\r\n"
        self.assertEqual(self.exchange(header, shut_write=True), b"")

    def test_end_of_stream_before_body_end_processes_what_arrived(self):
        header, body = note_request('{"text":"short"}', content_length=b"Content-Length: 500\r\n")
        self.assertEqual(status_and_body(self.exchange(header, body, shut_write=True, pause=0.05)), OK)
        self.host.wait_event("note", text="short")

    def test_request_line(self):
        cases = [
            (b"HELLO\r\n\r\n", (400, b'{"error":"Malformed request"}')),
            (b"\r\n\r\n", (400, b'{"error":"Malformed request"}')),
            (b"GET   /ping   HTTP/1.1\r\nX-Pair-Code: 12345678\r\n\r\n", OK),
            (b"GET /ping\r\nX-Pair-Code: 12345678\r\n\r\n", OK),
        ]
        for request, expected in cases:
            with self.subTest(request=request):
                self.assertEqual(status_and_body(self.exchange(request)), expected)

    def test_response_framing(self):
        raw = self.exchange(b"GET /nowhere HTTP/1.0\r\n\r\n")
        head = raw.partition(b"\r\n\r\n")[0]
        body = b'{"error":"Not found"}'
        self.assertEqual(raw, head + b"\r\n\r\n" + body)
        self.assertEqual(head.split(b"\r\n"), [b"HTTP/1.1 404 Not Found", b"Content-Type: application/json",
                                               b"Content-Length: %d" % len(body), b"Connection: close"])

    def test_buffer_limit_drops_the_connection_without_response(self):
        header = (b"POST /photo/data HTTP/1.1\r\nX-Pair-Code: 12345678\r\nX-Filename: a.png\r\n"
                  b"Content-Length: 40000000\r\n\r\n")
        received = b""
        with socket.create_connection(("127.0.0.1", self.port)) as sock:
            try:
                sock.sendall(header)
                chunk = b"\x00" * 1048576
                for _ in range(30):
                    sock.sendall(chunk)
            except (BrokenPipeError, ConnectionResetError):
                pass
            try:
                while data := sock.recv(4096):
                    received += data
            except ConnectionResetError:
                pass
        self.assertEqual(received, b"")
        self.host.wait_stderr("[CompanionServer] Request too large (")
        line = next(l for l in self.host.stderr_lines() if "Request too large" in l)
        count = int(line.split("(")[1].split()[0])
        self.assertGreaterEqual(count, BUFFER_LIMIT)
        self.assertLess(count, BUFFER_LIMIT + 1048576)


if __name__ == "__main__":
    test_outcome.main()
