"""The check page /practice?…&check=1 against a real rikomin-web, in Debian's
headless Chromium (Selenium): a sheet worked on paper, its answers typed in.

Its problems are those of /sheets.json for the sheet; right, wrong and empty
answers given by keyboard and by touch on the keypad are marked exactly so,
with the right answer next to each miss, the score and the history; axe-core's
WCAG 2.1 A and AA rules and no sideways scroll at the tablet's and the
phone's sizes.
"""

import os
import sys
import unittest
import urllib.parse

from selenium.webdriver.common.action_chains import ActionChains
from selenium.webdriver.common.actions import interaction
from selenium.webdriver.common.actions.action_builder import ActionBuilder
from selenium.webdriver.common.actions.pointer_input import PointerInput
from selenium.webdriver.common.by import By
from selenium.webdriver.common.keys import Keys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "browser"))

from chromium import AXE  # noqa: E402
from practice_test import SIZES, PupilPageTest, data_problems  # noqa: E402

QUERY = "kind=67x3&problems=15&sheets=3&seed=2024"


def answers_for(products):
    """What a pupil wrote on paper: mostly right, some wrong, some left
    empty; (what is typed, whether it is right) per problem."""
    out = []
    for index, product in enumerate(products):
        if index % 5 == 1:
            out.append((str(product + 10), False))  # a slip in the tens
        elif index % 5 == 3:
            out.append(("", False))
        else:
            out.append((str(product), True))
    return out


