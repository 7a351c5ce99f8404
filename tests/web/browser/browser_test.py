"""The teacher's page in a real browser: Debian's headless Chromium driven by
Selenium against a real rikomin-web on loopback.

With script: a kind and counts chosen by clicks, the live preview, the PDF
downloaded as the browser saves it; the layouts at a tablet's, a PC's and a
phone's size; the whole flow by keyboard alone; axe-core's WCAG 2.1 A and AA
rules on the empty page, the sheets made and the errors. Without script: the
same flow through the plain form. One server and one Chromium per class.
"""

import datetime
import http.server
import os
import re
import subprocess
import threading
import unittest
import urllib.error
import urllib.parse
import urllib.request

from selenium.webdriver.common.action_chains import ActionChains
from selenium.webdriver.common.by import By
from selenium.webdriver.common.keys import Keys
from selenium.webdriver.support.ui import Select

from chromium import AXE, SIZES, Chromium
from rikomin_web import WebServer, start_with_print_form

HERE = os.path.dirname(os.path.abspath(__file__))

# The file name the browser saves:
# かけ算_<caption>_<date>_<problems>題×<sheets>枚[_先生用つき]_番号<seed>.pdf
PDF_NAME = re.compile(r"^かけ算_(?P<caption>.+)_(?P<date>\d{4}-\d{2}-\d{2})_(?P<problems>\d+)題×(?P<sheets>\d+)枚"
                      r"(?P<teacher>_先生用つき)?_番号(?P<seed>\d+)\.pdf$")
# Qt writes the time of writing into every PDF; two PDFs of the same sheets
# differ in these bytes only.
CREATION_DATE = re.compile(rb"/CreationDate \(D:[0-9Z+\-']+\)")

# Everything a finger or a pointer acts on.
# A radio button or check box is hit by its whole label.
TARGETS = ("a[href], button, select, input:not([type=radio]):not([type=checkbox]):not([type=hidden]), "
           "label.kind, label.choice")

IMAGES_LOADED = """
const images = [...document.querySelectorAll('#preview-list img, #share-qr')];
return images.length > 0 && images.every((img) => img.complete && img.naturalWidth > 0);
"""


def pdf_pages(path):
    info = subprocess.run(["pdfinfo", path], capture_output=True, text=True, check=True).stdout
    return int(re.search(r"^Pages:\s+(\d+)$", info, re.M).group(1))


def same_sheets(a, b):
    """The same PDF but for the moment it was written."""
    return CREATION_DATE.sub(b"", a) == CREATION_DATE.sub(b"", b)


class PageTest(unittest.TestCase):
    """A server and a browser for every test of the class."""

    javascript = True

    @classmethod
    def setUpClass(cls):
        cls.server = WebServer()
        cls.addClassCleanup(cls.server.stop)
        cls.browser = Chromium(javascript=cls.javascript)
        cls.addClassCleanup(cls.browser.close)
        cls.driver = cls.browser.driver

    def setUp(self):
        self.browser.resize(*SIZES["pc"])
        self.browser.clear_downloads()
        self.browser.console_errors()

    def tearDown(self):
        # No script error and nothing refused by the content security policy.
        self.assertEqual(self.browser.console_errors(), [])

    def open(self, path="/"):
        self.driver.get(self.server.url(path))

    def css(self, selector):
        return self.driver.find_element(By.CSS_SELECTOR, selector)

    def script(self, code, *args):
        return self.driver.execute_script(code, *args)

    def wait_for_previews(self):
        # Previews load lazily: each is brought into view once.
        for image in self.driver.find_elements(By.CSS_SELECTOR, "#preview-list img"):
            self.script("arguments[0].scrollIntoView({block: 'center'})", image)
        self.browser.wait(lambda: self.script(IMAGES_LOADED), message="previews did not load")

    def check_download(self, query, pages, caption):
        """The one download: its name, its page count, and that it is
        GET /sheets.pdf with `query` (None: not compared)."""
        names = self.browser.downloaded()
        self.assertEqual(len(names), 1, names)
        name = names[0]
        path = os.path.join(self.browser.downloads, name)
        found = PDF_NAME.match(name)
        self.assertIsNotNone(found, name)
        self.assertEqual(found["caption"], caption)
        today = datetime.date.today()
        self.assertIn(found["date"], {today.isoformat(), (today - datetime.timedelta(days=1)).isoformat()})
        self.assertEqual(pdf_pages(path), pages)
        if query is None:
            return
        asked = urllib.parse.parse_qs(query)
        self.assertEqual((found["problems"], found["sheets"], found["seed"], bool(found["teacher"])),
                         (asked["problems"][0], asked["sheets"][0], asked["seed"][0], asked["teacher"][0] != "0"), name)
        status, _, body = self.server.get("/sheets.pdf?" + query)
        self.assertEqual(status, 200)
        with open(path, "rb") as saved:
            self.assertTrue(same_sheets(saved.read(), body), f"{name} is not the sheets of {query}")

    def text(self, element_id):
        """The text of an element that the live preview may replace at any moment."""
        return self.script("return document.getElementById(arguments[0])?.textContent ?? ''", element_id)

    def shown_seed(self):
        seed = self.text("seed-shown")
        self.assertRegex(seed, r"^\d+$")
        return seed


