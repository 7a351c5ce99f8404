"""rikomin-web against hostile clients over raw sockets: requests that try
to make it read for ever, keep memory, answer twice, or answer one request
for another; clients that hang up before their answer; one client crowding
out the others with connections.

Each class starts its own server (a real process) and stops it by its pid.
Clients of another address bind their socket to 127.0.0.2 before they
connect (all of 127.0.0.0/8 is loopback).
"""

import collections
import concurrent.futures
import re
import select
import socket
import struct
import threading
import time
import unittest

from rikomin_web import WebServer, ServedTestCase
from wire import (connect, exchange, get, logged, parse_answers, peak_memory_mb, raise_open_files, read_until_closed,
                  wait_for_logged)

KIB = 1024
# A request that ends the connection, to end a row's stream of answers.
LAST = b"GET /kinds.json HTTP/1.1\r\nHost: school.test\r\nConnection: close\r\n\r\n"


def chunked(body, size=4 * KIB):
    """`body` in chunks of `size` bytes, with the last (empty) chunk."""
    out = b""
    for start in range(0, len(body), size):
        part = body[start:start + size]
        out += b"%x\r\n" % len(part) + part + b"\r\n"
    return out + b"0\r\n\r\n"


# A request hidden in a body: answered, it would be an answer too many.
SMUGGLED = b"GET /no-such-page HTTP/1.1\r\nHost: school.test\r\n\r\n"
RANGES = "bytes=" + ",".join(["0-"] * 1500)


def row(name, send, answers, log, closes=True, flood=None, check=None, refused_unread=False):
    """One hostile case: what is sent (one item per connection, one after
    the other), the statuses answered in order (on the last connection; a
    tuple: any of these), what the server logs for them ((method, path,
    status); path None: any), whether the server closes the last
    connection, `flood`: bytes sent on and on after `send` until the server
    answers or closes, `check`: more to assert on the answers.
    `refused_unread`: the server refuses before reading all that was sent,
    and closing with bytes unread resets the connection, which may take the
    answer with it; the log line tells then."""
    return dict(name=name, send=send, answers=answers, log=log, closes=closes, flood=flood, check=check,
                refused_unread=refused_unread or flood is not None)


def flood(port, head, filler, seconds=5, most=256 * KIB * KIB):
    """Sends `head`, then `filler` again and again, reading meanwhile, until
    the server answers in full or closes: (answers, seconds until it did,
    None if it read on for `seconds` or took `most` bytes)."""
    with connect(port) as s:
        s.setblocking(False)
        started = time.monotonic()
        pending = head
        received = b""
        stopped = None
        total = 0
        while stopped is None and time.monotonic() - started < seconds and total < most:
            readable, writable, _ = select.select([s], [s], [], 0.2)
            if readable:
                try:
                    chunk = s.recv(65536)
                except OSError:
                    chunk = b""
                received += chunk
                answers, _ = parse_answers(received)
                if not chunk or answers:
                    stopped = time.monotonic() - started
            elif writable:
                try:
                    sent = s.send(pending)
                    total += sent
                    pending = pending[sent:] or filler
                except BlockingIOError:
                    pass
                except OSError:
                    stopped = time.monotonic() - started
        s.setblocking(True)
        more, _ = read_until_closed(s, time.monotonic() + 1)
    return parse_answers(received + more)[0], stopped


def plain_length(port, path):
    return len(get(port, path).body)


