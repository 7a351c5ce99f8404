"""rikomin-web over loopback: the same sheets as rikomin-sheets, share links,
caching, every kind of bad request, slow and greedy clients, a graceful stop.

Each class starts its own server (a real process) and stops it by its pid.
"""

import collections
import concurrent.futures
import json
import os
import random
import re
import signal
import socket
import subprocess
import tempfile
import threading
import time
import unittest
import urllib.parse

from rikomin_web import SHEETS, WebServer, ServedTestCase


def raw(port, data, timeout=15, source="127.0.0.1"):
    """Sends raw bytes from a loopback address and returns the status of the
    answer (0: none)."""
    with socket.create_connection(("127.0.0.1", port), timeout=timeout, source_address=(source, 0)) as s:
        try:
            s.sendall(data)
        except OSError:
            pass
        answer = b""
        try:
            while b"\r\n" not in answer:
                chunk = s.recv(4096)
                if not chunk:
                    break
                answer += chunk
        except OSError:
            pass
    found = re.match(rb"HTTP/1\.[01] (\d{3})", answer)
    return int(found.group(1)) if found else 0


def counted_by_status(server):
    """rikomin_requests_total of the server's /metrics, by status."""
    text = server.get("/metrics")[2].decode()
    return {int(status): int(n) for status, n in re.findall(r'^rikomin_requests_total\{status="(\d+)"\} (\d+)$', text, re.M)}


def logged_by_status(server):
    """The answers the server logged, by status."""
    statuses = re.findall(r"^rikomin-web: .*? (\d{3}) \d+\.\dms sheets=", "".join(server.lines()), re.M)
    return collections.Counter(int(status) for status in statuses)


def sheets_data(*args):
    """rikomin-sheets --format json with these arguments, parsed."""
    out = subprocess.run([SHEETS, *args, "--format", "json"], check=True, capture_output=True,
                         env={**os.environ, "QT_QPA_PLATFORM": "offscreen"})
    return json.loads(out.stdout)


def qr_codes(png):
    """The text of every QR code zbarimg (zbar-tools) finds in a picture."""
    found = subprocess.run(["zbarimg", "--quiet", "--raw", png], capture_output=True, text=True)
    # 4: no code found; anything else but 0 is zbarimg failing.
    if found.returncode not in (0, 4):
        raise AssertionError(f"zbarimg failed ({found.returncode}): {found.stderr}")
    return found.stdout.split()