class WithScript(PageTest):
    def test_chosen_sheets_preview_live_and_download_as_shown(self):
        self.open()
        self.assertEqual(self.script("return document.documentElement.lang"), "ja")
        self.css("label[for=kind-67x3]").click()
        # The preview follows each change without a new page.
        self.script("window.samePage = true")
        self.browser.wait(lambda: self.driver.find_elements(By.ID, "result"), message="no live preview")
        sheets = self.css("#sheets")
        sheets.send_keys(Keys.CONTROL, "a")
        sheets.send_keys("3")
        Select(self.css("#problems")).select_by_value("20")
        self.css("label[for=teacher-after]").click()
        self.browser.wait(lambda: "20題 × 3枚（先生用の控えつき）、A4、全部で6ページ" in self.text("result-summary"),
                          message="the preview did not follow the settings")
        self.assertTrue(self.script("return window.samePage === true"), "the page was loaded anew")
        self.wait_for_previews()
        self.assertEqual(len(self.driver.find_elements(By.CSS_SELECTOR, "#preview-list img")), 4)

        seed = self.shown_seed()
        # The seed stays with the sheets: in the box, in the address and in every link.
        self.assertEqual(self.css("#seed").get_attribute("value"), seed)
        query = f"kind=67x3&problems=20&sheets=3&name=1&answers=0&teacher=after&paper=A4&seed={seed}"
        self.assertEqual(urllib.parse.urlsplit(self.driver.current_url).query, query)
        self.assertTrue(self.css("#download").get_attribute("href").endswith("sheets.pdf?" + query))
        self.assertIn("?" + query, self.css("#share-link").text)

        self.css("#download").click()
        self.check_download(query, pages=6, caption="67×3")
        # The form's own download button gives the sheets shown, too.
        self.browser.clear_downloads()
        self.css("#direct-download").click()
        self.check_download(query, pages=6, caption="67×3")

        # 別の問題にする: the same settings, a new seed, still the same page.
        self.css("#reseed").click()
        self.browser.wait(lambda: self.text("seed-shown") != seed, message="no new seed")
        self.assertTrue(self.script("return window.samePage === true"))
        self.assertIn("20題 × 3枚", self.text("result-summary"))

    def test_a_mistake_is_shown_at_its_field_and_in_the_summary_and_goes_when_mended(self):
        self.open("/?kind=36x2&seed=5")
        sheets = self.css("#sheets")
        sheets.send_keys(Keys.CONTROL, "a")
        sheets.send_keys("500")
        self.browser.wait(lambda: self.driver.find_elements(By.ID, "sheets-error"), message="no error shown")
        self.assertEqual(sheets.get_attribute("aria-invalid"), "true")
        self.assertIn("sheets-error", sheets.get_attribute("aria-describedby"))
        self.assertIn("100", self.css("#error-summary").text)
        self.assertEqual(self.script("return document.title").split("：")[0], "エラー")
        self.assertEqual(self.driver.find_elements(By.ID, "result"), [])
        # The summary's link leads to the field.
        self.css("#error-summary a").click()
        # The browser moves the focus after the click's own handling.
        self.browser.wait(lambda: self.script("return document.activeElement.id") == "sheets",
                          message="the summary's link did not lead to the field")

        sheets.send_keys(Keys.CONTROL, "a")
        sheets.send_keys("2", Keys.TAB)
        self.browser.wait(lambda: self.driver.find_elements(By.ID, "result"), message="no sheets after mending")
        self.assertEqual(self.driver.find_elements(By.ID, "error-summary"), [])
        self.assertEqual(self.driver.find_elements(By.ID, "sheets-error"), [])
        self.assertIsNone(sheets.get_attribute("aria-invalid"))
        self.assertEqual(self.shown_seed(), "5")

    def test_no_sideways_scroll_and_large_targets_at_each_size(self):
        for size, (width, height) in SIZES.items():
            self.browser.resize(width, height, mobile=size == "phone")
            for path in ("/?kind=334x3&sheets=3&teacher=1&answers=1&paper=B5&seed=8", "/?kind=67x3&sheets=0"):
                with self.subTest(size=size, page=path):
                    self.open(path)
                    self.assertEqual(self.script("return window.innerWidth"), width)
                    self.assertLessEqual(self.script("return document.documentElement.scrollWidth"),
                                         self.script("return document.documentElement.clientWidth"))
                    small = self.script("""
                        return [...document.querySelectorAll(arguments[0])].flatMap((element) => {
                            const box = element.getBoundingClientRect();
                            if (box.right <= 0 || box.width === 0) return [];  // the skip link, unfocused
                            const button = element.matches('button, .button');
                            return box.height < 44 || (button && box.width < 44)
                                ? [`${element.id || element.htmlFor || element.textContent}: ` +
                                   `${Math.round(box.width)}x${Math.round(box.height)}`] : [];
                        });""", TARGETS)
                    self.assertEqual(small, [])
                    count = self.script("return document.querySelectorAll(arguments[0]).length", TARGETS)
                    self.assertGreater(count, 30)

    def test_keyboard_alone_from_the_top_to_the_download(self):
        self.open()
        seen = []

        def press(*sequence):
            ActionChains(self.driver).send_keys(*sequence).perform()
            focused = self.script("""
                const element = document.activeElement;
                const style = getComputedStyle(element);
                return [element.id || element.className, style.outlineStyle, style.boxShadow];""")
            seen.append(focused[0])
            self.assertTrue(focused[1] != "none" or focused[2] != "none", f"no focus ring on {focused[0]}")
            return focused[0]

        def tab_to(target, limit=20):
            for _ in range(limit):
                if press(Keys.TAB) == target:
                    return
            self.fail(f"Tab did not reach {target}: {seen}")

        self.assertEqual(press(Keys.TAB), "skip")
        self.assertGreaterEqual(self.script("return document.activeElement.getBoundingClientRect().height"), 44)
        # The kinds are one stop: Space chooses, the arrows move and choose.
        self.assertEqual(press(Keys.TAB), "kind-33x2")
        press(Keys.SPACE)
        self.assertTrue(self.css("#kind-33x2").is_selected())
        self.assertEqual(press(Keys.ARROW_RIGHT), "kind-63x2")
        self.assertEqual(press(Keys.ARROW_DOWN), "kind-36x2")
        self.assertTrue(self.css("#kind-36x2").is_selected())
        self.assertEqual(press(Keys.TAB), "sheets")
        press(Keys.ARROW_UP)
        press(Keys.ARROW_UP)
        self.assertEqual(self.css("#sheets").get_attribute("value"), "3")
        self.assertEqual(press(Keys.TAB), "problems")
        press(Keys.ARROW_DOWN)  # 15題
        tab_to("answers-0")
        press(Keys.ARROW_RIGHT)  # あり（ページの下に）
        self.assertTrue(self.css("#answers-1").is_selected())
        tab_to("make")
        press(Keys.ENTER)
        self.browser.wait(lambda: self.script("return document.activeElement.id") == "result-title"
                          and "15題 × 3枚" in self.text("result-summary"),
                          message="the sheets made did not take the focus")
        tab_to("download", limit=3)
        href = self.css("#download").get_attribute("href")
        self.assertIn("kind=36x2&problems=15&sheets=3&name=1&answers=1&teacher=0&paper=A4&seed=", href)
        press(Keys.ENTER)
        self.check_download(urllib.parse.urlsplit(href).query, pages=3, caption="36×2")

    def test_on_one_column_a_tapped_kind_brings_its_sheets_into_sight(self):
        for size in ("phone", "tablet"):
            with self.subTest(size=size):
                self.browser.resize(*SIZES[size], mobile=size == "phone")
                self.open()
                self.css("label[for=kind-67x3]").click()
                self.browser.wait(lambda: self.driver.find_elements(By.ID, "result"), message="no sheets")
                self.browser.wait(lambda: self.script("""
                    const top = document.getElementById('result').getBoundingClientRect().top;
                    return top > -1 && top < window.innerHeight / 2;"""), timeout=5,
                    message="the sheets made stayed out of sight")
                # The focus stays with the kinds, for the next choice.
                self.assertEqual(self.script("return document.activeElement.id"), "kind-67x3")
        # Chosen by keyboard, nothing scrolls: the kinds stay in sight.
        self.open()
        self.css("#kind-33x2").send_keys(Keys.SPACE)
        self.browser.wait(lambda: "33×2" in self.text("result-summary"), message="no sheets by keyboard")
        self.assertEqual(self.script("return window.scrollY"), 0)

    def test_the_share_link_is_copied(self):
        self.open("/?kind=67x3&sheets=2&seed=5")
        origin = self.server.url("/").rstrip("/")
        self.driver.execute_cdp_cmd("Browser.grantPermissions", {
            "origin": origin, "permissions": ["clipboardReadWrite", "clipboardSanitizedWrite"]})
        button = self.css("#copy-share")
        self.assertTrue(button.is_displayed())
        button.click()
        self.browser.wait(lambda: button.text == "コピーしました", message="not copied")
        copied = self.driver.execute_async_script("""
            const done = arguments[arguments.length - 1];
            navigator.clipboard.readText().then(done, (error) => done(`error: ${error}`));""")
        self.assertEqual(copied, self.css("#share-link").get_attribute("href"))
        self.assertIn("seed=5", copied)
        self.browser.wait(lambda: "コピーしました" in self.text("status"), message="not said")

    def test_axe_finds_no_wcag_violations(self):
        self.assertTrue(os.path.exists(AXE), "run: npm ci --prefix tests/web/browser")

        def live_error():
            self.open("/?kind=67x3&seed=3")
            self.css("#seed").send_keys("x", Keys.TAB)
            self.browser.wait(lambda: self.driver.find_elements(By.ID, "seed-error"), message="no live error")

        states = [
            ("the empty page", lambda: self.open("/")),
            ("sheets made", lambda: (self.open("/?kind=342x3&sheets=5&teacher=after&answers=1&seed=2"),
                                     self.wait_for_previews())),
            ("an error from the server", lambda: self.open("/?kind=67x3&sheets=500")),
            ("an error found while typing", live_error),
        ]
        for size in ("pc", "phone"):
            self.browser.resize(*SIZES[size], mobile=size == "phone")
            for name, reach in states:
                with self.subTest(state=name, size=size):
                    reach()
                    violations = self.browser.axe_violations()
                    for violation in violations:
                        print(violation)
                    self.assertEqual(violations, [])


