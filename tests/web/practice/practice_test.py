"""The pupils' page /practice against a real rikomin-web, in Debian's headless
Chromium (Selenium).

Its problems are the sheet's of /sheets.json for every kind; a whole sheet
worked by keyboard and by clicks on the keypad, with right and wrong digits:
the marks, the carry message, the score; the history across a reload and its
clearing; axe-core's WCAG 2.1 A and AA rules; no sideways scroll at the
tablet's and the phone's sizes; the page again with the server gone.
"""

import json
import os
import re
import sys
import unittest
import urllib.parse

from selenium.webdriver.common.action_chains import ActionChains
from selenium.webdriver.common.by import By
from selenium.webdriver.common.keys import Keys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "browser"))

from chromium import AXE, Chromium  # noqa: E402
from rikomin_web import WebServer  # noqa: E402

# width, height in CSS pixels: a tablet upright and sideways, a phone.
SIZES = [(810, 1080), (1080, 810), (390, 844)]

PROBLEM = re.compile(r'<li class="problem" data-position="(\d+)" data-row="\d+" data-column="\d+" '
                     r'data-multiplicand="(\d+)" data-multiplier="(\d+)" data-product="(\d+)">')
CARRY_MESSAGE = "くり上がりをたしわすれたかな？"


def shown_problems(html):
    return [tuple(int(v) for v in found) for found in PROBLEM.findall(html)]


def data_problems(body, sheet):
    return [(p["position"], p["multiplicand"], p["multiplier"], p["product"])
            for p in json.loads(body)["problems"] if p["sheet"] == sheet]