class CheckTest(PupilPageTest):

    def open(self, query=QUERY, sheet=2):
        self.driver.get(self.server.url(f"/practice?{query}&sheet={sheet}&check=1"))
        self.browser.wait(lambda: self.driver.find_elements(By.CSS_SELECTOR, "#board .answer-box"),
                          message="the answer boxes did not appear")

    def boxes(self):
        return self.driver.find_elements(By.CSS_SELECTOR, "#problem-list .answer-box")

    def products(self):
        return [int(li.get_attribute("data-product"))
                for li in self.driver.find_elements(By.CSS_SELECTOR, "#problem-list .problem")]

    def announced(self, words):
        self.browser.wait(lambda: words in self.script("return document.getElementById('announce').textContent"),
                          message=f"not announced: {words}")

    def tap(self, element):
        """A finger's tap, as a touch pointer (not a mouse click)."""
        touch = ActionBuilder(self.driver, mouse=PointerInput(interaction.POINTER_TOUCH, "finger"))
        touch.pointer_action.move_to(element).pointer_down().pointer_up()
        touch.perform()

    def test_the_problems_are_those_of_the_sheet_in_the_data_and_on_the_practice_page(self):
        _, _, data = self.server.get(f"/sheets.json?{QUERY}")
        expected = data_problems(data, 2)
        self.assertEqual(len(expected), 15)
        self.open()
        shown = [(int(li.get_attribute("data-position")), int(li.get_attribute("data-multiplicand")),
                  int(li.get_attribute("data-multiplier")), int(li.get_attribute("data-product")))
                 for li in self.driver.find_elements(By.CSS_SELECTOR, "#problem-list .problem")]
        self.assertEqual(shown, expected)
        # Each box is labelled with its problem, as the pupil reads it.
        labels = [self.driver.find_element(By.CSS_SELECTOR, f"label[for={box.get_attribute('id')}]")
                  .get_attribute("textContent") for box in self.boxes()]
        self.assertEqual(labels, [f"{n}問め {a} × {m} ＝" for n, a, m, _ in expected])
        self.assertIn("こたえあわせ", self.driver.title)
        self.assertIn("2まいめ", self.driver.title)
        self.assertIn("2まいめの こたえあわせ", self.driver.find_element(By.TAG_NAME, "h1").text)
        # The practice page of the same sheet lists the very same problems.
        _, _, html = self.server.get(f"/practice?{QUERY}&sheet=2")
        for _, a, m, product in expected:
            self.assertIn(f'data-multiplicand="{a}" data-multiplier="{m}" data-product="{product}"', html.decode())

    def mark_and_verify(self, answers):
        products = self.products()
        right = sum(1 for _, ok in answers if ok)
        n = len(products)
        items = self.driver.find_elements(By.CSS_SELECTOR, "#problem-list .problem")
        for index, ((typed, ok), item) in enumerate(zip(answers, items)):
            with self.subTest(problem=index + 1, typed=typed):
                state = "right" if ok else "missed" if typed else "empty"
                self.assertEqual(item.get_attribute("class").split()[-1], state)
                # An empty box is not a ✕: it says it is not filled yet, and
                # gives no answer away.
                marks = [e.text for e in item.find_elements(By.CSS_SELECTOR, ".verdict .mark")]
                self.assertEqual(marks, {"right": ["○"], "missed": ["✕"], "empty": []}[state])
                self.assertEqual(item.find_element(By.CLASS_NAME, "verdict").get_attribute("textContent"),
                                 {"right": "○せいかい", "missed": f"✕ちがうよ。こたえは {products[index]}",
                                  "empty": "まだ 入れていないよ"}[state])
                self.assertEqual(item.find_element(By.CLASS_NAME, "answer-box").get_attribute("value"), typed)
        self.assertEqual(self.driver.find_element(By.ID, "score").text, f"○ {right} ／ {n}問")
        missed = "、".join(f"{i + 1}問め" for i, (typed, ok) in enumerate(answers) if typed and not ok)
        empty = "、".join(f"{i + 1}問め" for i, (typed, _) in enumerate(answers) if not typed)
        self.announced(f"{n}問のうち {right}問 せいかい。" + ("ぜんぶ せいかい！" if right == n else "")
                       + (f"✕は {missed}。" if missed else "") + (f"まだ 入れていないのは {empty}。" if empty else ""))
        self.assertEqual(self.driver.switch_to.active_element.get_attribute("id"), "result-title")
        self.assertFalse(self.driver.find_element(By.ID, "keypad").is_displayed())
        row = self.driver.find_element(By.CSS_SELECTOR, "#history-table tbody tr").text
        self.assertIn("（こたえあわせ）", row)
        self.assertIn(f"{right} ／ {n}", row)
        # On to the same sheet step by step, or to this page again.
        links = {link: urllib.parse.urlsplit(self.driver.find_element(By.ID, link).get_attribute("href"))
                 for link in ("result-practice", "result-again")}
        here = urllib.parse.urlsplit(self.driver.current_url)
        self.assertEqual(links["result-practice"].path, here.path)
        practice = urllib.parse.parse_qs(links["result-practice"].query)
        self.assertNotIn("check", practice)
        self.assertEqual(practice["sheet"], ["2"])
        self.assertEqual(urllib.parse.parse_qs(links["result-again"].query),
                         {**practice, "check": ["1"]})
        for name, value in urllib.parse.parse_qsl(QUERY):
            self.assertEqual(practice[name], [value])

    def button_in_sight(self, name):
        """The button scrolled to the middle, clear of the keypad, as a pupil would."""
        button = self.driver.find_element(By.ID, name)
        self.script("arguments[0].scrollIntoView({block: 'center'})", button)
        return button

    def reminded_of_empty_boxes(self, answers):
        """まるつけする with empty boxes: a reminder naming them, the first
        one to fill, nothing marked and nothing kept in the history."""
        empty = [index for index, (typed, _) in enumerate(answers) if not typed]
        words = "まだ 入れていない こたえが あるよ：" + "、".join(f"({i + 1})" for i in empty) + "。"
        self.browser.wait(lambda: words in self.driver.find_element(By.ID, "reminder").text,
                          message="no reminder of the empty boxes")
        self.announced(words)
        self.assertEqual(self.driver.switch_to.active_element.get_attribute("id"), f"answer-{empty[0] + 1}")
        # The words under that box, in sight and not under the keypad.
        self.assertEqual(self.driver.find_element(By.CSS_SELECTOR, f"#problem-list .problem:nth-child({empty[0] + 1}) #reminder").text[:len(words)], words)
        self.assertTrue(self.script("""
            const r = document.getElementById('reminder').getBoundingClientRect();
            return r.top >= 0 && r.bottom <= innerHeight &&
                document.getElementById('reminder').contains(document.elementFromPoint(r.left + 10, r.top + r.height / 2));"""))
        self.assertEqual(self.driver.find_elements(By.CSS_SELECTOR, "#problem-list .right, #problem-list .missed"), [])
        self.assertFalse(self.driver.find_element(By.ID, "result").is_displayed())
        self.assertTrue(self.driver.find_element(By.ID, "keypad").is_displayed())
        self.assertEqual(self.script("return localStorage.length"), 0)

    def test_right_wrong_and_empty_answers_by_keyboard_are_marked_so(self):
        self.script("localStorage.clear()")
        self.open()
        answers = answers_for(self.products())
        # Tab reaches the first box; Enter goes on to the next one, and from
        # the last to the button, which Enter presses.
        ActionChains(self.driver).send_keys(Keys.TAB).perform()
        for index, (typed, _) in enumerate(answers):
            self.assertEqual(self.driver.switch_to.active_element.get_attribute("id"), f"answer-{index + 1}")
            if index == 0:
                # A tablet's Japanese keyboard may give full-width digits;
                # anything but a digit is dropped.
                keys = "".join(chr(ord(d) - ord("0") + ord("０")) for d in typed[:-1]) + "x" + typed[-1]
            else:
                keys = typed
            ActionChains(self.driver).send_keys(keys).perform()
            if typed:
                self.announced(f"{index + 1}問め {typed}")
            ActionChains(self.driver).send_keys(Keys.ENTER).perform()
        self.assertEqual(self.driver.switch_to.active_element.get_attribute("id"), "mark-all")
        ActionChains(self.driver).send_keys(Keys.ENTER).perform()
        self.reminded_of_empty_boxes(answers)
        # Left empty on paper too: asked again, the sheet is marked as it is.
        ActionChains(self.driver).key_down(Keys.SHIFT).send_keys(Keys.TAB).key_up(Keys.SHIFT).perform()
        self.driver.find_element(By.ID, "mark-all").send_keys(Keys.ENTER)
        self.browser.wait(lambda: self.driver.find_element(By.ID, "result").is_displayed(), message="not marked")
        self.mark_and_verify(answers)

    def test_right_wrong_and_empty_answers_by_touch_are_marked_so(self):
        self.script("localStorage.clear()")
        self.open()
        answers = answers_for(self.products())
        keypad = {key.get_attribute("data-key"): key
                  for key in self.driver.find_elements(By.CSS_SELECTOR, "#keypad .key")}
        # The keypad writes in the first box from the start.
        for index, (typed, _) in enumerate(answers):
            if index == 2:
                # A slip mended with 消す.
                self.tap(keypad["9"])
                self.announced(f"{index + 1}問め 9")
                self.tap(keypad["erase"])
                self.announced(f"{index + 1}問め から")
            for digit in typed:
                self.tap(keypad[digit])
            if typed:
                self.announced(f"{index + 1}問め {typed}")
            self.tap(keypad["next"])
        # A tap on a box chooses it: the first one again, mended from the keypad.
        boxes = self.boxes()
        self.tap(boxes[0])
        self.tap(keypad["erase"])
        self.tap(keypad[answers[0][0][-1]])
        self.assertEqual(boxes[0].get_attribute("value"), answers[0][0])
        self.assertEqual(boxes[1].get_attribute("value"), answers[1][0])
        # つぎ after the last box brings the button into sight above the keypad.
        self.tap(boxes[-1])
        self.tap(keypad["next"])
        self.assertEqual(self.driver.switch_to.active_element.get_attribute("id"), "mark-all")
        self.tap(self.driver.find_element(By.ID, "mark-all"))
        self.reminded_of_empty_boxes(answers)
        self.tap(self.button_in_sight("mark-all"))
        self.browser.wait(lambda: self.driver.find_element(By.ID, "result").is_displayed(), message="not marked")
        self.mark_and_verify(answers)

    def test_a_box_filled_after_the_reminder_is_marked_and_a_full_sheet_needs_no_reminder(self):
        self.script("localStorage.clear()")
        self.open()
        products = self.products()
        boxes = self.boxes()
        for box, product in zip(boxes[1:], products[1:]):
            box.send_keys(str(product))
        self.button_in_sight("mark-all").click()
        self.reminded_of_empty_boxes([("", False)] + [(str(p), True) for p in products[1:]])
        # The reminder's box filled: marked at once, all right.
        self.driver.switch_to.active_element.send_keys(str(products[0]))
        self.button_in_sight("mark-all").click()
        self.browser.wait(lambda: self.driver.find_element(By.ID, "result").is_displayed(), message="not marked")
        self.mark_and_verify([(str(p), True) for p in products])

    def test_practice_after_marking_is_of_the_missed_problems_only(self):
        self.script("localStorage.clear()")
        self.open()
        products = self.products()
        missed = [2, 7, 12]
        for number, (box, product) in enumerate(zip(self.boxes(), products), start=1):
            box.send_keys(str(product + 1 if number in missed else product))
        self.button_in_sight("mark-all").click()
        self.browser.wait(lambda: self.driver.find_element(By.ID, "result").is_displayed(), message="not marked")
        shown = [(int(li.get_attribute("data-multiplicand")), int(li.get_attribute("data-multiplier")))
                 for li in self.driver.find_elements(By.CSS_SELECTOR, "#problem-list .problem")]
        link = self.driver.find_element(By.ID, "result-practice")
        self.assertTrue(link.get_attribute("href").endswith("#problems=2,7,12"), link.get_attribute("href"))
        link.click()
        self.browser.wait(lambda: self.driver.find_elements(By.CSS_SELECTOR, "#figure .cell.current"),
                          message="the practice page did not open")
        self.assertEqual(self.driver.find_element(By.ID, "progress").text, "1問め ／ 3問")
        self.assertEqual(self.driver.find_element(By.CSS_SELECTOR, ".about").text, "2まいめの ✕だった 問題 3問")
        a, m = shown[missed[0] - 1]
        self.assertEqual(self.driver.find_element(By.ID, "problem-title").get_attribute("textContent"),
                         f"1問め {a} × {m}")

    def test_axe_finds_no_wcag_violations_and_nothing_scrolls_sideways(self):
        self.assertTrue(os.path.exists(AXE), "run: npm ci --prefix tests/web/browser")
        for width, height in SIZES:
            self.browser.resize(width, height, mobile=width < 500)
            self.open(QUERY.replace("problems=15", "problems=40").replace("67x3", "sssx"))
            answers = answers_for(self.products())
            for box, (typed, _) in zip(self.boxes()[:6], answers):
                box.send_keys(typed)
            for state in ("typed", "marked"):
                if state == "marked":
                    # Scrolled to, as a pupil would, clear of the keypad.
                    button = self.driver.find_element(By.ID, "mark-all")
                    self.script("arguments[0].scrollIntoView({block: 'nearest'})", button)
                    button.click()
                    # The reminder of the empty boxes first, then marked as it is.
                    self.browser.wait(lambda: self.driver.find_element(By.ID, "reminder").text)
                    self.script("arguments[0].scrollIntoView({block: 'nearest'})", button)
                    button.click()
                    self.browser.wait(lambda: self.driver.find_element(By.ID, "result").is_displayed())
                with self.subTest(state=state, size=(width, height)):
                    overflow = self.script(
                        "return document.documentElement.scrollWidth - document.documentElement.clientWidth")
                    self.assertLessEqual(overflow, 0)
                    for target in self.driver.find_elements(By.CSS_SELECTOR, "#keypad .key, .answer-box, .action"):
                        if target.is_displayed():
                            self.assertGreaterEqual(target.size["height"], 44)
                            self.assertGreaterEqual(target.size["width"], 44)
                    violations = self.browser.axe_violations()
                    for violation in violations:
                        print(violation)
                    self.assertEqual(violations, [])


if __name__ == "__main__":
    unittest.main()