# What a reverse proxy answers when the service behind it is gone (nginx's
# own page), and what the service itself answers when it is full.
PROXY_502 = ("text/html", b"<html>\r\n<head><title>502 Bad Gateway</title></head>\r\n<body>\r\n"
             b"<center><h1>502 Bad Gateway</h1></center>\r\n<hr><center>nginx</center>\r\n</body>\r\n</html>\r\n")
SERVER_503 = ("text/plain; charset=utf-8", "混み合っています。少し待ってから、もう一度ためしてください。\n".encode())


class FaultyProxy(http.server.ThreadingHTTPServer):
    """A test's own reverse proxy on loopback: passes every GET on to the
    server, but, while `failure` is set, answers the page's requests (/?...)
    with that (content type, body) and status instead."""

    def __init__(self, upstream):
        self.upstream = upstream
        self.failure = None  # (status, (content type, body))
        super().__init__(("127.0.0.1", 0), ProxyHandler)
        self.thread = threading.Thread(target=self.serve_forever, daemon=True)
        self.thread.start()

    def url(self, path):
        return f"http://127.0.0.1:{self.server_address[1]}{path}"

    def stop(self):
        self.shutdown()
        self.server_close()
        self.thread.join(timeout=10)


class ProxyHandler(http.server.BaseHTTPRequestHandler):
    def do_GET(self):
        failure = self.server.failure
        if failure and self.path.startswith("/?"):
            status, (content_type, body) = failure
            return self.answer(status, [("Content-Type", content_type)], body)
        headers = {name: value for name, value in self.headers.items()
                   if name.lower() in ("accept", "cookie", "if-none-match")}
        request = urllib.request.Request(self.server.upstream + self.path, headers=headers)
        try:
            with urllib.request.urlopen(request, timeout=60) as response:
                status, answer_headers, body = response.status, response.headers, response.read()
        except urllib.error.HTTPError as error:
            status, answer_headers, body = error.code, error.headers, error.read()
        passed = [(name, value) for name, value in answer_headers.items()
                  if name.lower() not in ("connection", "transfer-encoding", "content-length", "keep-alive")]
        self.answer(status, passed, body)

    def answer(self, status, headers, body):
        self.send_response(status)
        for name, value in headers:
            self.send_header(name, value)
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def log_message(self, *args):
        pass