class SameSheetsAndLinks(ServedTestCase):

    def test_data_equals_rikomin_sheets_for_the_same_seed_and_settings(self):
        cases = [
            ("kind=67x3&sheets=3&seed=11", ["--kind", "67x3", "--sheets", "3", "--seed", "11"]),
            ("kind=sssx&problems=40&sheets=2&seed=18446744073709551615",
             ["--kind", "sssx", "--problems", "40", "--sheets", "2", "--seed", "18446744073709551615"]),
            ("kind=34x3&problems=30&seed=0", ["--kind", "34x3", "--problems", "30", "--seed", "0"]),
        ]
        for query, args in cases:
            with self.subTest(query=query):
                status, headers, body = self.server.get("/sheets.json?" + query)
                self.assertEqual(status, 200)
                self.assertEqual(json.loads(body), sheets_data(*args))
                status, headers, body = self.server.get("/sheets.csv?" + query)
                self.assertEqual(status, 200)
                self.assertTrue(body.startswith(b"sheet,position,"), body[:40])

    def test_the_pdf_has_one_page_per_sheet_and_copy_on_the_paper_asked_for(self):
        for query, pages, size in [
            ("kind=67x3&sheets=3&seed=2", 3, "595 x 842"),
            ("kind=33x2&sheets=2&teacher=after&paper=B5&seed=2", 4, "516 x 729"),
            ("kind=ssx&sheets=1&teacher=1&paper=Letter&answers=1&seed=2", 2, "612 x 792"),
        ]:
            with self.subTest(query=query):
                status, headers, body = self.server.get("/sheets.pdf?" + query)
                self.assertEqual(status, 200)
                with tempfile.NamedTemporaryFile(suffix=".pdf") as f:
                    f.write(body)
                    f.flush()
                    info = subprocess.run(["pdfinfo", f.name], check=True, capture_output=True, text=True).stdout
                self.assertIn(f"Pages:           {pages}\n", info)
                self.assertIn(f"Page size:       {size} pts", info)

    def test_the_share_link_reproduces_the_sheets(self):
        status, headers, page = self.server.get("/?kind=366x2&sheets=2&problems=20&answers=1")
        self.assertEqual(status, 200)
        page = page.decode()
        seed = re.search(r'<output id="seed-shown">(\d+)</output>', page).group(1)
        share = re.search(r'id="share-link" href="([^"]+)"', page).group(1).replace("&amp;", "&")
        download = re.search(r'id="download" href="([^"]+)"', page).group(1).replace("&amp;", "&")
        self.assertTrue(share.startswith(self.server.url("/?")), share)
        self.assertIn("seed=" + seed, share)

        # The link opened elsewhere: the same settings, the same seed, the same sheets.
        link = urllib.parse.urlsplit(share)
        status, headers, again = self.server.get(link.path + "?" + link.query)
        self.assertEqual(status, 200)
        self.assertIn(f'<output id="seed-shown">{seed}</output>', again.decode())
        query = urllib.parse.urlsplit(download).query
        self.assertEqual(self.server.get("/sheets.json?" + query)[2], self.server.get("/sheets.json?" + link.query)[2])
        self.assertEqual(json.loads(self.server.get("/sheets.json?" + link.query)[2]),
                         sheets_data("--kind", "366x2", "--sheets", "2", "--problems", "20", "--seed", seed))

        # Its QR code is an SVG the browser shows as a picture.
        status, headers, svg = self.server.get("/qr.svg?" + query)
        self.assertEqual(status, 200)
        self.assertEqual(headers["Content-Type"], "image/svg+xml")
        self.assertTrue(svg.startswith(b"<svg "))

    def test_the_qr_code_on_every_page_opens_that_sheets_check_page(self):
        query = "kind=342x3&problems=40&sheets=3&answers=1&teacher=after&seed=5"
        status, headers, pdf = self.server.get("/sheets.pdf?" + query + "&qr=1")
        self.assertEqual(status, 200)
        data = json.loads(self.server.get("/sheets.json?" + query)[2])
        with tempfile.TemporaryDirectory() as work:
            with open(os.path.join(work, "qr.pdf"), "wb") as f:
                f.write(pdf)
            subprocess.run(["pdftoppm", "-r", "100", "-png", f.name, os.path.join(work, "page")], check=True)
            pages = sorted(name for name in os.listdir(work) if name.endswith(".png"))
            self.assertEqual(len(pages), 6)
            for number, name in enumerate(pages, start=1):
                sheet = (number - 1) % 3 + 1  # the three sheets, then their copies
                with self.subTest(page=number):
                    link = qr_codes(os.path.join(work, name))
                    self.assertEqual(link, [self.server.url(
                        f"/practice?kind=342x3&problems=40&sheets=3&seed=5&sheet={sheet}&check=1")])
                    # Opened as a tablet opens it: that sheet's problems, in order.
                    target = urllib.parse.urlsplit(link[0])
                    status, headers, page = self.server.get(target.path + "?" + target.query)
                    self.assertEqual(status, 200)
                    shown = [(int(m), int(n)) for m, n in re.findall(
                        r'data-multiplicand="(\d+)" data-multiplier="(\d+)"', page.decode())]
                    expected = [(r["multiplicand"], r["multiplier"]) for r in data["problems"]
                                if r["sheet"] == sheet]
                    self.assertEqual(shown, expected)

            # The preview of a teacher's copy carries its sheet's code; without
            # qr=1 the same page has none.
            for extra, expected in [("&qr=1", [self.server.url(
                    "/practice?kind=342x3&problems=40&sheets=3&seed=5&sheet=2&check=1")]), ("", [])]:
                status, headers, png = self.server.get(f"/page.png?{query}{extra}&sheet=5&width=1000")
                self.assertEqual(status, 200)
                with open(os.path.join(work, "preview.png"), "wb") as f:
                    f.write(png)
                self.assertEqual(qr_codes(f.name), expected, extra)

    def test_if_none_match_gives_304_and_no_seed_gets_a_fresh_one(self):
        path = "/sheets.pdf?kind=63x2&sheets=2&seed=5"
        status, headers, body = self.server.get(path)
        etag = headers["ETag"]
        self.assertTrue(etag)
        status, headers, body = self.server.get(path, {"If-None-Match": etag})
        self.assertEqual((status, body), (304, b""))
        status, headers, png = self.server.get("/page.png?kind=63x2&sheets=2&seed=5&sheet=2&width=300")
        self.assertEqual(self.server.get("/page.png?kind=63x2&sheets=2&seed=5&sheet=2&width=300",
                                         {"If-None-Match": headers["ETag"]})[0], 304)

        seeds = set()
        for _ in range(3):
            status, headers, body = self.server.get("/sheets.json?kind=63x2")
            self.assertEqual(headers["Cache-Control"], "no-store")
            seeds.add(headers["X-Rikomin-Seed"])
            self.assertEqual(json.loads(body)["seed"], headers["X-Rikomin-Seed"])
        self.assertEqual(len(seeds), 3)

    def test_every_request_is_one_log_line_and_counted(self):
        self.server.get("/sheets.pdf?kind=67x3&sheets=4&seed=1")
        self.server.get("/no-such-page")
        time.sleep(0.2)
        lines = self.server.lines()
        self.assertTrue(any(re.fullmatch(r"rikomin-web: GET /sheets\.pdf 200 \d+\.\dms sheets=4\n", line)
                            for line in lines), lines[-5:])
        self.assertTrue(any(line.startswith("rikomin-web: GET /no-such-page 404 ") for line in lines))
        status, headers, metrics = self.server.get("/metrics")
        metrics = metrics.decode()
        self.assertRegex(metrics, r'rikomin_requests_total\{status="404"\} [1-9]')
        self.assertRegex(metrics, r"rikomin_sheets_rendered_total [1-9]")
        self.assertRegex(metrics, r"rikomin_request_duration_seconds_count [1-9]")