def written_method(a, m):
    """Ones first: the multiplicand's digits, the product's digits, and the
    carry that comes into each place."""
    digits = [int(d) for d in reversed(str(a))]
    carries = [0]
    for k, d in enumerate(digits):
        carries.append((d * m + carries[k]) // 10)
    return digits, [int(d) for d in reversed(str(a * m))], carries


def steps(a, m, note_carries, mistake=None):
    """What a pupil enters, in the page's order: a digit, or None for つぎ
    (a carry cell left empty). `mistake`: (place, digit) in place of the
    product's digit there."""
    digits, product, carries = written_method(a, m)
    out = []
    for k, right in enumerate(product):
        if 1 <= k < len(digits):
            out.append(carries[k] if note_carries else None)
        out.append(mistake[1] if mistake and mistake[0] == k else right)
    return out


class PupilPageTest(unittest.TestCase):
    """One server and one browser for a class of tests of the pupils' pages;
    every test starts at tablet size and ends with an empty console."""

    @classmethod
    def setUpClass(cls):
        cls.server = WebServer()
        cls.addClassCleanup(cls.server.stop)
        cls.browser = Chromium(size=SIZES[0])
        cls.addClassCleanup(cls.browser.close)
        cls.driver = cls.browser.driver

    def setUp(self):
        self.browser.resize(*SIZES[0])
        self.browser.console_errors()

    def tearDown(self):
        # No script error, nothing refused by the content security policy.
        self.assertEqual(self.browser.console_errors(), [])

    def script(self, code, *args):
        return self.driver.execute_script(code, *args)


class PracticeTest(PupilPageTest):

    def open(self, query):
        self.driver.get(self.server.url("/practice?" + query))
        self.browser.wait(lambda: self.driver.find_elements(By.CSS_SELECTOR, "#figure .cell.current"),
                          message="the practice board did not appear")

    def problems_on_page(self):
        return [(int(li.get_attribute("data-multiplicand")), int(li.get_attribute("data-multiplier")))
                for li in self.driver.find_elements(By.CSS_SELECTOR, "#problem-list .problem")]

    def announced(self, words):
        self.browser.wait(lambda: words in self.script("return document.getElementById('announce').textContent"),
                          message=f"not announced: {words}")

    def marked_wrong(self):
        return sorted(int(cell.get_attribute("data-place"))
                      for cell in self.driver.find_elements(By.CSS_SELECTOR, "#figure .cell.product.wrong"))

    def test_every_kind_shows_the_problems_of_its_sheet_of_the_data(self):
        status, _, body = self.server.get("/kinds.json")
        self.assertEqual(status, 200)
        kinds = [k["id"] for k in json.loads(body)]
        self.assertEqual(len(kinds), 16)
        for index, kind in enumerate(kinds):
            query = f"kind={kind}&problems={[10, 15, 20, 25, 30, 40][index % 6]}&sheets=3&seed={index * 7919 + 1}"
            with self.subTest(kind=kind):
                _, _, data = self.server.get("/sheets.json?" + query)
                for sheet in (1, 3):
                    status, _, html = self.server.get(f"/practice?{query}&sheet={sheet}")
                    self.assertEqual(status, 200)
                    expected = data_problems(data, sheet)
                    self.assertGreaterEqual(len(expected), 10)
                    self.assertEqual(shown_problems(html.decode()), expected)
        # Without a seed, a fresh one, named, that makes the same sheet again.
        status, headers, html = self.server.get("/practice?kind=67x3")
        self.assertEqual(status, 200)
        seed = headers["X-Rikomin-Seed"]
        self.assertIn(f'data-seed="{seed}"', html.decode())
        _, _, data = self.server.get(f"/sheets.json?kind=67x3&seed={seed}")
        self.assertEqual(shown_problems(html.decode()), data_problems(data, 1))

    def work_sheet(self, by_keys):
        """Works the shown sheet: the first problem forgets a carry, the
        second has a wrong ones digit, each mended after its marks; the rest
        right at once. Returns the problems that were wrong first."""
        problems = self.problems_on_page()
        keypad = {key.get_attribute("data-key"): key
                  for key in self.driver.find_elements(By.CSS_SELECTOR, "#keypad .key")}

        def press(value):
            if by_keys:
                ActionChains(self.driver).send_keys(Keys.ARROW_LEFT if value is None else str(value)).perform()
            else:
                keypad["next" if value is None else str(value)].click()

        wrong_first = []
        for number, (a, m) in enumerate(problems):
            digits, product, carries = written_method(a, m)
            mistake, words = None, None
            if number == 0:
                place = next(k for k in range(1, len(digits)) if carries[k] > 0)
                mistake = (place, (digits[place] * m) % 10)
                words = CARRY_MESSAGE
            elif number == 1:
                mistake = (0, (product[0] + 1) % 10)
                words = f"一のくらい：{digits[0]} × {m} の九九"
            # Carries noted on every other problem, a wrong one on the first:
            # a carry cell is never marked.
            entries = steps(a, m, note_carries=number % 2 == 0, mistake=mistake)
            if number == 0:
                entries[1] = (entries[1] + 1) % 10  # every multiplicand has a tens digit
            for value in entries[:-1]:
                press(value)
            # Nothing to go on to before the answer is checked.
            self.assertFalse(self.driver.find_element(By.ID, "next-problem").is_displayed())
            press(entries[-1])
            if mistake:
                wrong_first.append((a, m))
                self.assertEqual(self.marked_wrong(), [mistake[0]])
                self.assertIn("ちがうよ", self.driver.find_element(
                    By.CSS_SELECTOR, "#figure .cell.wrong").get_attribute("aria-label"))
                self.assertEqual(self.driver.find_elements(By.CSS_SELECTOR, "#figure .cell.carry.wrong"), [])
                self.assertIn(words, self.driver.find_element(By.ID, "message").text)
                self.announced("ちがうところ")
                self.assertEqual(self.driver.find_element(By.ID, "mark").text, "✕")
                # Mended: the focus is on the wrong digit, its right one goes there.
                press(product[mistake[0]])
            self.assertEqual(self.marked_wrong(), [])
            self.announced("せいかい")
            self.assertEqual(self.driver.find_element(By.ID, "mark").text, "○")
            if by_keys:
                self.assertEqual(self.driver.switch_to.active_element.get_attribute("id"), "next-problem")
                ActionChains(self.driver).send_keys(Keys.ENTER).perform()
            else:
                self.driver.find_element(By.ID, "next-problem").click()
        return problems, wrong_first

    def test_a_whole_sheet_by_keyboard_and_by_keypad_with_marks_score_and_history(self):
        self.script("localStorage.clear()")
        # How the sheet is worked, and the button taken at its end.
        cases = [(True, "67x3", "result-again"), (False, "342x3", "result-another")]
        for number, (by_keys, kind, then) in enumerate(cases):
            with self.subTest(by_keys=by_keys):
                self.open(f"kind={kind}&seed={40 + number}")
                problems, wrong_first = self.work_sheet(by_keys)
                self.browser.wait(lambda: self.driver.find_element(By.ID, "result").is_displayed(),
                                  message="no result at the end")
                n = len(problems)
                self.assertEqual(self.driver.find_element(By.ID, "score").text, f"○ {n - 2} ／ {n}問")
                self.assertRegex(self.driver.find_element(By.ID, "time").text, r"かかった じかん：(\d+分)?\d+びょう")
                again = [li.text for li in self.driver.find_elements(By.CSS_SELECTOR, "#try-again li")]
                self.assertEqual(again, [f"{a} × {m}" for a, m in wrong_first])
                self.announced(f"{n}問のうち {n - 2}問 せいかい")
                rows = self.driver.find_elements(By.CSS_SELECTOR, "#history-table tbody tr")
                self.assertEqual(len(rows), number + 1)
                self.assertIn(f"{n - 2} ／ {n}", rows[0].text)
                # もういちど is this very sheet; あたらしいシート one of the same
                # kind with a seed of its own.
                self.driver.find_element(By.ID, then).click()
                self.browser.wait(lambda: self.script("return document.getElementById('practice')?.dataset.seed")
                                  not in (None, str(40 + number)) or then == "result-again",
                                  message="no new sheet")
                self.browser.wait(lambda: self.driver.find_elements(By.CSS_SELECTOR, "#figure .cell.current"))
                main = self.driver.find_element(By.ID, "practice")
                self.assertEqual(main.get_attribute("data-kind"), kind)
                self.assertEqual(main.get_attribute("data-seed") == str(40 + number), then == "result-again")
                if then == "result-again":
                    self.assertEqual(self.problems_on_page(), problems)
        # The history is kept across a reload, and its button empties it,
        # once asked and answered; やめる keeps it.
        self.driver.refresh()
        self.browser.wait(lambda: len(self.driver.find_elements(By.CSS_SELECTOR, "#history-table tbody tr")) == 2,
                          message="the history was not kept")
        rows = self.driver.find_elements(By.CSS_SELECTOR, "#history-table tbody tr")
        self.assertEqual([row.find_elements(By.TAG_NAME, "td")[2].text for row in rows], ["1まいめ", "1まいめ"])
        self.driver.find_element(By.ID, "clear-history").click()
        self.assertEqual(self.driver.find_element(By.ID, "clear-question").text, "きろくを ぜんぶ けしても いい？")
        self.assertEqual(self.driver.switch_to.active_element.get_attribute("id"), "keep-history")
        self.driver.find_element(By.ID, "keep-history").click()
        self.assertEqual(len(self.driver.find_elements(By.CSS_SELECTOR, "#history-table tbody tr")), 2)
        self.assertFalse(self.driver.find_element(By.ID, "confirm-clear").is_displayed())
        self.driver.find_element(By.ID, "clear-history").click()
        self.driver.find_element(By.ID, "confirm-clear").click()
        self.assertTrue(self.driver.find_element(By.ID, "history-empty").is_displayed())
        self.driver.refresh()
        self.browser.wait(lambda: self.driver.find_elements(By.ID, "history-empty"), message="history came back")
        self.assertEqual(self.script("return localStorage.length"), 0)

    def test_a_check_with_empty_cells_is_a_reminder_and_not_a_try(self):
        self.script("localStorage.clear()")
        self.open("kind=342x3&seed=11")
        problems = self.problems_on_page()
        for number, (a, m) in enumerate(problems):
            digits, product, _ = written_method(a, m)
            entries = steps(a, m, note_carries=False)
            # こたえあわせ before any digit (the first problem, by tap), and
            # with the tens and hundreds still empty (the second, by Enter).
            if number in (0, 1):
                empty = list(range(0 if number == 0 else 1, len(product)))
                if number == 1:
                    ActionChains(self.driver).send_keys(str(entries[0])).perform()
                    self.driver.find_element(By.CSS_SELECTOR, "#figure .cell.current").send_keys(Keys.ENTER)
                else:
                    self.driver.find_element(By.ID, "check").click()
                places = ["一のくらい", "十のくらい", "百のくらい", "千のくらい"]
                words = "こたえの " + "と ".join(places[p] for p in empty) + "が まだ 空いているよ。"
                self.browser.wait(lambda: self.driver.find_element(By.ID, "message").text == words,
                                  message="no reminder of the empty cells")
                self.announced(words)
                # Nothing marked: no ✕, no wrong cell; the first empty cell is next.
                self.assertEqual(self.driver.find_element(By.ID, "mark").text, "")
                self.assertEqual(self.marked_wrong(), [])
                current = self.driver.find_element(By.CSS_SELECTOR, "#figure .cell.current")
                self.assertEqual((current.get_attribute("data-kind"), current.get_attribute("data-place")),
                                 ("product", str(empty[0])))
                self.assertEqual(self.driver.switch_to.active_element, current)
                self.assertFalse(self.driver.find_element(By.ID, "next-problem").is_displayed())
                if number == 1:
                    # The ones digit is in, and the check went past the
                    # carry cell to the empty tens.
                    entries = entries[2:]
            for value in entries:
                ActionChains(self.driver).send_keys(Keys.ARROW_LEFT if value is None else str(value)).perform()
            self.announced("せいかい")
            self.driver.find_element(By.ID, "next-problem").click()
        self.browser.wait(lambda: self.driver.find_element(By.ID, "result").is_displayed(), message="no result")
        n = len(problems)
        self.assertEqual(self.driver.find_element(By.ID, "score").text, f"○ {n} ／ {n}問")
        self.assertEqual(self.driver.find_elements(By.ID, "try-again"), [])

    def test_a_sheet_left_midway_goes_on_where_it_was(self):
        self.script("localStorage.clear()")
        self.open("kind=67x3&seed=31")
        sheet = self.driver.current_url
        (a, m), (b, n) = self.problems_on_page()[:2]
        digits, product, _ = written_method(a, m)
        # The first problem wrong at first (its first try is kept), then mended.
        for value in steps(a, m, False, mistake=(0, (product[-1] + 1) % 10 if len(product) == 1 else product[0] + 1
                                                 if product[0] < 9 else 0)):
            ActionChains(self.driver).send_keys(Keys.ARROW_LEFT if value is None else str(value)).perform()
        self.browser.wait(lambda: self.marked_wrong(), message="no miss")
        ActionChains(self.driver).send_keys(str(product[0])).perform()
        self.announced("せいかい")
        self.driver.find_element(By.ID, "next-problem").click()
        # The second begun: its ones digit in, the carry cell next.
        ones = written_method(b, n)[1][0]
        ActionChains(self.driver).send_keys(str(ones)).perform()
        self.driver.get(self.server.url("/practice?kind=33x2&seed=1"))
        self.browser.wait(lambda: self.driver.find_elements(By.CSS_SELECTOR, "#figure .cell.current"))
        self.driver.get(sheet)
        self.browser.wait(lambda: self.driver.find_element(By.ID, "progress").text.startswith("2問め"),
                          message="not back at the second problem")
        ones_cell = self.driver.find_element(By.CSS_SELECTOR, "#figure .cell.product.place-0")
        self.assertEqual(ones_cell.text, str(ones))
        current = self.driver.find_element(By.CSS_SELECTOR, "#figure .cell.current")
        self.assertEqual((current.get_attribute("data-kind"), current.get_attribute("data-place")), ("carry", "1"))
        for value in steps(b, n, False)[1:]:
            ActionChains(self.driver).send_keys(Keys.ARROW_LEFT if value is None else str(value)).perform()
        self.announced("せいかい")
        self.driver.find_element(By.ID, "next-problem").click()
        for c, k in self.problems_on_page()[2:]:
            for value in steps(c, k, False):
                ActionChains(self.driver).send_keys(Keys.ARROW_LEFT if value is None else str(value)).perform()
            self.browser.wait(lambda: self.driver.find_element(By.ID, "next-problem").is_displayed())
            self.driver.find_element(By.ID, "next-problem").click()
        self.browser.wait(lambda: self.driver.find_element(By.ID, "result").is_displayed(), message="no result")
        total = len(self.problems_on_page())
        self.assertEqual(self.driver.find_element(By.ID, "score").text, f"○ {total - 1} ／ {total}問")
        self.assertEqual([li.text for li in self.driver.find_elements(By.CSS_SELECTOR, "#try-again li")],
                         [f"{a} × {m}"])
        # Finished: the sheet starts afresh next time.
        self.driver.get(sheet)
        self.browser.wait(lambda: self.driver.find_elements(By.CSS_SELECTOR, "#figure .cell.current"))
        self.assertTrue(self.driver.find_element(By.ID, "progress").text.startswith("1問め"))
        self.assertEqual([c.text for c in self.driver.find_elements(By.CSS_SELECTOR, "#figure .cell")],
                         [""] * len(self.driver.find_elements(By.CSS_SELECTOR, "#figure .cell")))

    def test_a_tablet_can_put_the_page_on_its_home_screen(self):
        self.open("kind=66x3&seed=5&sheets=2&sheet=2")
        self.browser.wait(lambda: self.script("return document.getElementById('practice').dataset.offline")
                          == "ready", message="the page was not kept for offline use")
        self.assertEqual(self.driver.find_element(By.CSS_SELECTOR, 'meta[name="theme-color"]')
                         .get_attribute("content"), "#1d4f91")
        manifest = self.driver.execute_cdp_cmd("Page.getAppManifest", {})
        self.assertIn("/practice.webmanifest?kind=66x3&", manifest["url"])
        self.assertEqual(manifest["errors"], [])
        data = json.loads(manifest["data"])
        self.assertEqual((data["short_name"], data["display"], data["scope"]), ("れんしゅう", "standalone", "./"))
        # Every icon it names is served.
        for icon in data["icons"]:
            status, headers, _ = self.server.get("/" + icon["src"])
            self.assertEqual((status, headers["Content-Type"]), (200, icon["type"]))
        # Nothing keeps Chromium from installing it; the icon opens this sheet.
        self.browser.wait(lambda: self.driver.execute_cdp_cmd("Page.getInstallabilityErrors", {})
                          ["installabilityErrors"] == [], message="not installable")
        start = urllib.parse.urlsplit(self.driver.execute_cdp_cmd("Page.getAppId", {})["appId"])
        self.assertEqual(start.path, "/practice")
        self.assertEqual({k: v for k, v in urllib.parse.parse_qsl(start.query) if k in ("kind", "seed", "sheet")},
                         {"kind": "66x3", "seed": "5", "sheet": "2"})

    def keypad_grid(self):
        """The keys as (key, row, column), rows and columns counted from 0."""
        keys = [(k.get_attribute("data-key"), k.rect) for k in self.driver.find_elements(By.CSS_SELECTOR, "#keypad .key")]
        rows = sorted({round(r["y"]) for _, r in keys})
        columns = sorted({round(r["x"]) for _, r in keys})
        return [(key, rows.index(round(r["y"])), columns.index(round(r["x"]))) for key, r in keys]

    def test_on_a_phone_the_keys_cells_and_buttons_are_where_a_finger_finds_them(self):
        for width, height in [(390, 844), (810, 1080), (1080, 810)]:
            with self.subTest(size=(width, height)):
                self.browser.resize(width, height, mobile=width < 500)
                self.script("localStorage.clear()")  # no progress kept from the size before
                self.open("kind=342x3&seed=17")
                grid = self.keypad_grid()
                # The carry cells a finger can hit: at least 44 px.
                for cell in self.driver.find_elements(By.CSS_SELECTOR, "#figure .cell"):
                    self.assertGreaterEqual(min(cell.size["height"], cell.size["width"]), 44)
                # A miss: the cell to mend is in sight, not under the keypad.
                a, m = self.problems_on_page()[0]
                for value in steps(a, m, False, mistake=(1, (written_method(a, m)[1][1] + 1) % 10)):
                    ActionChains(self.driver).send_keys(Keys.ARROW_LEFT if value is None else str(value)).perform()
                self.browser.wait(lambda: self.marked_wrong(), message="no miss")
                self.assertTrue(self.script("""
                    const cell = document.querySelector('#figure .cell.current');
                    const r = cell.getBoundingClientRect();
                    return r.top >= 0 && r.bottom <= innerHeight &&
                        cell.contains(document.elementFromPoint(r.left + r.width / 2, r.top + r.height / 2));"""))
                ActionChains(self.driver).send_keys(str(written_method(a, m)[1][1])).perform()
                self.announced("せいかい")
                # つぎの問題 is not next to the keypad's つぎ: a key's height apart at least.
                button = self.driver.find_element(By.ID, "next-problem").rect
                key = self.driver.find_element(By.CSS_SELECTOR, "#keypad .key-next").rect
                apart = max(key["x"] - (button["x"] + button["width"]), button["x"] - (key["x"] + key["width"]),
                            key["y"] - (button["y"] + button["height"]), button["y"] - (key["y"] + key["height"]))
                self.assertGreaterEqual(apart, key["height"])
                # The check page's keypad: the same keys in the same places.
                self.driver.get(self.server.url("/practice?kind=342x3&seed=17&check=1"))
                self.browser.wait(lambda: self.driver.find_elements(By.CSS_SELECTOR, "#board .answer-box"))
                self.assertEqual(self.keypad_grid(), grid)
                self.assertEqual([key for key, _, _ in grid],
                                 ["1", "2", "3", "4", "5", "6", "7", "8", "9", "erase", "0", "next"])
                self.assertEqual({(row, column) for _, row, column in grid},
                                 {(row, column) for row in range(4) for column in range(3)})

    def reach_states(self):
        """The page as a pupil sees it: at the start, after a wrong answer,
        and at the end with a history."""
        def wrong():
            self.open("kind=67x3&seed=7")
            a, m = self.problems_on_page()[0]
            for value in steps(a, m, False, mistake=(1, 0 if written_method(a, m)[1][1] else 1)):
                ActionChains(self.driver).send_keys(Keys.ARROW_LEFT if value is None else str(value)).perform()
            self.browser.wait(lambda: self.marked_wrong(), message="no mark")

        def end():
            self.open("kind=36x2&seed=8")
            self.work_sheet(by_keys=True)
            self.browser.wait(lambda: self.driver.find_element(By.ID, "result").is_displayed())

        return [("start", lambda: self.open("kind=342x3&seed=6")), ("a wrong answer", wrong), ("the end", end)]

    def test_axe_finds_no_wcag_violations_and_nothing_scrolls_sideways(self):
        self.assertTrue(os.path.exists(AXE), "run: npm ci --prefix tests/web/browser")
        for width, height in SIZES:
            self.browser.resize(width, height, mobile=width < 500)
            for name, reach in self.reach_states():
                with self.subTest(state=name, size=(width, height)):
                    reach()
                    overflow = self.script(
                        "return document.documentElement.scrollWidth - document.documentElement.clientWidth")
                    self.assertLessEqual(overflow, 0)
                    for key in self.driver.find_elements(By.CSS_SELECTOR, "#keypad .key"):
                        if key.is_displayed():
                            self.assertGreaterEqual(key.size["height"], 44)
                            self.assertGreaterEqual(key.size["width"], 44)
                    violations = self.browser.axe_violations()
                    for violation in violations:
                        print(violation)
                    self.assertEqual(violations, [])


class OfflineTest(unittest.TestCase):
    """The server stopped after the first visit: the page comes from the
    worker's cache, with the same problems, and still works."""

    def test_the_page_works_again_with_the_server_gone(self):
        server = WebServer()
        self.addCleanup(server.stop)
        browser = Chromium(size=SIZES[0])
        self.addCleanup(browser.close)
        driver = browser.driver
        url = server.url("/practice?kind=66x3&seed=12")
        driver.get(url)
        browser.wait(lambda: driver.execute_script("return document.getElementById('practice').dataset.offline")
                     == "ready", message="the page was not kept for offline use")
        shown = driver.find_element(By.ID, "problem-list").get_attribute("innerHTML")
        self.assertEqual(server.stop(), 0)
        driver.get(url)
        browser.wait(lambda: driver.find_elements(By.CSS_SELECTOR, "#figure .cell.current"),
                     message="the page did not come back offline")
        self.assertEqual(driver.find_element(By.ID, "problem-list").get_attribute("innerHTML"), shown)
        images = driver.execute_script(
            "return [...document.querySelectorAll('#figure img')].map((i) => i.complete && i.naturalWidth > 0)")
        self.assertTrue(images and all(images), images)


def work_right(test, driver, browser):
    """Every problem of the shown sheet answered right from the keyboard,
    then the result."""
    problems = [(int(li.get_attribute("data-multiplicand")), int(li.get_attribute("data-multiplier")))
                for li in driver.find_elements(By.CSS_SELECTOR, "#problem-list .problem")]
    for a, m in problems:
        for value in steps(a, m, note_carries=False):
            ActionChains(driver).send_keys(Keys.ARROW_LEFT if value is None else str(value)).perform()
        browser.wait(lambda: driver.find_element(By.ID, "next-problem").is_displayed(), message="not right")
        driver.find_element(By.ID, "next-problem").click()
    browser.wait(lambda: driver.find_element(By.ID, "result").is_displayed(), message="no result")


class ConnectionTest(unittest.TestCase):
    """Offline needs a secure context. At a plain http address that is not
    this computer (school.test, which Chromium resolves to loopback here) the
    pupils' pages say calmly that they work while connected; offline, a new
    sheet (and there every link) says it needs the connection instead of
    leading to the browser's error page. At 127.0.0.1, where offline works,
    no such note, and only the new sheet needs the connection."""

    @classmethod
    def setUpClass(cls):
        cls.server = WebServer()
        cls.addClassCleanup(cls.server.stop)
        cls.browser = Chromium(size=SIZES[0], arguments=["--host-resolver-rules=MAP school.test 127.0.0.1"])
        cls.addClassCleanup(cls.browser.close)
        cls.driver = cls.browser.driver

    def tearDown(self):
        self.driver.set_network_conditions(offline=False, latency=0, download_throughput=-1, upload_throughput=-1)
        # Nothing but the refused fetches of the probe while offline.
        self.assertEqual([m for m in self.browser.console_errors() if "ERR_INTERNET_DISCONNECTED" not in m], [])

    def offline(self):
        self.driver.set_network_conditions(offline=True, latency=0, download_throughput=0, upload_throughput=0)

    def message_after(self, link):
        here = self.driver.current_url
        # A word already there (from the link before) is not this link's:
        # the new one comes once the page's check of the connection fails.
        before = [m.text for m in self.driver.find_elements(By.ID, "network-message")]
        self.driver.find_element(By.ID, link).click()
        self.browser.wait(lambda: [m.text for m in self.driver.find_elements(By.ID, "network-message")]
                          not in ([], before), message=f"no word that {link} needs the connection")
        self.assertEqual(self.driver.current_url, here)
        return self.driver.find_element(By.ID, "network-message").text

    def test_at_a_plain_http_school_address_the_pages_say_they_need_the_connection(self):
        url = f"http://school.test:{self.server.port}/practice?kind=36x2&seed=21"
        for check in ("", "&check=1"):
            with self.subTest(check=check):
                self.driver.get(url + check)
                self.browser.wait(lambda: self.driver.find_elements(By.ID, "connection-note"),
                                  message="no note on the connection")
                self.assertFalse(self.driver.execute_script("return window.isSecureContext"))
                self.assertEqual(self.driver.find_element(By.ID, "connection-note").text,
                                 "この ページは、つながって いる ときだけ つかえるよ。")
        self.driver.get(url)
        self.browser.wait(lambda: self.driver.find_elements(By.CSS_SELECTOR, "#figure .cell.current"))
        work_right(self, self.driver, self.browser)
        self.offline()
        self.assertIn("あたらしい シートは、つながって いる ときに ひらけるよ。", self.message_after("result-another"))
        # Nothing keeps this sheet either: もういちど says so too.
        self.assertIn("いまは つながって いないので、ひらけないよ。", self.message_after("result-again"))
        # Back online, the new sheet opens.
        self.driver.set_network_conditions(offline=False, latency=0, download_throughput=-1, upload_throughput=-1)
        self.driver.find_element(By.ID, "result-another").click()
        self.browser.wait(lambda: "seed=21" not in self.driver.current_url, message="no new sheet")
        self.browser.wait(lambda: self.driver.find_elements(By.CSS_SELECTOR, "#figure .cell.current"))

    def test_at_127_0_0_1_offline_works_and_only_a_new_sheet_needs_the_connection(self):
        url = self.server.url("/practice?kind=36x2&seed=22")
        self.driver.get(url)
        self.browser.wait(lambda: self.driver.execute_script(
            "return document.getElementById('practice').dataset.offline") == "ready", message="not kept offline")
        self.assertTrue(self.driver.execute_script("return window.isSecureContext"))
        self.assertEqual(self.driver.find_elements(By.ID, "connection-note"), [])
        self.driver.get(url)  # now under the worker
        self.browser.wait(lambda: self.driver.execute_script("return Boolean(navigator.serviceWorker.controller)"))
        work_right(self, self.driver, self.browser)
        self.offline()
        self.assertIn("あたらしい シートは、つながって いる ときに ひらけるよ。", self.message_after("result-another"))
        # This very sheet comes from the worker's cache.
        self.driver.find_element(By.ID, "result-again").click()
        self.browser.wait(lambda: self.driver.find_elements(By.CSS_SELECTOR, "#figure .cell.current"),
                          message="the same sheet did not open offline")
        self.assertIn("seed=22", self.driver.current_url)


if __name__ == "__main__":
    unittest.main()