class LiveUpdateFailure(PageTest):
    """The live preview when the server's page does not come: a proxy's 502
    page, the server's plain 503. What was shown stays, and the teacher is
    told, on the screen and by the live region."""

    @classmethod
    def setUpClass(cls):
        # Printing on (nothing is printed): the print form must stay too.
        cls.server = start_with_print_form(cls, "live-queue", "live")
        cls.proxy = FaultyProxy(cls.server.url("").rstrip("/"))
        cls.addClassCleanup(cls.proxy.stop)
        cls.browser = Chromium()
        cls.addClassCleanup(cls.browser.close)
        cls.driver = cls.browser.driver

    def tearDown(self):
        # The failed requests are logged by the browser on purpose; nothing else may be.
        errors = [e for e in self.browser.console_errors() if not re.search(r"status of 50[23]", e)]
        self.assertEqual(errors, [])

    def state(self):
        return self.script("""
            const status = document.getElementById('status');
            const box = status.getBoundingClientRect();
            return {
                title: document.title,
                form: Boolean(document.querySelector('#print form[action=print] #passphrase')),
                busy: document.getElementById('result')?.getAttribute('aria-busy') ?? null,
                summary: document.getElementById('result-summary')?.textContent ?? '',
                status: status.textContent,
                shown: box.width > 1 && box.height > 1,
            };""")

    def test_a_failed_update_keeps_the_page_and_says_so(self):
        for status, answer in ((502, PROXY_502), (503, SERVER_503)):
            with self.subTest(status=status):
                self.proxy.failure = None
                self.driver.get(self.proxy.url("/?kind=67x3&sheets=2&seed=5"))
                before = self.state()
                self.assertTrue(before["form"])
                self.assertIn("10題 × 2枚", before["summary"])

                self.proxy.failure = (status, answer)
                Select(self.css("#problems")).select_by_value("20")
                self.browser.wait(lambda: "できませんでした" in self.state()["status"], message="no failure said")
                after = self.state()
                self.assertEqual(after["title"], before["title"])
                self.assertTrue(after["form"], "the print form went")
                self.assertIsNone(after["busy"])
                self.assertEqual(after["summary"], before["summary"])
                self.assertNotIn("更新しました", after["status"])
                self.assertTrue(after["shown"], "the failure is not on the screen")

                # The server answers again: the next change is shown, the failure gone.
                self.proxy.failure = None
                Select(self.css("#problems")).select_by_value("15")
                self.browser.wait(lambda: "15題 × 2枚" in self.state()["summary"], message="no update after")
                self.browser.wait(lambda: "更新しました" in self.state()["status"], message="no update said")
                self.assertFalse(self.state()["shown"])


