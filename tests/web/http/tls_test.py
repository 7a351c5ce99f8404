"""rikomin-web serving HTTPS itself (--tls-cert, --tls-key), with a
certificate from a school's own authority as docs/deploy.md makes one:
a throwaway test authority and a server certificate for school.test and
127.0.0.1, made by openssl in a temporary folder for this run. The clients
here trust that authority and nothing else. SIGHUP reads the files again;
a pair that does not match is refused at start and kept out on SIGHUP.
Chromium, told to take the certificate (as a tablet told by its device
management), keeps the pupils' page for offline use and shows it again
with the server gone.
"""

import base64
import hashlib
import os
import pathlib
import re
import signal
import socket
import ssl
import subprocess
import sys
import tempfile
import time
import unittest

from rikomin_web import BINARY, WebServer
from wire import exchange, parse_answers, read_until_closed

HERE = pathlib.Path(__file__).resolve().parent
sys.path.insert(0, str(HERE.parent / "browser"))

from chromium import Chromium  # noqa: E402

OPENSSL = "/usr/bin/openssl"
NAME = "school.test"
PRACTICE = "/practice?kind=66x3&sheets=3&seed=12&sheet=2"


def openssl(*args, folder):
    subprocess.run([OPENSSL, *args], cwd=folder, check=True, capture_output=True, timeout=60)


def make_authority(folder):
    """The school's own authority: ca.key (kept by the school) and ca.pem
    (what the tablets are told to trust)."""
    openssl("req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes", "-days", "2",
            "-subj", "/CN=Rikomin Test School CA", "-addext", "basicConstraints=critical,CA:TRUE",
            "-addext", "keyUsage=critical,keyCertSign,cRLSign", "-keyout", "ca.key", "-out", "ca.pem", folder=folder)


