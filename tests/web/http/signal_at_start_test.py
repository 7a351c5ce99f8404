"""SIGTERM or SIGINT at any moment of rikomin-web's start: before, while and
just after it opens its port. The process always ends in time, and once it
has said it listens it ends with status 0 (a stop asked for, not a failure).
"""

import os
import random
import re
import signal
import subprocess
import time
import unittest

from rikomin_web import BINARY

STARTS = 20
# The drain time (10 s) and a little for the process to end.
ENDS_WITHIN = 12
LISTENING = re.compile(r"https?://[^/]+/ で待ち受けています")


def start():
    return subprocess.Popen([BINARY, "--listen", "127.0.0.1:0"], stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                            stderr=subprocess.PIPE, env={**os.environ, "QT_QPA_PLATFORM": "offscreen"})


class SignalAtStart(unittest.TestCase):
    def test_a_signal_at_a_random_moment_of_start(self):
        rng = random.Random(20261216)
        outcomes = []
        for number in range(STARTS):
            # One in four a Ctrl-C, as from a terminal. One start in three is
            # signalled some 0 to 400 ms after it was spawned (before, while
            # or after it opens its port: it takes some 70 ms here); the
            # others as soon as its listening line is read, the moment
            # between saying it listens and serving.
            sent = signal.SIGINT if number % 4 == 3 else signal.SIGTERM
            at_line = number % 3 != 0
            delay = 0 if at_line else rng.uniform(0, 0.4)
            with self.subTest(start=number, signal=sent.name, delay=round(delay, 4), after_listening_line=at_line):
                process = start()
                said = b""
                try:
                    if at_line:
                        while not LISTENING.search(said.decode("utf-8", "replace")):
                            line = process.stderr.readline()
                            if not line:
                                break
                            said += line
                    if delay:
                        time.sleep(delay)
                    process.send_signal(sent)
                    signalled = time.monotonic()
                    try:
                        rest = process.communicate(timeout=ENDS_WITHIN)[1]
                    except subprocess.TimeoutExpired:
                        rest = b""
                    took = time.monotonic() - signalled
                finally:
                    if process.poll() is None:
                        process.kill()  # by the pid it was started with
                        process.communicate()
                said = (said + rest).decode("utf-8", "replace")
                listened = bool(LISTENING.search(said))
                outcomes.append((listened, process.returncode))
                self.assertLess(took, ENDS_WITHIN, f"still running {ENDS_WITHIN} s after {sent.name}")
                if listened:
                    self.assertEqual(process.returncode, 0, said)
        self.assertTrue(any(listened for listened, _ in outcomes), outcomes)


if __name__ == "__main__":
    unittest.main()