class BadRequests(ServedTestCase):
    """Every refusal has its own status and a short Japanese message; the
    server goes on serving, and nothing is ever answered 500."""

    server_args = ("--max-sheets", "20")

    def test_the_table_of_refusals(self):
        long_value = "a" * 9000
        cases = [
            ("GET /sheets.json?kind=67x3&kind=33x2 HTTP/1.1", 400),
            ("GET /sheets.json?kind=67x3&sheets=21 HTTP/1.1", 400),
            ("GET /sheets.json?kind=67x3&seed=abc HTTP/1.1", 400),
            ("GET /sheets.json?kind=67x3&bogus=1 HTTP/1.1", 400),
            ("GET /sheets.json?kind=%E3%81 HTTP/1.1", 400),
            ("GET /sheets.pdf?kind=67x3&seed=%00 HTTP/1.1", 400),
            ("GET /page.png?kind=67x3&width=5000 HTTP/1.1", 400),
            ("GET /etc/passwd HTTP/1.1", 404),
            ("GET /static/../../etc/passwd HTTP/1.1", 404),
            ("DELETE /sheets.pdf HTTP/1.1", 405),
            ("PUT / HTTP/1.1", 405),
            ("GET /sheets.json?kind=" + long_value + " HTTP/1.1", 414),
            ("GET / HTTP/1.1\r\nX-Long: " + long_value, 431),
            ("GET / HTTP/1.1\r\n" + "".join(f"X-{i}: {'b' * 90}\r\n" for i in range(120)).rstrip(), 431),
            ("POST /print HTTP/1.1\r\nContent-Type: application/x-www-form-urlencoded\r\nContent-Length: 100000", 413),
            ("BREW /sheets.pdf HTTP/1.1", 405),
            ("TRACE / HTTP/1.1", 405),
            ("CONNECT localhost:443 HTTP/1.1", 405),
            ("GET nonsense", 400),
        ]
        # A server of its own: these requests are all it answers.
        server = WebServer("--max-sheets", "20")
        self.addCleanup(server.stop)
        for head, status in cases:
            with self.subTest(request=head[:60], status=status):
                length = "" if "Content-Length" in head else "\r\nContent-Length: 0"
                request = (head + "\r\nHost: localhost\r\nConnection: close" + length + "\r\n\r\n").encode()
                self.assertEqual(raw(server.port, request), status)
        # Each refusal, also those answered before the routes see the request
        # (414, 431, 413, the library's 400), is one log line and counted by
        # its status (the line comes just after the answer: a moment's wait).
        expected = collections.Counter(status for _, status in cases)
        deadline = time.monotonic() + 5
        while True:
            logged = logged_by_status(server)
            if logged == expected or time.monotonic() > deadline:
                break
            time.sleep(0.1)
        self.assertEqual(logged, expected, server.lines()[-len(cases) - 3:])
        # (/metrics counts a request once it is answered: not itself.)
        self.assertEqual(collections.Counter(counted_by_status(server)), expected)
        # The API answers in JSON, naming the parameter at fault.
        status, headers, body = server.get("/sheets.json?kind=67x3&sheets=21")
        self.assertEqual(status, 400)
        error = json.loads(body)
        self.assertEqual(error["parameter"], "sheets")
        self.assertIn("20", error["error"])
        self.assertEqual(server.get("/healthz")[0], 200)

    def test_a_slow_client_is_dropped_within_ten_seconds_while_others_are_served(self):
        slow = socket.create_connection(("127.0.0.1", self.server.port))
        slow.settimeout(0.5)
        started = time.monotonic()
        served = []
        dropped_after = None
        answer = b""
        request = b"GET /sheets.pdf?kind=67x3 HTTP/1.1\r\nHost: x\r\n" + b"X-Slow: " + b"a" * 100
        for byte in request:
            try:
                slow.send(bytes([byte]))
            except OSError:
                dropped_after = time.monotonic() - started
                break
            # Meanwhile another client is served as usual.
            if len(served) < 3:
                served.append(self.server.get("/sheets.pdf?kind=67x3&seed=1", timeout=5)[0])
            try:
                # Told 408, or closed without a word: either way dropped.
                answer = slow.recv(64)
                if answer == b"" or answer.startswith(b"HTTP/"):
                    dropped_after = time.monotonic() - started
                    break
            except socket.timeout:
                pass
            except OSError:
                dropped_after = time.monotonic() - started
                break
            time.sleep(0.5)
            if time.monotonic() - started > 20:
                break
        slow.close()
        self.assertEqual(served, [200, 200, 200])
        self.assertIsNotNone(dropped_after, "the slow client was never dropped")
        self.assertLess(dropped_after, 11.5)
        if answer:
            self.assertTrue(answer.startswith(b"HTTP/1.1 408 "), answer)

    def test_a_bounded_fuzz_never_gets_a_server_error(self):
        rng = random.Random(20261215)
        names = ["kind", "problems", "sheets", "name", "answers", "teacher", "seed", "paper", "sheet", "width", "x",
                 "", "%", "kind%00", "ｋｉｎｄ"]
        values = ["67x3", "sssx", "***×*", "0", "1", "-1", "20", "21", "99999999999999999999999", "after", "a4",
                  "%", "%zz", "%C3%28", "%E3%81%8B", "+", "\u3042", "", "1e3", "0x10", " 1", "1600", "199"]
        paths = ["/sheets.pdf", "/sheets.json", "/sheets.csv", "/page.png", "/qr.svg", "/", "/kinds.json",
                 "/healthz", "/metrics", "/static/app.js", "/x", "//", "/%2e%2e/", "/print"]
        statuses = {}
        for i in range(2500):
            if i % 5 == 4:
                # Raw bytes, with or without a request line.
                junk = bytes(rng.randrange(256) for _ in range(rng.randrange(1, 300)))
                head = rng.choice([b"", b"GET / HTTP/1.1\r\n", b"GET /sheets.pdf?"]) + junk + b"\r\n\r\n"
                status = raw(self.server.port, head, timeout=12)
            else:
                pairs = []
                for _ in range(rng.randrange(0, 6)):
                    name = urllib.parse.quote(rng.choice(names), safe="%")
                    value = rng.choice(values)
                    pairs.append(name + "=" + (value if "%" in value else urllib.parse.quote(value)))
                # Small sheet counts keep the run short; the limits are tested above.
                query = "&".join(pairs).replace("sheets=20", "sheets=2")
                method = rng.choice(["GET", "GET", "GET", "HEAD", "POST", "OPTIONS"])
                status = raw(self.server.port,
                             f"{method} {rng.choice(paths)}?{query} HTTP/1.1\r\nHost: x\r\nConnection: close\r\n"
                             f"Content-Length: 0\r\n\r\n".encode("utf-8", "surrogatepass"))
            statuses[status] = statuses.get(status, 0) + 1
            self.assertFalse(500 <= status < 600 and status != 503, f"request {i} got {status}")
        self.assertIsNone(self.server.process.poll(), "the server ended")
        self.assertEqual(self.server.get("/healthz")[0], 200)
        self.assertGreater(statuses.get(200, 0), 100, statuses)
        self.assertGreater(statuses.get(400, 0), 100, statuses)


