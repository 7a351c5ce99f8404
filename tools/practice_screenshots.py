"""Takes the README's pictures of the pupils' pages on a tablet held upright
(810 x 1080), with fixed seeds, as a pupil sees them:
    docs/practice-half.png   a problem half done: digits and a carry entered
    docs/practice-wrong.png  a wrong digit marked, with the word on the step
    docs/practice-end.png    the end of a sheet: score, time, retry list, history
    docs/practice-check.png  the check page after marking answers from paper

Run by hand after a build, from the top of the tree:
    /usr/bin/python3 tools/practice_screenshots.py [build/rikomin-web]
"""

import os
import sys

from selenium.webdriver.common.actions.action_builder import ActionBuilder
from selenium.webdriver.common.by import By

from fixtures import SIZES, TOP, Chromium, WebServer

IMAGES_LOADED = """
const images = [...document.querySelectorAll('#figure img')];
return images.every((img) => img.complete && img.naturalWidth > 0);
"""


class Pupil:
    def __init__(self, browser, server):
        self.browser = browser
        self.driver = browser.driver
        self.server = server

    def open(self, query, ready="#figure .cell.current"):
        self.driver.get(self.server.url("/practice?" + query))
        self.browser.wait(lambda: self.driver.find_elements(By.CSS_SELECTOR, ready))

    def problems(self):
        return [(int(li.get_attribute("data-multiplicand")), int(li.get_attribute("data-multiplier")))
                for li in self.driver.find_elements(By.CSS_SELECTOR, "#problem-list .problem")]

    def tap(self, key):
        self.driver.find_element(By.CSS_SELECTOR, f"#keypad [data-key='{key}']").click()

    def entries(self, a, m):
        """The keys for a × m in the page's order, carries noted: ones digit,
        the carry above the tens, the tens digit, and so on."""
        digits = [int(d) for d in reversed(str(a))]
        product = [int(d) for d in reversed(str(a * m))]
        carries = [0]
        for k, d in enumerate(digits):
            carries.append((d * m + carries[k]) // 10)
        keys = []
        for k, digit in enumerate(product):
            if 1 <= k < len(digits):
                keys.append(str(carries[k]))
            keys.append(str(digit))
        return keys

    def mark_all(self):
        """まるつけする, scrolled to clear of the keypad at the screen's foot."""
        button = self.driver.find_element(By.ID, "mark-all")
        self.driver.execute_script("arguments[0].scrollIntoView({block: 'nearest'})", button)
        button.click()
        self.browser.wait(lambda: self.driver.find_element(By.ID, "result").is_displayed())

    def save(self, name):
        self.browser.wait(lambda: self.driver.execute_script(IMAGES_LOADED))
        # No focus ring of a click, and the pointer in the corner, off every
        # control, so none shows its hover border.
        pointer = ActionBuilder(self.driver)
        pointer.pointer_action.move_to_location(1, 1)
        pointer.perform()
        path = os.path.join(TOP, "docs", name)
        self.driver.save_screenshot(path)
        print(path)


def half(pupil):
    pupil.open("kind=342x3&problems=10&seed=20261215")
    a, m = pupil.problems()[0]
    # The ones digit, the carry above the tens and the tens digit.
    for key in pupil.entries(a, m)[:3]:
        pupil.tap(key)
    pupil.save("practice-half.png")


def wrong(pupil):
    pupil.open("kind=67x3&problems=10&seed=20261215")
    a, m = pupil.problems()[0]
    keys = pupil.entries(a, m)
    # The carry is noted but not added to the tens.
    tens = (a // 10 % 10) * m % 10
    keys[2] = str(tens)
    for key in keys:
        pupil.tap(key)
    pupil.browser.wait(lambda: pupil.driver.find_elements(By.CSS_SELECTOR, "#figure .cell.wrong"))
    pupil.save("practice-wrong.png")


def end(pupil):
    pupil.driver.execute_script("localStorage.clear()")
    # One sheet marked from paper before, for the history.
    pupil.open("kind=36x2&problems=10&sheets=2&sheet=2&seed=20261215&check=1", ready="#board .answer-box")
    for box, li in zip(pupil.driver.find_elements(By.CSS_SELECTOR, ".answer-box"),
                       pupil.driver.find_elements(By.CSS_SELECTOR, "#problem-list .problem")):
        box.send_keys(li.get_attribute("data-product"))
    pupil.mark_all()
    pupil.open("kind=36x2&problems=10&sheets=2&seed=20261215")
    for number, (a, m) in enumerate(pupil.problems()):
        keys = pupil.entries(a, m)
        if number in (2, 6):
            # A slip in the ones, mended after its mark.
            keys[0] = str((int(keys[0]) + 1) % 10)
        for key in keys:
            pupil.tap(key)
        if number in (2, 6):
            pupil.tap(str(a * m % 10))
        pupil.browser.wait(lambda: pupil.driver.find_element(By.ID, "mark").text == "○")
        pupil.driver.find_element(By.ID, "next-problem").click()
    pupil.browser.wait(lambda: pupil.driver.find_element(By.ID, "result").is_displayed())
    pupil.driver.execute_script("document.activeElement.blur(); window.scrollTo(0, 0)")
    pupil.save("practice-end.png")


def check(pupil):
    pupil.open("kind=sssx&problems=15&sheets=3&sheet=2&seed=20261215&check=1", ready="#board .answer-box")
    boxes = pupil.driver.find_elements(By.CSS_SELECTOR, ".answer-box")
    items = pupil.driver.find_elements(By.CSS_SELECTOR, "#problem-list .problem")
    for number, (box, li) in enumerate(zip(boxes, items)):
        product = int(li.get_attribute("data-product"))
        if number == 1:
            box.send_keys(str(product + 100))  # a slip in the hundreds
        elif number != 4:  # the fifth left empty
            box.send_keys(str(product))
    pupil.mark_all()
    pupil.driver.execute_script("document.activeElement.blur(); window.scrollTo(0, 0)")
    pupil.save("practice-check.png")


def main():
    binary = sys.argv[1] if len(sys.argv) > 1 else os.path.join(TOP, "build", "rikomin-web")
    with WebServer(binary=binary) as server:
        browser = Chromium(size=SIZES["tablet"])
        try:
            pupil = Pupil(browser, server)
            for take in (half, wrong, end, check):
                take(pupil)
        finally:
            browser.close()


if __name__ == "__main__":
    main()