class WithoutScript(PageTest):
    javascript = False

    def test_the_plain_form_makes_previews_links_and_downloads(self):
        self.open()
        self.css("label[for=kind-36x2]").click()
        sheets = self.css("#sheets")
        sheets.clear()
        sheets.send_keys("2")
        Select(self.css("#problems")).select_by_value("15")
        self.css("label[for=answers-1]").click()
        self.assertEqual(self.driver.find_elements(By.ID, "result"), [], "script ran")
        self.css("#make").click()

        self.browser.wait(lambda: self.driver.find_elements(By.ID, "result"), message="no sheets page")
        seed = self.shown_seed()
        query = f"kind=36x2&problems=15&sheets=2&name=1&answers=1&teacher=0&paper=A4&seed={seed}"
        self.assertIn(f"?{query}", self.css("#share-link").text)
        self.assertEqual(self.css("#seed").get_attribute("value"), seed)
        self.wait_for_previews()

        self.css("#download").click()
        self.check_download(query, pages=2, caption="36×2")
        # The form's own download button: the seed is in the form now, so
        # it is the same sheets again.
        self.browser.clear_downloads()
        self.css("#direct-download").click()
        self.check_download(query, pages=2, caption="36×2")

    def test_the_browser_asks_for_a_kind_before_a_download(self):
        self.open()
        self.css("#direct-download").click()
        self.assertFalse(self.script("return document.getElementById('kind-33x2').validity.valid"))
        # With a kind, the same button downloads at once; the first click
        # sent nothing, so this is the only file.
        self.css("label[for=kind-sssx]").click()
        self.css("#direct-download").click()
        self.check_download(None, pages=1, caption="＊＊＊×＊")


if __name__ == "__main__":
    unittest.main()