class Overload(unittest.TestCase):
    def test_a_burst_beyond_the_workers_gets_503_with_retry_after(self):
        # One worker and a queue of four: of 30 requests at once most wait
        # their turn or are refused, none fails otherwise.
        with WebServer("--threads", "1") as server:
            def fetch(_):
                status, headers, body = server.get("/sheets.pdf?kind=sssx&problems=40&sheets=30", timeout=60)
                return status, headers.get("Retry-After")

            with concurrent.futures.ThreadPoolExecutor(30) as pool:
                results = list(pool.map(fetch, range(30)))
            statuses = [status for status, _ in results]
            self.assertEqual(set(statuses) - {200, 503}, set(), statuses)
            self.assertIn(503, statuses)
            self.assertGreaterEqual(statuses.count(200), 5)
            self.assertTrue(all(after == "1" for status, after in results if status == 503))
            metrics = server.get("/metrics")[2].decode()
            self.assertRegex(metrics, r"rikomin_overload_refused_total [1-9]")
            # Each refusal is a log line and counted by its status (the line
            # is written just after the answer: a moment's wait for it).
            deadline = time.monotonic() + 5
            while logged_by_status(server)[503] < statuses.count(503) and time.monotonic() < deadline:
                time.sleep(0.05)
            self.assertEqual(logged_by_status(server)[503], statuses.count(503))
            self.assertEqual(counted_by_status(server).get(503), statuses.count(503))
            self.assertEqual(server.get("/healthz")[0], 200)

    def test_connections_beyond_a_cap_are_told_at_once_and_closed(self):
        # Eight per address, twelve in all; all of 127/8 is loopback, so each
        # 127.0.0.x is a client of its own.
        with WebServer("--connections-per-client", "8", "--max-connections", "12") as server:
            request = b"GET /healthz HTTP/1.1\r\nHost: x\r\n\r\n"

            def held(source):
                # A kept-alive connection, answered once: it holds its place.
                s = socket.create_connection(("127.0.0.1", server.port), source_address=(source, 0), timeout=5)
                s.sendall(request)
                self.assertTrue(s.recv(4096).startswith(b"HTTP/1.1 200 "))
                return s

            idle = [held("127.0.0.1") for _ in range(8)]
            try:
                # One more from the same address is refused at once; another
                # address is served.
                self.assertEqual(raw(server.port, request, timeout=5), 503)
                idle.append(held("127.0.0.2"))
                # Three more from a third address fill the twelve: now every
                # address is refused.
                idle += [held("127.0.0.3") for _ in range(3)]
                self.assertEqual(raw(server.port, request, timeout=5, source="127.0.0.4"), 503)
                refused = 2
                # The refusals are logged, named as such, and counted by status
                # as well as with the overload refusals.
                deadline = time.monotonic() + 5
                while logged_by_status(server)[503] < refused and time.monotonic() < deadline:
                    time.sleep(0.1)
                lines = [line for line in server.lines() if " 503 " in line]
                self.assertEqual(len(lines), refused, server.lines()[-5:])
                self.assertTrue(all(re.fullmatch(r"rikomin-web: - - 503 0\.0ms sheets=0 refused=connections "
                                                 r"client=127\.0\.0\.[14]\n", line) for line in lines), lines)
            finally:
                for s in idle:
                    s.close()
            # Once they are gone the server serves again.
            deadline = time.monotonic() + 10
            while server.get("/healthz", timeout=5)[0] != 200 and time.monotonic() < deadline:
                time.sleep(0.2)
            self.assertEqual(server.get("/healthz")[0], 200)
            metrics = server.get("/metrics")[2].decode()
            self.assertGreaterEqual(counted_by_status(server).get(503, 0), refused)
            self.assertRegex(metrics, r"rikomin_overload_refused_total [1-9]")


