"""Takes the README's pictures of the teacher's page: docs/web-tablet.png
(810 x 1080) and docs/web-pc.png (1366 x 768), with sheets made and their
previews loaded, as a teacher sees the screen after プレビュー.

Run by hand after a build, from the top of the tree:
    /usr/bin/python3 tools/teacher_screenshots.py [build/rikomin-web]
"""

import os
import sys

from selenium.webdriver.common.actions.action_builder import ActionBuilder
from selenium.webdriver.common.by import By
from selenium.webdriver.common.keys import Keys
from selenium.webdriver.support.ui import Select

from fixtures import SIZES, TOP, Chromium, WebServer

IMAGES_LOADED = """
const images = [...document.querySelectorAll('#preview-list img, #share-qr')];
return images.length > 0 && images.every((img) => img.complete && img.naturalWidth > 0);
"""


def take(browser, server, size, path):
    driver = browser.driver
    browser.resize(*SIZES[size])
    driver.get(server.url("/"))
    driver.find_element(By.CSS_SELECTOR, "label[for=kind-67x3]").click()
    sheets = driver.find_element(By.ID, "sheets")
    sheets.clear()
    sheets.send_keys("4")
    Select(driver.find_element(By.ID, "problems")).select_by_value("20")
    driver.find_element(By.CSS_SELECTOR, "label[for=teacher-1]").click()
    driver.find_element(By.CSS_SELECTOR, "label[for=qr]").click()
    # A fixed seed: the same pictures at every run.
    seed = driver.find_element(By.ID, "seed")
    seed.send_keys(Keys.CONTROL, "a")
    seed.send_keys("20261215")
    driver.find_element(By.ID, "make").click()
    browser.wait(lambda: "20題 × 4枚" in driver.execute_script(
        "return document.getElementById('result-summary')?.textContent ?? ''"))
    browser.wait(lambda: driver.execute_script(IMAGES_LOADED), timeout=30)
    # The focus ring of the heading is the keyboard's; a click shows none.
    driver.execute_script("document.activeElement.blur()")
    if size == "pc":
        # Both panes from the top: the settings beside the sheets they make.
        driver.execute_script("window.scrollTo(0, 0)")
    else:
        # One column: the settings, and below them the sheets they make.
        driver.execute_script("document.querySelector('.settings').scrollIntoView({block: 'start'})")
    # The pointer to the screen's corner, off every control, so none shows
    # its hover border.
    pointer = ActionBuilder(driver)
    pointer.pointer_action.move_to_location(1, 1)
    pointer.perform()
    assert driver.find_element(By.ID, "seed-shown").text == "20261215"
    driver.save_screenshot(path)
    print(path)


def main():
    binary = sys.argv[1] if len(sys.argv) > 1 else os.path.join(TOP, "build", "rikomin-web")
    with WebServer(binary=binary) as server:
        browser = Chromium()
        try:
            for size in ("tablet", "pc"):
                take(browser, server, size, os.path.join(TOP, "docs", f"web-{size}.png"))
        finally:
            browser.close()


if __name__ == "__main__":
    main()
