"""rikomin-web behind a real nginx over HTTPS, under the sub-path /rikomin/,
balanced over two real instances.

nginx runs the site configuration docs/deploy.md quotes (docs/nginx/
rikomin.conf, with only its ports, backends and certificate paths replaced)
from a temporary folder with its own frame (nginx.conf.in), pid file, logs
and temporary paths, in the foreground on free loopback ports; it is stopped
by the process id it was started with, as are the instances. The
certificate is a throwaway self-signed one for 127.0.0.1, made by openssl
for this run; the clients here trust it and nothing else.
"""

import atexit
import html.parser
import http.client
import os
import pathlib
import re
import signal
import shutil
import socket
import ssl
import subprocess
import sys
import tempfile
import time
import unittest
import urllib.error
import urllib.parse
import urllib.request

from rikomin_web import WebServer

HERE = pathlib.Path(__file__).resolve().parent
sys.path.insert(0, str(HERE.parent / "browser"))

from chromium import Chromium  # noqa: E402
TEMPLATE = HERE / "nginx.conf.in"
SITE = HERE.parents[2] / "docs" / "nginx" / "rikomin.conf"
DOC = HERE.parents[2] / "docs" / "deploy.md"
NGINX = "/usr/sbin/nginx"
WRK = "/usr/bin/wrk"
OPENSSL = "/usr/bin/openssl"
# What the site file names the two backends, its ports and its certificate.
DOC_BACKENDS = ("127.0.0.1:8080", "127.0.0.1:8081")
DOC_CERTIFICATE = "/etc/ssl/certs/school.example.pem"
DOC_KEY = "/etc/ssl/private/school.example.key"


def make_certificate(folder):
    """A self-signed certificate for 127.0.0.1 and localhost, and its key."""
    certificate, key = folder / "cert.pem", folder / "key.pem"
    subprocess.run([OPENSSL, "req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1",
                    "-nodes", "-days", "2", "-subj", "/CN=127.0.0.1",
                    "-addext", "subjectAltName=IP:127.0.0.1,DNS:localhost",
                    "-keyout", str(key), "-out", str(certificate)],
                   check=True, capture_output=True, timeout=60)
    return certificate, key


_CERT_DIR = pathlib.Path(tempfile.mkdtemp(prefix="rikomin-cert-"))
atexit.register(shutil.rmtree, _CERT_DIR, True)
CERTIFICATE, KEY = make_certificate(_CERT_DIR)
# The clients of these tests trust this certificate and no other, and
# check the name (127.0.0.1) as browsers do.
TLS = ssl.create_default_context(cafile=str(CERTIFICATE))

# Loopback only, never an HTTP proxy from the environment.
_opener = urllib.request.build_opener(urllib.request.ProxyHandler({}), urllib.request.HTTPSHandler(context=TLS))


def site_config(https_port, http_port, backends, certificate=CERTIFICATE, key=KEY):
    """docs/nginx/rikomin.conf with its ports, backends and certificate
    paths replaced, each exactly where the file has it."""
    text = SITE.read_text(encoding="utf-8")
    for old, new, times in (("listen 443 ssl;", f"listen 127.0.0.1:{https_port} ssl;", 1),
                            ("listen 80;", f"listen 127.0.0.1:{http_port};", 1),
                            # in both upstreams: the balanced one and the teacher's
                            (f"server {DOC_BACKENDS[0]} ", f"server {backends[0]} ", 2),
                            (f"server {DOC_BACKENDS[1]} ", f"server {backends[1]} ", 2),
                            (DOC_CERTIFICATE, str(certificate), 1),
                            (DOC_KEY, str(key), 1)):
        assert text.count(old) == times, f"{old} is not {times} times in {SITE.name}"
        text = text.replace(old, new)
    return text


