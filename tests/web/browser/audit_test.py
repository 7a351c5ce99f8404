"""The three pages a class meets, audited as served by a real rikomin-web:
the teacher's page (empty, and with sheets made and the print form), a
pupils' practice page and its check page.

axe-core in Debian's headless Chromium with WCAG 2.1 A/AA and its
best-practice rules (heading order, landmarks ...) at a phone's, a tablet's,
a PC's and a wide screen's size; and the W3C HTML checker (vnu.jar from npm,
run with Debian's Java) on each page's HTML exactly as the server sent it:
no error of either.
"""

import json
import os
import shutil
import subprocess
import tempfile
import unittest

from chromium import AXE, Chromium
from rikomin_web import start_with_print_form

HERE = os.path.dirname(os.path.abspath(__file__))
VNU = os.path.join(HERE, "node_modules", "vnu-jar", "build", "dist", "vnu.jar")
JAVA = shutil.which("java") or "/usr/bin/java"

PRACTICE = "/practice?kind=67x3&problems=10&sheets=1&seed=5&sheet=1"
PAGES = [
    ("the teacher's page", "/"),
    ("the teacher's page with sheets made", "/?kind=342x3&sheets=5&teacher=after&answers=1&qr=1&seed=2"),
    ("a practice page", PRACTICE),
    ("a check page", PRACTICE + "&check=1"),
    ("the pupils' QR cards", "/handout?kind=342x3&sheets=5&seed=2&qr=1"),
    ("the classes page", "/classes?kind=67x3&problems=20"),
]
# width, height in CSS pixels: a phone, a tablet upright, a PC, a wide screen.
SIZES = [(390, 844), (810, 1080), (1366, 768), (1920, 1080)]


class Audit(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        # Printing on (a queue name only; nothing is printed), so the page
        # carries its print form as a school's server would.
        cls.server = start_with_print_form(cls, "audit-queue", "audit")

    def test_axe_with_best_practice_rules_at_every_size(self):
        self.assertTrue(os.path.exists(AXE), "run: npm ci --prefix tests/web/browser")
        browser = Chromium()
        self.addCleanup(browser.close)
        for width, height in SIZES:
            browser.resize(width, height, mobile=width < 500)
            for name, path in PAGES:
                with self.subTest(page=name, size=(width, height)):
                    browser.driver.get(self.server.url(path))
                    browser.wait(lambda: browser.driver.execute_script("return document.readyState") == "complete")
                    violations = browser.axe_violations()
                    for violation in violations:
                        print(f"{name} {width}x{height}: {violation}")
                    self.assertEqual(violations, [])

    def test_html_checker_finds_no_error(self):
        self.assertTrue(os.path.exists(VNU), "run: npm ci --prefix tests/web/browser")
        folder = tempfile.TemporaryDirectory()
        self.addCleanup(folder.cleanup)
        files = {}
        for name, path in PAGES:
            status, _, body = self.server.get(path)
            self.assertEqual(status, 200, path)
            file = os.path.join(folder.name, f"page-{len(files)}.html")
            with open(file, "wb") as f:
                f.write(body)
            files[file] = name
        # One run for all pages: the checker's start is most of its time.
        done = subprocess.run([JAVA, "-jar", VNU, "--format", "json", "--stdout", "--exit-zero-always", *files],
                              capture_output=True, timeout=240)
        self.assertEqual(done.returncode, 0, done.stderr.decode("utf-8", "replace"))
        messages = json.loads(done.stdout)["messages"]
        errors = {name: [] for name in files.values()}
        for message in messages:
            if message.get("type") == "error" or message.get("subType") == "fatal":
                page = files.get(message.get("url", "").removeprefix("file:"), message.get("url"))
                errors.setdefault(page, []).append(
                    f"line {message.get('lastLine')}: {message.get('message')} [{message.get('extract', '')}]")
        for name, found in errors.items():
            with self.subTest(page=name):
                self.assertEqual(found, [])


if __name__ == "__main__":
    unittest.main()
