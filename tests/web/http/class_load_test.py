"""A class at once: 40 tablets (each its own address, 127.0.0.2 to
127.0.0.41) open the pupils' page and everything it loads over six
connections each, all at the same moment; then a thousand kept-alive
connections (32 from each address) open together, each answered twice.
Every request is answered 200.
"""

import html
import re
import threading
import time
import unittest

from rikomin_web import ServedTestCase
from wire import Answer, ask, connect, raise_open_files, read_answer, send_get

TABLETS = 40
CONNECTIONS_PER_TABLET = 6
PAGE = "/practice?kind=66x3&sheets=3&seed=12&sheet={sheet}"


def page_files(page):
    """What the page itself loads: its icon, style sheet, manifest, script."""
    return [html.unescape(link) for link in re.findall(r'<(?:link|script)\b[^>]*?(?:href|src)="([^"]+)"', page)]


def kept_for_offline(port):
    """The files the page puts in its cache for offline use (the list the
    service fills into pupil.js as it serves it), and the service worker."""
    script = ask_once(port, "/static/pupil.js").body.decode("utf-8")
    listed = re.search(r"const OFFLINE_FILES = \[(.*?)\];", script, re.S).group(1)
    return re.findall(r"'(static/[^']+)'", listed) + ["static/sw.js"]


def source(number):
    return f"127.0.0.{2 + number}"


class ClassLoad(ServedTestCase):
    @classmethod
    def setUpClass(cls):
        # Room for a thousand sockets here, and in the server (it inherits
        # the limit).
        raise_open_files()
        super().setUpClass()

    def test_forty_tablets_open_the_page_and_all_it_loads_at_once(self):
        port = self.server.port
        first = ask_once(port, PAGE.format(sheet=1))
        self.assertEqual(first.status, 200)
        files = sorted(set(page_files(first.body.decode("utf-8")) + kept_for_offline(port)))
        # The page's icon, style, manifest and script, the digits, the worker.
        for wanted in ("static/icon.svg", "static/practice.css", "static/practice.js", "static/digit-9.png",
                       "static/sw.js"):
            self.assertIn(wanted, files)
        self.assertTrue([f for f in files if f.startswith("practice.webmanifest?")], files)
        start = threading.Barrier(TABLETS * CONNECTIONS_PER_TABLET)
        results = []
        lock = threading.Lock()

        def tablet_connection(tablet, number):
            # The first connection opens the page, the others share its files.
            paths = ([PAGE.format(sheet=tablet % 3 + 1)] if number == 0 else []) + [
                "/" + f for i, f in enumerate(files) if i % CONNECTIONS_PER_TABLET == number]
            got = []
            try:
                with connect(port, source(tablet), timeout=30) as s:
                    start.wait(timeout=60)
                    deadline = time.monotonic() + 30
                    for path in paths:
                        answer = ask(s, path, deadline)
                        got.append((path, answer.status, len(answer.body)))
                        if answer.status == 0:
                            break
            except (OSError, threading.BrokenBarrierError) as error:
                got.append((paths[len(got)] if len(got) < len(paths) else "?", 0, repr(error)))
            with lock:
                results.extend((tablet, *g) for g in got)

        threads = [threading.Thread(target=tablet_connection, args=(tablet, number))
                   for tablet in range(TABLETS) for number in range(CONNECTIONS_PER_TABLET)]
        for thread in threads:
            thread.start()
        for thread in threads:
            thread.join()
        failed = [r for r in results if r[2] != 200 or r[3] == 0]
        self.assertEqual(failed, [], f"{len(failed)} of {len(results)}")
        self.assertEqual(len(results), TABLETS * (len(files) + 1))

    def test_a_thousand_kept_alive_connections_answered_twice(self):
        port = self.server.port
        sockets = []
        try:
            for number in range(1000):
                sockets.append(connect(self.server.port, source(number // 32), timeout=30))
            for round in (1, 2):
                with self.subTest(round=round):
                    for s in sockets:
                        send_get(s, "/healthz")
                    deadline = time.monotonic() + 30
                    statuses = [read_answer(s, deadline).status for s in sockets]
                    self.assertEqual([i for i, status in enumerate(statuses) if status != 200], [],
                                     sorted(set(statuses)))
        finally:
            for s in sockets:
                s.close()
        self.assertEqual(ask_once(port, "/healthz").status, 200)


def ask_once(port, path):
    with connect(port, timeout=30) as s:
        return ask(s, path, time.monotonic() + 30) or Answer(0, {}, b"")


if __name__ == "__main__":
    unittest.main()
