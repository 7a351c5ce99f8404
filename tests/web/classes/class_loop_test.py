"""A class from beginning to end against a real rikomin-web, in Debian's
headless Chromium (Selenium): a teacher makes a class on the classes page,
prints the pupils' cards (their QR codes read back with zbarimg lead to the
pupils' own pages), gives an assignment; three pupils work it on a tablet
(the third offline until the end, its results kept on the tablet and sent
when it is back); the board shows every result and the class's mistakes
without a reload; the class is deleted and nothing of it answers any more.
"""

import os
import re
import subprocess
import sys
import tempfile
import unittest
import urllib.error
import urllib.request

from selenium.webdriver.common.action_chains import ActionChains
from selenium.webdriver.common.by import By
from selenium.webdriver.common.keys import Keys
from selenium.webdriver.support.ui import Select

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "browser"))
sys.path.insert(0, os.path.join(HERE, "..", "practice"))

from chromium import Chromium  # noqa: E402
from practice_test import steps, written_method  # noqa: E402
from rikomin_web import WebServer  # noqa: E402

PASSPHRASE = "sakura 3-2"
PROBLEMS = 10


def fetch(url, cookies):
    """(status, body) of a GET with the browser's cookies."""
    header = "; ".join(f"{c['name']}={c['value']}" for c in cookies)
    request = urllib.request.Request(url, headers={"Cookie": header})
    try:
        with urllib.request.urlopen(request, timeout=60) as response:
            return response.status, response.read()
    except urllib.error.HTTPError as error:
        return error.code, error.read()


def outbox(driver):
    return driver.execute_script("return JSON.parse(localStorage.getItem('rikomin-outbox') || '[]').length")