class GracefulStop(unittest.TestCase):
    def test_a_port_in_use_is_refused_at_start(self):
        with WebServer() as first:
            second = subprocess.run([os.environ["RIKOMIN_WEB"], "--listen", f"127.0.0.1:{first.port}"],
                                    capture_output=True, text=True, timeout=30)
            self.assertEqual(second.returncode, 1, second.stderr)
            self.assertIn("待ち受けられません", second.stderr)
            self.assertEqual(first.get("/healthz")[0], 200)

    def test_sigterm_finishes_the_request_in_flight_then_exits_0(self):
        server = WebServer()
        try:
            result = {}

            def download():
                result["answer"] = server.get("/sheets.pdf?kind=sssx&problems=40&sheets=100&seed=3", timeout=60)

            thread = threading.Thread(target=download)
            thread.start()
            # Wait until the request is being worked on, then ask the server to stop.
            time.sleep(0.3)
            os.kill(server.process.pid, signal.SIGTERM)
            thread.join(timeout=60)
            status, headers, body = result["answer"]
            self.assertEqual(status, 200)
            self.assertTrue(body.startswith(b"%PDF-") and body.rstrip().endswith(b"%%EOF"))
            self.assertEqual(server.process.wait(timeout=30), 0)
            with self.assertRaises(OSError):
                socket.create_connection(("127.0.0.1", server.port), timeout=2).close()
        finally:
            server.stop()


if __name__ == "__main__":
    unittest.main()