class HostileRequests(ServedTestCase):

    def test_the_table_of_hostile_requests(self):
        port = self.server.port
        before = len(self.server.lines())
        icon_length = plain_length(port, "/static/icon-512.png")
        self.assertGreater(icon_length, 1000)
        # Its line is logged once the answer is known delivered: wait for it,
        # so that it is not taken for a line of the first row.
        wait_for_logged(self.server, before, 1)
        form = b"Content-Type: application/x-www-form-urlencoded\r\n"
        cases = [
            # Bare LF line ends after the first header, then headers without
            # end: a head past 8 KiB (431), or a malformed line end (400),
            # refused either way without reading on.
            row("bare-LF header flood", [b"GET / HTTP/1.1\r\nHost: x\r\n\n"], [(431, 400)],
                [("GET", "/", (431, 400))], flood=b"X-Flood: " + b"a" * 100 + b"\n"),
            row("chunked POST past 16 KiB", [b"POST /print HTTP/1.1\r\nHost: x\r\n" + form +
                                             b"Transfer-Encoding: chunked\r\n\r\n"], [413], [("POST", "/print", 413)],
                flood=b"1000\r\n" + b"a" * 4096 + b"\r\n"),
            row("POST without a length, body past 16 KiB", [b"POST /print HTTP/1.1\r\nHost: x\r\n" + form + b"\r\n"],
                [411], [("POST", "/print", 411)], flood=b"a" * 4096),
            row("chunked GET body past 16 KiB",
                [b"GET /healthz HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: chunked\r\n\r\n"],
                [413], [("GET", "/healthz", 413)], flood=b"1000\r\n" + b"a" * 4096 + b"\r\n"),
            row("many ranges: the whole body once",
                [f"GET /static/icon-512.png HTTP/1.1\r\nHost: x\r\nRange: {RANGES}\r\n"
                 "Connection: close\r\n\r\n".encode()],
                [200], [("GET", "/static/icon-512.png", 200)],
                check=lambda a: (self.assertEqual(len(a[0].body), icon_length),
                                 self.assertEqual(a[0].headers.get("accept-ranges"), "none"))),
            row("a GET's body (Content-Length) is not a request",
                [b"GET /healthz HTTP/1.1\r\nHost: x\r\nContent-Length: %d\r\n\r\n" % len(SMUGGLED) + SMUGGLED + LAST],
                [200, 200], [("GET", "/healthz", 200), ("GET", "/kinds.json", 200)],
                check=lambda a: self.assertEqual(a[0].body.strip(), b"ok")),
            row("a GET's body (chunked) is not a request",
                [b"GET /healthz HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: chunked\r\n\r\n" + chunked(SMUGGLED) + LAST],
                [200, 200], [("GET", "/healthz", 200), ("GET", "/kinds.json", 200)]),
            row("two different Content-Length",
                [b"POST /print HTTP/1.1\r\nHost: x\r\n" + form + b"Content-Length: 5\r\nContent-Length: 6\r\n\r\n"
                 b"a=1&b" + SMUGGLED], [400], [("POST", "/print", 400)], refused_unread=True),
            row("Transfer-Encoding: xchunked with Content-Length",
                [b"POST /print HTTP/1.1\r\nHost: x\r\n" + form +
                 b"Transfer-Encoding: xchunked\r\nContent-Length: 5\r\n\r\n"
                 + chunked(b"a=1&b") + SMUGGLED], [400], [("POST", "/print", 400)], refused_unread=True),
            row("chunked with Content-Length",
                [b"GET /healthz HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: chunked\r\nContent-Length: 5\r\n\r\n"
                 + chunked(b"abcde") + SMUGGLED], [400], [("GET", "/healthz", 400)], refused_unread=True),
            row("two pipelined GETs, answered in order",
                [b"GET /healthz HTTP/1.1\r\nHost: x\r\n\r\n" + LAST], [200, 200],
                [("GET", "/healthz", 200), ("GET", "/kinds.json", 200)],
                check=lambda a: (self.assertEqual(a[0].body.strip(), b"ok"),
                                 self.assertTrue(a[1].body.startswith(b"[")))),
            row("TRACE", [b"TRACE / HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n"], [405], [("TRACE", "/", 405)],
                check=lambda a: self.assertIn("GET", a[0].headers.get("allow", ""))),
            row("CONNECT", [b"CONNECT school.test:443 HTTP/1.1\r\nHost: school.test:443\r\nConnection: close\r\n\r\n"],
                [405], [("CONNECT", None, 405)], check=lambda a: self.assertIn("GET", a[0].headers.get("allow", ""))),
            row("absolute-form target",
                [b"GET http://school.test/healthz HTTP/1.1\r\nHost: school.test\r\nConnection: close\r\n\r\n"], [200],
                [("GET", "/healthz", 200)], check=lambda a: self.assertEqual(a[0].body.strip(), b"ok")),
            row("a 414, then a request of its own",
                [b"GET /sheets.json?kind=" + b"a" * 9000 + b" HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n",
                 b"GET /healthz HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n"], [200],
                [("GET", None, 414), ("GET", "/healthz", 200)]),
        ]
        for case in cases:
            with self.subTest(case["name"]):
                since = len(self.server.lines())
                for data in case["send"][:-1]:
                    exchange(port, data)
                if case["flood"] is None:
                    answers, closed = exchange(port, case["send"][-1])
                else:
                    answers, stopped = flood(port, case["send"][-1], case["flood"])
                    # Told at once, or at least no longer read: the kernel's
                    # buffers take a few megabytes, then sending stops.
                    self.assertIsNotNone(stopped, "the server read on for 5 s without an answer")
                    self.assertLess(stopped, 3)
                    closed = True
                if case["refused_unread"] and closed and not answers:
                    answers = [None]  # lost to the reset; the log tells
                self.assertEqual(len(answers), len(case["answers"]), answers)
                for answer, wanted in zip(answers, case["answers"]):
                    if answer is not None:
                        self.assertIn(answer.status, wanted if isinstance(wanted, tuple) else (wanted,))
                self.assertEqual(closed, case["closes"], "the connection was not closed after its answers")
                if case["check"]:
                    case["check"](answers)
                lines = wait_for_logged(self.server, since, len(case["log"]))
                self.assertEqual(len(lines), len(case["log"]), lines)
                for (method, path, status, _), (want_method, want_path, want_status) in zip(lines, case["log"]):
                    self.assertEqual(method, want_method, lines)
                    self.assertIn(status, want_status if isinstance(want_status, tuple) else (want_status,), lines)
                    if want_path is not None:
                        self.assertEqual(path, want_path, lines)
        # Every answer, the refusals too, is counted by its status as logged.
        lines = logged(self.server.lines())
        text = get(port, "/metrics").body.decode()
        counted = {int(s): int(n)
                   for s, n in re.findall(r'^rikomin_requests_total\{status="(\d+)"\} (\d+)$', text, re.M)}
        self.assertEqual(counted, dict(collections.Counter(line[2] for line in lines)))
        # Nothing sent above was kept: a floods' bodies and heads were dropped.
        self.assertLess(peak_memory_mb(self.server.process.pid), 200)

    def test_forwarded_headers_from_a_peer_not_trusted_are_ignored(self):
        # No --trusted-proxy: a client on loopback naming another host and
        # scheme does not get them into the links.
        status, headers, page = self.server.get("/?kind=67x3&seed=3", {
            "X-Forwarded-Host": "evil.example", "X-Forwarded-Proto": "https", "X-Forwarded-Prefix": "/x/"})
        self.assertEqual(status, 200)
        share = re.search(r'id="share-link" href="([^"]+)"', page.decode()).group(1)
        self.assertTrue(share.startswith(self.server.url("/?")), share)
        self.assertNotIn(b"evil.example", page)

    def test_answers_with_qr_codes_are_not_shared_between_hosts(self):
        # The QR codes carry the address the page was reached at: a cache in
        # front must not give one host's sheets to another, and no Host or
        # prefix breaks them.
        path = "/sheets.pdf?kind=67x3&sheets=1&seed=3&qr=1"
        for host, prefix in (("a b", "/"), ("x" * 300, "/"), ("school.test", "/../\\evil"), ("[::1", "//x"),
                             ("school.test:99999", "%00")):
            with self.subTest(host=host[:20], prefix=prefix):
                answers, _ = exchange(self.server.port, (
                    f"GET {path} HTTP/1.1\r\nHost: {host}\r\nX-Forwarded-Prefix: {prefix}\r\n"
                    "Connection: close\r\n\r\n").encode())
                self.assertTrue(answers)
                self.assertLess(answers[0].status, 500)
        status, headers, body = self.server.get(path)
        self.assertEqual(status, 200)
        cache = headers.get("Cache-Control", "")
        self.assertTrue("private" in cache or "no-store" in cache, cache)
        self.assertIn("host", headers.get("Vary", "").lower())