class ClassLoopTest(unittest.TestCase):

    @classmethod
    def setUpClass(cls):
        folder = tempfile.TemporaryDirectory()
        cls.addClassCleanup(folder.cleanup)
        cls.folder = folder.name
        path = os.path.join(folder.name, "passphrase")
        with open(path, "w", encoding="utf-8") as f:
            f.write(PASSPHRASE + "\n")
        cls.server = WebServer("--teacher-passphrase-file", path)
        cls.addClassCleanup(cls.server.stop)
        cls.teacher = Chromium()
        cls.addClassCleanup(cls.teacher.close)
        cls.pupils = Chromium(size=(810, 1080))
        cls.addClassCleanup(cls.pupils.close)

    def work(self, link, forget_carry_first=False, offline=False):
        """One pupil: their card's page, the assignment, every problem."""
        driver, browser = self.pupils.driver, self.pupils
        driver.get(link)
        browser.wait(lambda: driver.find_elements(By.CSS_SELECTOR, "#assignments a"), message="no assignment listed")
        driver.find_element(By.CSS_SELECTOR, "#assignments a").click()
        browser.wait(lambda: driver.find_elements(By.ID, "keypad"), message="the practice page did not start")
        if offline:
            driver.execute_cdp_cmd("Network.enable", {})
            driver.execute_cdp_cmd("Network.emulateNetworkConditions", {
                "offline": True, "latency": 0, "downloadThroughput": -1, "uploadThroughput": -1})
        problems = [(int(li.get_attribute("data-multiplicand")), int(li.get_attribute("data-multiplier")))
                    for li in driver.find_elements(By.CSS_SELECTOR, "#problem-list .problem")]
        self.assertEqual(len(problems), PROBLEMS)
        for number, (a, m) in enumerate(problems):
            digits, product, carries = written_method(a, m)
            mistake = None
            if forget_carry_first and number == 0:
                place = next(k for k in range(1, len(digits)) if carries[k] > 0)
                mistake = (place, (digits[place] * m) % 10)
            for value in steps(a, m, note_carries=False, mistake=mistake):
                ActionChains(driver).send_keys(Keys.ARROW_LEFT if value is None else str(value)).perform()
            if mistake:
                browser.wait(lambda: driver.find_element(By.ID, "next-problem").is_displayed(), message="not marked")
                ActionChains(driver).send_keys(str(product[mistake[0]])).perform()
            browser.wait(lambda: driver.find_element(By.ID, "mark").text == "○", message="not right")
            driver.find_element(By.ID, "next-problem").click()
        browser.wait(lambda: driver.find_element(By.ID, "result").is_displayed(), message="no result")

    def test_a_class_from_making_to_deleting(self):
        d, server = self.teacher.driver, self.server
        # From the teacher's page's sheets to the classes page.
        d.get(server.url(f"/?kind=67x3&problems={PROBLEMS}&seed=5"))
        d.find_element(By.ID, "to-class").click()
        self.teacher.wait(lambda: d.find_elements(By.ID, "class-name"), message="no classes page")
        d.find_element(By.ID, "class-name").send_keys("3年2組")
        pupils = d.find_element(By.ID, "class-pupils")
        pupils.clear()
        pupils.send_keys("3")
        d.find_element(By.ID, "passphrase").send_keys(PASSPHRASE)
        d.find_element(By.CSS_SELECTOR, "#make button[type=submit]").click()
        self.teacher.wait(lambda: d.find_elements(By.ID, "board-link"), message="no board link shown")
        board_url = d.find_element(By.ID, "board-link").get_attribute("href")
        self.assertRegex(board_url, r"/class\?c=[A-Za-z0-9_-]{22}$")
        token = board_url.rsplit("=", 1)[1]
        # Not in the log: the links' secrets travel in the query only.
        self.assertFalse([line for line in server.lines() if token in line])

        # The cards: one QR code per pupil, each their own page.
        status, pdf = fetch(server.url(f"/class-cards.pdf?c={token}"), d.get_cookies())
        self.assertEqual(status, 200, pdf[:300])
        path = os.path.join(self.folder, "cards.pdf")
        with open(path, "wb") as f:
            f.write(pdf)
        subprocess.run(["pdftoppm", "-r", "150", "-png", path, os.path.join(self.folder, "cards")], check=True,
                       timeout=120)
        pages = sorted(p for p in os.listdir(self.folder) if p.startswith("cards") and p.endswith(".png"))
        read = subprocess.run(["zbarimg", "--raw", "-q", *[os.path.join(self.folder, p) for p in pages]],
                              capture_output=True, text=True, timeout=120)
        links = sorted(set(read.stdout.split()))
        self.assertEqual(len(links), 3, read.stdout)
        for link in links:
            self.assertTrue(link.startswith(server.url("/me?p=")), link)
        homes = {}
        for link in links:
            status, body = fetch(link, [])
            self.assertEqual(status, 200)
            homes[int(re.search(r"3年2組 (\d+)ばん", body.decode()).group(1))] = link
        self.assertEqual(sorted(homes), [1, 2, 3])

        # The assignment: the teacher's page's settings, chosen on the classes page.
        d.get(server.url(f"/classes?kind=67x3&problems={PROBLEMS}"))
        self.teacher.wait(lambda: d.find_elements(By.CSS_SELECTOR, "#known-classes .assign-link"),
                          message="the class is not listed on the classes page")
        d.find_element(By.CSS_SELECTOR, "#known-classes .assign-link").click()
        self.teacher.wait(lambda: d.find_elements(By.ID, "assign-kind"), message="no assignment form")
        self.assertEqual(Select(d.find_element(By.ID, "assign-kind")).first_selected_option.get_attribute("value"),
                         "67x3")
        d.find_element(By.CSS_SELECTOR, "#assign-page button[type=submit]").click()
        self.teacher.wait(lambda: d.find_elements(By.ID, "notice"), message="not assigned")
        self.assertIn("3年2組", d.title)

        # Pupils 1 and 2 online, pupil 2 forgetting a carry at first; pupil 3
        # offline until the end.
        self.work(homes[1])
        self.pupils.wait(lambda: outbox(self.pupils.driver) == 0, timeout=30, message="pupil 1's results not sent")
        self.work(homes[2], forget_carry_first=True)
        self.pupils.wait(lambda: outbox(self.pupils.driver) == 0, timeout=30, message="pupil 2's results not sent")
        self.work(homes[3], offline=True)
        self.assertEqual(outbox(self.pupils.driver), PROBLEMS, "pupil 3's results are kept on the tablet")

        # Read in one step: board.js may replace the table between two reads.
        def cells(pupil, selector):
            return d.execute_script(
                "const row = document.querySelector(`#live .grid tr[data-pupil='${arguments[0]}']`);"
                "return row ? [...row.querySelectorAll(arguments[1])].map((td) => td.textContent).join('') : '';",
                pupil, selector)

        def marks(pupil):
            # ○ and ✕ only: an empty cell says まだ to a screen reader alone.
            return "".join(c for c in cells(pupil, "td.mark") if c in "○✕")

        # The board, without a reload: pupil 1 all ○, pupil 2 ✕ first, pupil 3 nothing yet.
        self.teacher.wait(lambda: marks(2).startswith("✕"), timeout=30, message="the board did not refresh")
        self.assertEqual(marks(1), "○" * PROBLEMS)
        self.assertEqual(marks(2), "✕" + "○" * (PROBLEMS - 1))
        self.assertEqual(marks(3), "")
        self.assertEqual(cells(3, "td.state"), "まだ")
        mistakes = d.find_element(By.ID, "class-mistakes").text
        self.assertRegex(mistakes, r"くり上がりのたしわすれ\s*1人")

        # Back online: the kept results go, each once.
        self.pupils.driver.execute_cdp_cmd("Network.emulateNetworkConditions", {
            "offline": False, "latency": 0, "downloadThroughput": -1, "uploadThroughput": -1})
        self.pupils.wait(lambda: outbox(self.pupils.driver) == 0, timeout=40, message="pupil 3's results not sent")
        self.teacher.wait(lambda: marks(3) == "○" * PROBLEMS, timeout=30, message="pupil 3 not on the board")
        # The tablet keeps its pupil's page: a practice sheet leads back to it.
        self.pupils.driver.get(server.url("/practice?kind=33x2&seed=3"))
        self.pupils.wait(lambda: self.pupils.driver.find_elements(By.ID, "pupil-home-link"), message="no way home")
        self.assertEqual(self.pupils.driver.find_element(By.ID, "pupil-home-link").get_attribute("href"), homes[3])
        status, csv = fetch(server.url(f"/class.csv?c={token}"), d.get_cookies())
        self.assertEqual(status, 200)
        self.assertEqual(len(csv.decode("utf-8-sig").strip().splitlines()), 1 + 3 * PROBLEMS)

        # Deleted: the board, the cards' pages and the data are gone.
        d.get(board_url)
        d.find_element(By.CSS_SELECTOR, "#delete-form input[name=confirm]").click()
        d.find_element(By.CSS_SELECTOR, "#delete-form button[type=submit]").click()
        # The heading read in the page in one step: an element found on the
        # board could be gone by the time its text is asked for.
        heading = "return document.querySelector('h1')?.textContent ?? ''"
        self.teacher.wait(lambda: "消しました" in d.execute_script(heading), message="not deleted")
        self.assertEqual(fetch(board_url, d.get_cookies())[0], 404)
        for link in links:
            self.assertEqual(fetch(link, [])[0], 404)
        self.assertEqual(self.teacher.console_errors(), [])


if __name__ == "__main__":
    unittest.main()
