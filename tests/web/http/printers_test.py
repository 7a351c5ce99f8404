"""The queues named by --printers are checked at start, against a private
CUPS server (tests/e2e/with-cups.sh, one queue): one that does not exist, is
stopped, refuses jobs, or a print service that cannot be reached is named in
a warning on the log; the service starts all the same, and a ready queue
gets no warning.
"""

import os
import socket
import subprocess
import tempfile
import unittest

from rikomin_web import WebServer

QUEUE = os.environ.get("RIKOMIN_CUPS_QUEUE", "rikomin-test")


def closed_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


class QueuesCheckedAtStart(unittest.TestCase):
    def setUp(self):
        folder = tempfile.TemporaryDirectory(prefix="rikomin-printers-")
        self.addCleanup(folder.cleanup)
        self.passphrase = os.path.join(folder.name, "passphrase")
        with open(self.passphrase, "w", encoding="utf-8") as out:
            out.write("さくら 2026\n")

    def start_lines(self, queues, env=None):
        """What the service logs up to the line it listens with."""
        server = WebServer("--printers", queues, "--print-passphrase-file", self.passphrase, env=env)
        try:
            self.assertEqual(server.get("/healthz")[0], 200)
            return [line for line in server.lines() if line.startswith("rikomin-web: ")]
        finally:
            self.assertEqual(server.stop(), 0)

    def test_each_queue_that_cannot_print_is_named_in_a_warning(self):
        cases = [
            # name, --printers, queue state to set and restore, environment, words of the warning
            ("ready", QUEUE, None, None, None),
            ("no such queue", f"{QUEUE},nosuchqueue", None, None, "プリンター「nosuchqueue」が見つかりません"),
            ("stopped", QUEUE, ("cupsdisable", "cupsenable"), None, f"プリンター「{QUEUE}」は停止中です"),
            ("refusing jobs", QUEUE, ("cupsreject", "cupsaccept"), None,
             f"プリンター「{QUEUE}」は印刷を受け付けていません"),
            ("no print service", QUEUE, None, {"CUPS_SERVER": f"127.0.0.1:{closed_port()}"},
             "印刷サービス（CUPS）に接続できません"),
        ]
        for name, queues, state, env, words in cases:
            with self.subTest(name):
                if state:
                    subprocess.run([state[0], QUEUE], check=True, timeout=30)
                try:
                    lines = self.start_lines(queues, env)
                finally:
                    if state:
                        subprocess.run([state[1], QUEUE], check=True, timeout=30)
                warnings = [line for line in lines if line.startswith("rikomin-web: 警告: --printers ")]
                if words is None:
                    self.assertEqual(warnings, [], lines)
                else:
                    self.assertEqual(len(warnings), 1, lines)
                    self.assertIn(words, warnings[0])
                    # The queue is named first, as typed on the command line.
                    self.assertTrue(warnings[0].startswith(
                        f"rikomin-web: 警告: --printers {queues.split(',')[-1]}: "), warnings[0])


if __name__ == "__main__":
    unittest.main()