def fetch_behaving(port, path, behaviour):
    """One client: sends a GET for `path`, then
    "reads": reads the answer to its end (it asked for Connection: close);
    "half-closes": half-closes (SHUT_WR) and reads the answer to its end;
    "closes": closes at once, reading nothing;
    "resets": reads a little, then resets the connection (SO_LINGER 0).
    Returns the Answer it received whole, else None."""
    # Long enough for a hundred sheets drawn behind a dozen others in the
    # sanitizer build on a busy machine.
    s = connect(port, timeout=90)
    try:
        close = "Connection: close\r\n" if behaviour == "reads" else ""
        s.sendall(f"GET {path} HTTP/1.1\r\nHost: school.test\r\n{close}\r\n".encode())
        if behaviour in ("reads", "half-closes"):
            if behaviour == "half-closes":
                s.shutdown(socket.SHUT_WR)
            data, _ = read_until_closed(s, time.monotonic() + 90)
            answers, _ = parse_answers(data)
            if answers and int(answers[0].headers.get("content-length", -1)) == len(answers[0].body):
                return answers[0]
            return None
        if behaviour == "resets":
            s.recv(1024)
            s.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, struct.pack("ii", 1, 0))
        return None
    finally:
        s.close()


class HalfClosedClients(ServedTestCase):

    def test_half_closed_clients_get_their_whole_answer(self):
        port = self.server.port
        path = "/sheets.pdf?kind=67x3&sheets=5&seed=7"
        with concurrent.futures.ThreadPoolExecutor(16) as pool:
            answers = list(pool.map(lambda _: fetch_behaving(port, path, "half-closes"), range(48)))
        self.assertTrue(all(a is not None and a.status == 200 for a in answers),
                        [a and a.status for a in answers])
        self.assertTrue(all(a.body.startswith(b"%PDF-") and a.body.rstrip().endswith(b"%%EOF") for a in answers))

    def test_an_answer_logged_200_was_received(self):
        # A large answer (some 280 KB, more than the kernel takes in at once
        # for a peer that is gone), so the server finds out the client has
        # left while it writes.
        port = self.server.port
        path = "/sheets.pdf?kind=sssx&problems=40&sheets=100&seed=9"
        # A hundred sheets take some 7 s to draw in the sanitizer build: six
        # clients, two drawn at a time, end well within the clients' patience.
        behaviours = ["reads", "closes", "resets"] * 2
        since = len(self.server.lines())
        with concurrent.futures.ThreadPoolExecutor(8) as pool:
            received = list(pool.map(lambda b: fetch_behaving(port, path, b), behaviours))
        whole = sum(1 for a in received if a is not None and a.status == 200)
        self.assertEqual(whole, behaviours.count("reads"))
        lines = [line for line in wait_for_logged(self.server, since, len(behaviours), timeout=60)
                 if line[1] == "/sheets.pdf"]
        self.assertLessEqual(len(lines), len(behaviours), lines)
        delivered = [line for line in lines if line[2] == 200 and not line[3].endswith(" unsent")]
        # Every 200 logged as sent was received whole by a client, and every
        # client that read to the end has its line.
        self.assertEqual(len(delivered), whole, lines)
        # The clients that read part of the answer and reset were answered:
        # their lines are there, marked.
        unsent = [line for line in lines if line[3].endswith(" unsent")]
        self.assertGreaterEqual(len(unsent), behaviours.count("resets"), lines)
        self.assertIsNone(self.server.process.poll())