def make_key(folder, key):
    openssl("genpkey", "-algorithm", "EC", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-out", key, folder=folder)


def issue(folder, key, certificate, serial):
    """A certificate for school.test and 127.0.0.1 with this serial, signed
    by the authority, for the key in `key`."""
    (folder / "server.ext").write_text(
        f"subjectAltName=DNS:{NAME},IP:127.0.0.1\nbasicConstraints=CA:FALSE\n"
        "keyUsage=critical,digitalSignature\nextendedKeyUsage=serverAuth\n"
        "subjectKeyIdentifier=hash\nauthorityKeyIdentifier=keyid\n", encoding="utf-8")
    openssl("req", "-new", "-key", key, "-subj", f"/CN={NAME}", "-out", "server.csr", folder=folder)
    openssl("x509", "-req", "-in", "server.csr", "-CA", "ca.pem", "-CAkey", "ca.key", "-set_serial", str(serial),
            "-days", "2", "-extfile", "server.ext", "-out", certificate, folder=folder)


def spki_hash(folder, key):
    """base64 of the SHA-256 of the key's public part (DER), as Chromium's
    --ignore-certificate-errors-spki-list takes it."""
    der = subprocess.run([OPENSSL, "pkey", "-in", key, "-pubout", "-outform", "DER"], cwd=folder, check=True,
                         capture_output=True, timeout=60).stdout
    return base64.b64encode(hashlib.sha256(der).digest()).decode()


class Folder:
    """A temporary folder with the authority and server.key/server.pem
    (serial 4097), removed when the test class is done."""

    def __init__(self, case):
        self._dir = tempfile.TemporaryDirectory(prefix="rikomin-tls-")
        case.addClassCleanup(self._dir.cleanup)
        self.path = pathlib.Path(self._dir.name)
        make_authority(self.path)
        make_key(self.path, "server.key")
        issue(self.path, "server.key", "server.pem", 4097)
        self.certificate = str(self.path / "server.pem")
        self.key = str(self.path / "server.key")
        self.trusting = ssl.create_default_context(cafile=str(self.path / "ca.pem"))


def over_tls(context, port, path, name=NAME):
    """(status, body, the server certificate's serial) of one GET over TLS,
    checking the certificate against `name`."""
    with socket.create_connection(("127.0.0.1", port), timeout=30) as raw:
        with context.wrap_socket(raw, server_hostname=name) as s:
            serial = s.getpeercert()["serialNumber"]
            s.sendall(f"GET {path} HTTP/1.1\r\nHost: {name}\r\nConnection: close\r\n\r\n".encode())
            data, _ = read_until_closed(s, time.monotonic() + 30)
    answers, _ = parse_answers(data)
    return (answers[0].status, answers[0].body, serial) if answers else (0, b"", serial)


def start_https(folder, *more):
    return WebServer("--tls-cert", folder.certificate, "--tls-key", folder.key, *more)


class Https(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.folder = Folder(cls)
        cls.server = start_https(cls.folder)
        cls.addClassCleanup(cls.server.stop)

    def test_the_start_line_names_https(self):
        self.assertEqual(self.server.scheme, "https")
        self.assertTrue(any(re.search(rf"https://127\.0\.0\.1:{self.server.port}/ で待ち受けています", line)
                            for line in self.server.lines()), self.server.lines())

    def test_a_client_trusting_only_the_schools_authority_is_served(self):
        for name in (NAME, "127.0.0.1"):
            with self.subTest(name=name):
                status, body, serial = over_tls(self.folder.trusting, self.server.port, "/healthz", name)
                self.assertEqual((status, body.strip()), (200, b"ok"))
                self.assertEqual(int(serial, 16), 4097)
                status, body, _ = over_tls(self.folder.trusting, self.server.port, PRACTICE, name)
                self.assertEqual(status, 200)
                self.assertIn(b'id="problem-list"', body)

    def test_a_client_trusting_only_the_systems_authorities_refuses_it(self):
        with self.assertRaises(ssl.SSLCertVerificationError):
            over_tls(ssl.create_default_context(), self.server.port, "/healthz")

    def test_plain_http_on_the_port_gets_no_answer_of_the_service(self):
        answers, _ = exchange(self.server.port, b"GET /healthz HTTP/1.1\r\nHost: school.test\r\n\r\n")
        self.assertNotIn(200, [a.status for a in answers])
        # and the port still speaks TLS afterwards
        self.assertEqual(over_tls(self.folder.trusting, self.server.port, "/healthz")[0], 200)


class ReloadOnSighup(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.folder = Folder(cls)
        cls.server = start_https(cls.folder)
        cls.addClassCleanup(cls.server.stop)

    def serial_seen(self):
        return int(over_tls(self.folder.trusting, self.server.port, "/healthz")[2], 16)

    def replace(self, key, serial):
        """A new certificate for `key` put in place of server.pem at once."""
        issue(self.folder.path, key, "new.pem", serial)
        os.replace(self.folder.path / "new.pem", self.folder.certificate)

    def test_a_new_certificate_is_taken_on_sighup_and_a_bad_pair_is_not(self):
        self.assertEqual(self.serial_seen(), 4097)
        self.replace("server.key", 4098)
        os.kill(self.server.process.pid, signal.SIGHUP)
        deadline = time.monotonic() + 5
        while self.serial_seen() != 4098 and time.monotonic() < deadline:
            time.sleep(0.1)
        self.assertEqual(self.serial_seen(), 4098)

        # A certificate for another key: the pair does not match. The
        # server says so and goes on with the pair it has.
        make_key(self.folder.path, "other.key")
        self.replace("other.key", 4099)
        since = len(self.server.lines())
        os.kill(self.server.process.pid, signal.SIGHUP)
        deadline = time.monotonic() + 5
        while len(self.server.lines()) == since and time.monotonic() < deadline:
            time.sleep(0.1)
        said = "".join(self.server.lines()[since:])
        self.assertTrue("server.pem" in said or "server.key" in said, said)
        self.assertIsNone(self.server.process.poll())
        self.assertEqual(self.serial_seen(), 4098)


class RefusedAtStart(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.folder = Folder(cls)
        make_key(cls.folder.path, "other.key")

    def test_a_pair_that_does_not_match_or_cannot_be_read_ends_with_status_2(self):
        path = self.folder.path
        # The pair that matches starts (what the refusals below are measured against).
        server = start_https(self.folder)
        self.assertEqual(server.stop(), 0)
        for name, certificate, key in (("key of another certificate", "server.pem", "other.key"),
                                       ("no such certificate", "missing.pem", "server.key"),
                                       ("no such key", "server.pem", "missing.key"),
                                       ("a key for a certificate", "server.key", "server.pem")):
            with self.subTest(name):
                run = subprocess.run([BINARY, "--listen", "127.0.0.1:0", "--tls-cert", str(path / certificate),
                                      "--tls-key", str(path / key)], capture_output=True, text=True, timeout=30,
                                     env={**os.environ, "QT_QPA_PLATFORM": "offscreen"})
                self.assertEqual(run.returncode, 2, run.stderr)
                self.assertTrue(run.stderr.startswith("rikomin-web: "), run.stderr)
                self.assertNotIn("待ち受けています", run.stderr)
                if name.startswith("no such"):
                    self.assertIn("missing.", run.stderr)


class OfflineOverItsOwnHttps(unittest.TestCase):
    """Chromium opens the pupils' page at https://school.test:PORT/ (the
    name mapped to loopback), the service worker keeps it, the server is
    stopped, and the page comes back from the worker."""

    def test_the_practice_page_comes_back_without_the_server(self):
        folder = Folder(self)
        server = start_https(folder)
        self.addCleanup(server.stop)
        browser = Chromium(arguments=[f"--ignore-certificate-errors-spki-list={spki_hash(folder.path, 'server.key')}",
                                      f"--host-resolver-rules=MAP {NAME} 127.0.0.1"])
        self.addCleanup(browser.close)
        driver = browser.driver
        url = f"https://{NAME}:{server.port}{PRACTICE}"
        driver.get(url)
        self.assertTrue(driver.execute_script("return window.isSecureContext"))
        browser.wait(lambda: driver.execute_script("return document.getElementById('practice').dataset.offline")
                     == "ready", message="the page was not kept for offline use")
        browser.wait(lambda: driver.execute_script("return !!navigator.serviceWorker.controller"),
                     message="the service worker does not take the page")
        shown = driver.find_element("id", "problem-list").get_attribute("innerHTML")
        self.assertEqual(server.stop(), 0)
        with self.assertRaises(OSError):
            socket.create_connection(("127.0.0.1", server.port), timeout=2).close()
        driver.get(url)
        browser.wait(lambda: driver.find_elements("css selector", "#figure .cell.current"),
                     message="the page did not come back offline")
        self.assertEqual(driver.find_element("id", "problem-list").get_attribute("innerHTML"), shown)


if __name__ == "__main__":
    unittest.main()
