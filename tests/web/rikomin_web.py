"""Starts a real rikomin-web for a test and stops it by its process id.

The server listens on a free loopback port (--listen 127.0.0.1:0); the port
is read from the line it prints at start. Everything it logs is kept, one
line per entry, in WebServer.log.
"""

import os
import re
import signal
import subprocess
import tempfile
import threading
import time
import unittest
import urllib.error
import urllib.request

BINARY = os.environ.get("RIKOMIN_WEB", "rikomin-web")
SHEETS = os.environ.get("RIKOMIN_SHEETS", "rikomin-sheets")

# "http://ADDR:PORT/", or "https://..." when it serves HTTPS itself.
_LISTENING = re.compile(r"(https?)://[^:/]+:(\d+)/")


class WebServer:
    def __init__(self, *args, binary=None, env=None, listen="127.0.0.1:0", start_timeout=30):
        environment = dict(os.environ)
        environment.setdefault("QT_QPA_PLATFORM", "offscreen")
        if env:
            environment.update(env)
        self.log = []
        self._lock = threading.Lock()
        # The classes' database in a folder of this server's own, unless the
        # test names one (or turns classes off).
        self._data = None
        if not any(str(a).split("=")[0] in ("--data", "--database", "--no-classes") for a in args):
            self._data = tempfile.TemporaryDirectory(prefix="rikomin-web-data-")
            args = ("--data", self._data.name, *args)
        self.process = subprocess.Popen(
            [binary or BINARY, "--listen", listen, *args],
            stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE,
            env=environment)
        self.port = None
        self.scheme = "http"
        deadline = time.monotonic() + start_timeout
        while self.port is None:
            line = self.process.stderr.readline().decode("utf-8", "replace")
            if not line:
                code = self.process.wait(timeout=5)
                raise RuntimeError(f"rikomin-web ended at start ({code}): {''.join(self.log)}")
            self.log.append(line)
            found = _LISTENING.search(line)
            if found and "待ち受け" in line:
                self.scheme, self.port = found.group(1), int(found.group(2))
            if time.monotonic() > deadline:
                self.stop()
                raise RuntimeError("rikomin-web did not start in time")
        self._reader = threading.Thread(target=self._drain, daemon=True)
        self._reader.start()

    def _drain(self):
        for raw in self.process.stderr:
            with self._lock:
                self.log.append(raw.decode("utf-8", "replace"))

    def lines(self):
        with self._lock:
            return list(self.log)

    def url(self, path="/"):
        return f"{self.scheme}://127.0.0.1:{self.port}{path}"

    def get(self, path, headers=None, timeout=60):
        """(status, headers, body) of a GET; errors are answers too."""
        request = urllib.request.Request(self.url(path), headers=headers or {})
        try:
            with urllib.request.urlopen(request, timeout=timeout) as response:
                return response.status, response.headers, response.read()
        except urllib.error.HTTPError as error:
            return error.code, error.headers, error.read()

    def stop(self, timeout=30):
        """SIGTERM, then the exit status (killed if it does not end in time)."""
        if self.process.poll() is None:
            self.process.send_signal(signal.SIGTERM)
            try:
                self.process.wait(timeout=timeout)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait()
        if self._reader_started():
            self._reader.join(timeout=5)
        self.process.stderr.close()
        if self._data is not None:
            self._data.cleanup()
            self._data = None
        return self.process.returncode

    def _reader_started(self):
        return hasattr(self, "_reader")

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.stop()


def start_with_print_form(case, queue, passphrase="form"):
    """A server for `case` (a TestCase class) whose page carries the print
    form: printing on with a queue name and a passphrase file. Nothing is
    printed unless a test sends the form to a queue that exists. Stopped,
    and its folder removed, when the class's tests are done."""
    folder = tempfile.TemporaryDirectory()
    case.addClassCleanup(folder.cleanup)
    path = os.path.join(folder.name, "passphrase")
    with open(path, "w", encoding="utf-8") as f:
        f.write(passphrase + "\n")
    server = WebServer("--printers", queue, "--print-passphrase-file", path)
    case.addClassCleanup(server.stop)
    return server


class ServedTestCase(unittest.TestCase):
    """Tests sharing one server, started with `server_args` before the first
    and stopped after the last; it must then end with status 0."""

    server_args = ()

    @classmethod
    def setUpClass(cls):
        cls.server = WebServer(*cls.server_args)

    @classmethod
    def tearDownClass(cls):
        code = cls.server.stop()
        if code != 0:
            raise AssertionError(f"rikomin-web ended with {code}")