class OneClientCannotCrowdOut(unittest.TestCase):
    """Connections from one address do not keep another address waiting:
    every request of the other gets 200 within a second."""

    def setUp(self):
        raise_open_files()
        self.server = WebServer()
        self.addCleanup(self.server.stop)

    def others_get(self, stop, timeout=1):
        """What another client (127.0.0.2) gets, again and again until
        `stop` is set: [(status, seconds)]."""
        results = []
        while not stop.is_set():
            started = time.monotonic()
            try:
                status = get(self.server.port, "/healthz", source="127.0.0.2", timeout=timeout + 1).status
            except OSError:
                status = 0
            results.append((status, time.monotonic() - started))
            time.sleep(0.25)
        return results

    def test_128_idle_sockets_reopened_as_they_close(self):
        done = threading.Event()
        idle = set()

        def hold():
            # 128 connections that send nothing, each opened again as soon
            # as the server closes it (refused, or idle too long).
            while len(idle) < 128:
                idle.add(connect(self.server.port, "127.0.0.1"))
            while not done.is_set():
                readable, _, _ = select.select(list(idle), [], [], 0.1)
                for s in readable:
                    idle.discard(s)
                    s.close()
                    try:
                        idle.add(connect(self.server.port, "127.0.0.1"))
                    except OSError:
                        pass

        holder = threading.Thread(target=hold)
        holder.start()
        try:
            while len(idle) < 128 and holder.is_alive():
                time.sleep(0.05)
            # Past the idle connections' 10 s, so their reopening is seen too.
            timer = threading.Timer(12, done.set)
            timer.start()
            results = self.others_get(done)
        finally:
            done.set()
            holder.join()
            for s in idle:
                s.close()
        self.assertGreater(len(results), 10)
        self.assertEqual([r for r in results if r[0] != 200 or r[1] > 1], [], results)

    def test_2000_connects_from_one_address(self):
        done = threading.Event()
        opened = []

        def connect_many():
            for _ in range(2000):
                try:
                    opened.append(connect(self.server.port, "127.0.0.1", timeout=5))
                except OSError:
                    pass
            done.set()

        flood_thread = threading.Thread(target=connect_many)
        flood_thread.start()
        try:
            results = self.others_get(done)
        finally:
            done.set()
            flood_thread.join()
            for s in opened:
                s.close()
        self.assertTrue(results)
        self.assertEqual([r for r in results if r[0] != 200 or r[1] > 1], [], results)
        # Beyond its share, the one address was refused: 503, logged and counted.
        refused = [line for line in logged(self.server.lines()) if line[2] == 503]
        self.assertTrue(refused)
        self.assertTrue(all(line[3].endswith("refused=connections") or " refused=connections " in line[3]
                            for line in refused), refused[:3])


if __name__ == "__main__":
    unittest.main()
