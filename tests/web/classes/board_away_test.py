"""The board in Chromium while its PostgreSQL is away: it says so within a
few seconds and keeps its last table; once the database is back the board
says nothing more and the same server answers again, without a reload or a
restart.
"""

import json
import os
import re
import sys
import tempfile
import unittest
import urllib.parse
import urllib.request

from selenium.webdriver.common.by import By

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "browser"))
sys.path.insert(0, os.path.join(HERE, "..", "..", "classes"))

from chromium import Chromium  # noqa: E402
from private_postgres import PrivatePostgres  # noqa: E402
from rikomin_web import WebServer  # noqa: E402

PASSPHRASE = "board away"
CSRF = "0123456789abcdef0123456789abcdef"


class NoRedirect(urllib.request.HTTPRedirectHandler):
    def redirect_request(self, *args, **kwargs):
        return None


class BoardWhileTheDatabaseIsAway(unittest.TestCase):

    @classmethod
    def setUpClass(cls):
        folder = tempfile.TemporaryDirectory()
        cls.addClassCleanup(folder.cleanup)
        path = os.path.join(folder.name, "passphrase")
        with open(path, "w", encoding="utf-8") as f:
            f.write(PASSPHRASE + "\n")
        cls.postgres = PrivatePostgres()
        cls.addClassCleanup(cls.postgres.close)
        cls.postgres.start()
        uri = cls.postgres.create_database("away")
        cls.server = WebServer("--teacher-passphrase-file", path, "--database", uri)
        cls.addClassCleanup(cls.server.stop)
        cls.browser = Chromium()
        cls.addClassCleanup(cls.browser.close)

    def post(self, path, fields, cookie=""):
        request = urllib.request.Request(self.server.url(path), data=urllib.parse.urlencode(fields).encode(),
                                         headers={"Cookie": f"rikomin_csrf={CSRF}" + (f"; {cookie}" if cookie else "")})
        try:
            with urllib.request.build_opener(NoRedirect).open(request, timeout=30) as response:
                return response.status, response.headers, response.read()
        except urllib.error.HTTPError as error:
            return error.code, error.headers, error.read()

    def test_the_board_says_the_database_is_away_and_recovers(self):
        status, headers, _ = self.post("/classes", {"csrf": CSRF, "passphrase": PASSPHRASE, "name": "4年1組",
                                                    "pupils": "2"})
        self.assertEqual(status, 303)
        token = re.search(r"c=([A-Za-z0-9_-]+)", headers["Location"]).group(1)
        session = headers["Set-Cookie"].split(";")[0]
        status, _, _ = self.post("/class-assign", {"c": token, "csrf": CSRF, "kind": "33x2", "problems": "10",
                                                   "same": "1", "paper": "0"}, session)
        self.assertEqual(status, 303)

        d = self.browser.driver
        d.get(self.server.url("/healthz"))
        name, value = session.split("=", 1)
        d.add_cookie({"name": name, "value": value, "path": "/"})
        d.get(self.server.url(f"/class?c={token}"))
        self.assertFalse(d.find_element(By.ID, "connection").is_displayed())
        rows = len(d.find_elements(By.CSS_SELECTOR, "#live .grid tbody tr"))
        self.assertEqual(rows, 2)

        self.postgres.stop(fast=True)
        try:
            self.browser.wait(lambda: d.find_element(By.ID, "connection").is_displayed(), timeout=20,
                              message="the board did not say the database is away")
            self.assertIn("データベースにつながりません", d.find_element(By.ID, "connection").text)
            # The last table stays in sight.
            self.assertEqual(len(d.find_elements(By.CSS_SELECTOR, "#live .grid tbody tr")), rows)
        finally:
            self.postgres.start()
        self.browser.wait(lambda: not d.find_element(By.ID, "connection").is_displayed(), timeout=30,
                          message="the board did not recover")

        # And the same server takes results again.
        board = json.loads(urllib.request.urlopen(urllib.request.Request(
            self.server.url(f"/class.json?c={token}"), headers={"Cookie": session}), timeout=30).read())
        self.assertEqual(board["assignments"][0]["counts"]["notStarted"], 2)


if __name__ == "__main__":
    unittest.main()