def nginx_test(folder):
    """nginx -t on the frame and site file in folder: (passed, what it said)."""
    run = subprocess.run([NGINX, "-t", "-p", str(folder), "-c", str(folder / "nginx.conf"),
                          "-e", str(folder / "error.log")], capture_output=True, text=True, timeout=30)
    return run.returncode == 0, run.stdout + run.stderr


def write_frame(folder, site):
    (folder / "rikomin.conf").write_text(site, encoding="utf-8")
    frame = TEMPLATE.read_text(encoding="utf-8").replace("@DIR@", str(folder))
    (folder / "nginx.conf").write_text(frame, encoding="utf-8")


def fetch(url, timeout=60):
    """(status, headers, body); an error status is an answer too."""
    try:
        with _opener.open(url, timeout=timeout) as response:
            return response.status, response.headers, response.read()
    except urllib.error.HTTPError as error:
        return error.code, error.headers, error.read()


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


class Nginx:
    """nginx from Debian in the foreground, from a folder of its own."""

    def __init__(self, backends):
        self._dir = tempfile.TemporaryDirectory(prefix="rikomin-nginx-")
        self.dir = pathlib.Path(self._dir.name)
        # Run as root, nginx's workers are nobody: they must reach the
        # temporary paths the master makes (and hands them) in here.
        os.chmod(self.dir, 0o711)
        self.port = free_port()
        self.http_port = free_port()
        write_frame(self.dir, site_config(self.port, self.http_port, backends))
        passed, said = nginx_test(self.dir)
        if not passed:
            self._dir.cleanup()
            raise RuntimeError(f"nginx -t failed: {said}")
        self.process = subprocess.Popen(
            [NGINX, "-p", str(self.dir), "-c", str(self.dir / "nginx.conf"), "-e", str(self.dir / "error.log")],
            stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        deadline = time.monotonic() + 15
        while True:
            if self.process.poll() is not None:
                raise RuntimeError(f"nginx ended at start ({self.process.returncode}): {self.error_log()}")
            try:
                socket.create_connection(("127.0.0.1", self.port), timeout=1).close()
                break
            except OSError:
                if time.monotonic() > deadline:
                    self.stop()
                    raise RuntimeError("nginx did not listen in time")
                time.sleep(0.05)

    def url(self, path):
        return f"https://127.0.0.1:{self.port}{path}"

    def error_log(self):
        path = self.dir / "error.log"
        return path.read_text(encoding="utf-8", errors="replace") if path.exists() else ""

    def stop(self):
        """SIGTERM to the master started here (fast shutdown), then the folder."""
        if self.process.poll() is None:
            self.process.send_signal(signal.SIGTERM)
            try:
                self.process.wait(timeout=15)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait()
        self._dir.cleanup()


class Links(html.parser.HTMLParser):
    """The page's links and pictures, by id and by element."""

    def __init__(self):
        super().__init__()
        self.by_id = {}
        self.pictures = []
        self.stylesheets = []

    def handle_starttag(self, tag, attrs):
        a = dict(attrs)
        target = a.get("href") or a.get("src")
        if "id" in a and target:
            self.by_id[a["id"]] = target
        if tag == "img":
            self.pictures.append(a["src"])
        if tag == "link" and a.get("rel") == "stylesheet":
            self.stylesheets.append(a["href"])


def links_of(body):
    parser = Links()
    parser.feed(body.decode("utf-8"))
    return parser


def without_creation_date(pdf):
    # The one thing in a PDF that differs between two renderings of the same
    # sheets: the time it was written.
    return re.sub(rb"/CreationDate \(D:[^)]*\)", b"/CreationDate ()", pdf)


def start_pair(case):
    """Two instances and nginx in front of them, all stopped at class end."""
    # nginx on this host: its X-Forwarded-* are believed (as the unit says).
    first, second = WebServer("--trusted-proxy", "127.0.0.1"), WebServer("--trusted-proxy", "127.0.0.1")
    case.addClassCleanup(second.stop)
    case.addClassCleanup(first.stop)
    proxy = Nginx([f"127.0.0.1:{first.port}", f"127.0.0.1:{second.port}"])
    case.addClassCleanup(proxy.stop)
    return first, second, proxy


def served(server):
    """The requests an instance logged: (method, path, status)."""
    return re.findall(r"rikomin-web: (GET|HEAD|POST) (\S+) (\d{3}) ", "".join(server.lines()))


class UnderSubPath(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.first, cls.second, cls.proxy = start_pair(cls)
        cls.page_url = cls.proxy.url("/rikomin/?kind=67x3")
        status, headers, body = fetch(cls.page_url)
        assert status == 200, (status, body[:300])
        cls.links = links_of(body)

    def resolve(self, link):
        url = urllib.parse.urljoin(self.page_url, link)
        self.assertTrue(url.startswith(self.proxy.url("/rikomin/")), url)
        return url

    def test_page_links_resolve_under_the_sub_path(self):
        previews = [p for p in self.links.pictures if p.startswith("page.png?")]
        self.assertTrue(previews)
        expected = [
            (self.links.by_id["download"], "application/pdf", b"%PDF-"),
            (previews[0], "image/png", b"\x89PNG\r\n\x1a\n"),
            (self.links.by_id["share-qr"], "image/svg+xml", b"<svg"),
            (self.links.stylesheets[0], "text/css", b""),
        ]
        for link, content_type, magic in expected:
            with self.subTest(link=link):
                status, headers, body = fetch(self.resolve(link))
                self.assertEqual(status, 200, body[:200])
                self.assertEqual(headers.get_content_type(), content_type)
                self.assertTrue(body.startswith(magic) and len(body) > 100, body[:40])

    def test_share_link_opens_the_same_sheets_through_the_proxy(self):
        share = self.links.by_id["share-link"]
        self.assertTrue(share.startswith(self.proxy.url("/rikomin/?")), share)
        self.assertIn("seed=", share)
        status, _, body = fetch(share)
        self.assertEqual(status, 200)
        shared = links_of(body)

        first_pdf = fetch(self.resolve(self.links.by_id["download"]))[2]
        second_pdf = fetch(urllib.parse.urljoin(share, shared.by_id["download"]))[2]
        self.assertTrue(first_pdf.startswith(b"%PDF-"))
        self.assertEqual(without_creation_date(first_pdf), without_creation_date(second_pdf))

        def data(page, download):
            return fetch(urllib.parse.urljoin(page, download.replace("sheets.pdf?", "sheets.json?", 1)))

        first_status, _, first_json = data(self.page_url, self.links.by_id["download"])
        second_status, _, second_json = data(share, shared.by_id["download"])
        self.assertEqual((first_status, second_status), (200, 200))
        self.assertIn(b'"problems"', first_json)
        self.assertEqual(first_json, second_json)

    def test_both_instances_answer_and_see_paths_without_the_prefix(self):
        for _ in range(6):
            self.assertEqual(fetch(self.proxy.url("/rikomin/kinds.json"))[0], 200)
        for server in (self.first, self.second):
            paths = [path for _, path, _ in served(server)]
            self.assertIn("/kinds.json", paths, server.lines())
            self.assertFalse([p for p in paths if p.startswith("/rikomin")], paths)

    def test_the_teachers_page_and_print_results_go_to_one_instance(self):
        # A print form's ticket is taken only where it was handed out, so the
        # page, /print and /print-result all reach the first instance while
        # the sheets and pictures are balanced over both.
        before = len(served(self.second))
        for _ in range(4):
            self.assertEqual(fetch(self.proxy.url("/rikomin/?kind=36x2&seed=3"))[0], 200)
            self.assertEqual(fetch(self.proxy.url("/rikomin/index.html"))[0], 200)
            fetch(self.proxy.url("/rikomin/print-result?id=0"))
        # An instance logs a request once its answer has gone out, so the
        # last line may come a moment after the client has the answer.
        deadline = time.monotonic() + 10
        while True:
            first = [path for _, path, _ in served(self.first)]
            if first.count("/print-result") >= 4 or time.monotonic() > deadline:
                break
            time.sleep(0.05)
        self.assertEqual(first.count("/index.html"), 4, first)
        self.assertGreaterEqual(first.count("/print-result"), 4, first)
        teacher = [(path, status) for _, path, status in served(self.second)[before:]
                   if path in ("/", "/index.html", "/print-result")]
        self.assertEqual(teacher, [])

    def test_plain_http_is_sent_on_to_https(self):
        connection = http.client.HTTPConnection("127.0.0.1", self.proxy.http_port, timeout=30)
        try:
            connection.request("GET", "/rikomin/?kind=67x3&seed=5")
            answer = connection.getresponse()
            answer.read()
        finally:
            connection.close()
        self.assertEqual(answer.status, 301)
        # $host drops the port: on the real site both are the defaults.
        self.assertEqual(answer.getheader("Location"), "https://127.0.0.1/rikomin/?kind=67x3&seed=5")

    def test_only_the_certificates_clients_trust_get_through(self):
        # A client that trusts the system's authorities only refuses the
        # throwaway certificate: the answers above really came over TLS.
        strict = urllib.request.build_opener(urllib.request.ProxyHandler({}),
                                             urllib.request.HTTPSHandler(context=ssl.create_default_context()))
        with self.assertRaises(urllib.error.URLError) as refused:
            strict.open(self.proxy.url("/rikomin/healthz"), timeout=30)
        self.assertIsInstance(refused.exception.reason, ssl.SSLCertVerificationError)

    def test_metrics_are_read_from_the_instances_not_through_the_proxy(self):
        status, _, body = fetch(self.proxy.url("/rikomin/metrics"))
        self.assertEqual(status, 403)
        self.assertNotIn(b"rikomin_requests_total", body)
        status, _, body = self.first.get("/metrics")
        self.assertEqual(status, 200)
        self.assertIn(b"rikomin_requests_total", body)
        # Everything else under /rikomin/ still goes through.
        self.assertEqual(fetch(self.proxy.url("/rikomin/healthz"))[0], 200)


class DeployDoc(unittest.TestCase):
    """docs/deploy.md quotes the files the tests run, byte for byte."""

    def test_the_guide_quotes_the_nginx_site_and_the_unit_as_they_are(self):
        doc = DOC.read_text(encoding="utf-8")
        unit = HERE.parents[2] / "web" / "rikomin-web.service"
        drop_ins = sorted((HERE.parents[2] / "docs" / "systemd").glob("*.conf"))
        self.assertTrue(drop_ins)
        for path, language in ((SITE, "nginx"), (unit, "ini"), *((d, "ini") for d in drop_ins)):
            with self.subTest(path.name):
                quoted = f"```{language}\n{path.read_text(encoding='utf-8')}```\n"
                self.assertTrue(quoted in doc, f"docs/deploy.md does not quote {path} as it is")

    def test_nginx_t_passes_on_the_site_and_fails_without_its_certificate(self):
        with tempfile.TemporaryDirectory(prefix="rikomin-nginx-t-") as folder:
            folder = pathlib.Path(folder)
            os.chmod(folder, 0o711)
            site = site_config(free_port(), free_port(), DOC_BACKENDS)
            write_frame(folder, site)
            passed, said = nginx_test(folder)
            self.assertTrue(passed, said)
            # The check can fail: an HTTPS server with no certificate is refused.
            write_frame(folder, re.sub(r"^\s*ssl_certificate .*$", "", site, flags=re.M))
            passed, said = nginx_test(folder)
            self.assertFalse(passed)
            self.assertIn("ssl_certificate", said)


class OfflineOverHttps(unittest.TestCase):
    """The pupils' page opened through nginx over HTTPS is kept by its
    service worker and comes back when nothing answers at the address any
    more (a tablet off the network). Chromium is told to take the throwaway
    certificate as a tablet takes the school's."""

    def test_the_practice_page_is_kept_for_offline_use_and_comes_back_without_the_service(self):
        first, second, proxy = start_pair(self)
        browser = Chromium(arguments=["--ignore-certificate-errors"])
        self.addCleanup(browser.close)
        driver = browser.driver
        url = proxy.url("/rikomin/practice?kind=66x3&sheets=3&seed=12&sheet=2")
        driver.get(url)
        self.assertTrue(driver.execute_script("return window.isSecureContext"))
        browser.wait(lambda: driver.execute_script("return document.getElementById('practice').dataset.offline")
                     == "ready", message="the page was not kept for offline use")
        shown = driver.find_element("id", "problem-list").get_attribute("innerHTML")
        # Both instances down behind a running nginx: its 502 page is not the
        # pupils' page, so the kept one is shown.
        first.stop()
        second.stop()
        self.assertEqual(fetch(url, timeout=10)[0], 502)
        driver.get(url)
        browser.wait(lambda: driver.find_elements("css selector", "#figure .cell.current"),
                     message="nginx's error page was shown instead of the kept page")
        self.assertEqual(driver.find_element("id", "problem-list").get_attribute("innerHTML"), shown)
        # The tablet loses the network: nothing answers at the address.
        proxy.stop()
        with self.assertRaises(urllib.error.URLError):
            fetch(url, timeout=10)
        driver.get(url)
        browser.wait(lambda: driver.find_elements("css selector", "#figure .cell.current"),
                     message="the page did not come back offline")
        self.assertEqual(driver.find_element("id", "problem-list").get_attribute("innerHTML"), shown)


class InstanceKilledUnderLoad(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.first, cls.second, cls.proxy = start_pair(cls)

    def test_no_get_fails_when_an_instance_dies_mid_run(self):
        url = self.proxy.url("/rikomin/sheets.pdf?kind=67x3&sheets=1&seed=4242")
        wrk = subprocess.Popen([WRK, "-t2", "-c8", "-d6s", "-s", str(HERE / "statuses.lua"), url],
                               stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
        try:
            time.sleep(2)
            self.assertTrue(served(self.first) and served(self.second), "both take load before the kill")
            self.first.process.kill()  # SIGKILL, by the pid it was started with
            self.first.process.wait(timeout=10)
            answered_before = len(served(self.second))
            output, _ = wrk.communicate(timeout=60)
        finally:
            if wrk.poll() is None:
                wrk.kill()
                wrk.wait()
        self.assertEqual(wrk.returncode, 0, output)
        statuses = {int(code): int(count) for code, count in re.findall(r"^status (\d+) (\d+)$", output, re.M)}
        self.assertEqual(set(statuses), {200}, output)
        self.assertGreater(statuses[200], 50, output)
        self.assertNotIn("Non-2xx or 3xx responses", output)
        # No request is refused or answered with an error. An answer the dead
        # instance had already begun to send when it was killed is cut off
        # (nginx has passed its head on and cannot start it again elsewhere):
        # a read error in wrk, at most one for each of its connections.
        errors = re.search(r"^errors connect=(\d+) read=(\d+) write=(\d+) timeout=(\d+)$", output, re.M)
        self.assertIsNotNone(errors, output)
        connect, read, write, timeout = map(int, errors.groups())
        self.assertEqual((connect, write, timeout), (0, 0, 0), output)
        self.assertLessEqual(read, 8, output)
        # The survivor took the rest, and nginx met the dead one and moved on.
        self.assertGreater(len(served(self.second)), answered_before)
        dead = f"127.0.0.1:{self.first.port}"
        failures = [line for line in self.proxy.error_log().splitlines() if "upstream" in line and dead in line]
        self.assertTrue(failures, self.proxy.error_log())


if __name__ == "__main__":
    unittest.main()
