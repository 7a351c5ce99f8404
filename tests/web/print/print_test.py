"""Printing from the page on the server's CUPS queues, end to end.

Runs under tests/e2e/with-cups.sh: a private cupsd with one queue whose
backend stores every job's document (RIKOMIN_CUPS_OUT/job-N.pdf, and
job-N.txt with its title). A real rikomin-web prints there; the jobs the
queue holds are counted with lpstat, so a refused request is seen to send
nothing at all.

Every request is sent over loopback; the clients a request counts against
are named in X-Forwarded-For, which the server takes from a loopback peer
(its reverse proxy), so each test has a rate window of its own.

A request whose form's one-time ticket is taken is answered 303 See Other
to the page of its outcome: reloading that page, also in Chromium, sends
nothing, and the same form sent again is refused. The outcome is in sight
as the page opens, at a PC's and a phone's size, and has the focus.
"""

import glob
import html.parser
import os
import re
import subprocess
import sys
import tempfile
import time
import unittest
import urllib.error
import urllib.parse
import urllib.request

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "browser"))

from selenium.webdriver.common.by import By  # noqa: E402
from selenium.webdriver.support.ui import Select  # noqa: E402

from chromium import Chromium  # noqa: E402
from rikomin_web import BINARY, SHEETS, WebServer  # noqa: E402

QUEUE = os.environ.get("RIKOMIN_CUPS_QUEUE", "")
CUPS_SERVER = os.environ.get("CUPS_SERVER", "")
STORE = os.environ.get("RIKOMIN_CUPS_OUT", "")
# With a blank and letters outside ASCII: the form sends UTF-8.
PASSPHRASE = "さくら 2024"
OTHER_QUEUE = "not-at-this-server"


def queue_jobs():
    """Every job the private server knows for the queue, finished ones too."""
    out = subprocess.run(["lpstat", "-W", "all", "-o", QUEUE], capture_output=True, text=True,
                         check=True, timeout=30)
    return [line for line in out.stdout.splitlines() if line.strip()]


def stored_jobs():
    """Stored documents in job order."""
    files = glob.glob(os.path.join(STORE, "job-*.pdf"))
    return sorted(files, key=lambda f: int(re.search(r"job-(\d+)\.pdf$", f).group(1)))


def wait_for_stored(count):
    """The stored documents once there are `count` (bounded wait)."""
    deadline = time.monotonic() + 60
    files = stored_jobs()
    while len(files) < count and time.monotonic() < deadline:
        time.sleep(0.1)
        files = stored_jobs()
    return files


def job_title(pdf):
    with open(re.sub(r"\.pdf$", ".txt", pdf), encoding="utf-8") as record:
        for line in record:
            if line.startswith("title="):
                return line[len("title="):].rstrip("\n")
    return None


class PrintForm(html.parser.HTMLParser):
    """The print form of the page: its fields, its printers, and the words
    of a print request's outcome (the box first on the page)."""

    def __init__(self, text):
        super().__init__()
        self.fields = {}
        self.printers = []
        self.status = []
        self.action = None
        self._in_form = self._in_option = False
        self._select = None
        self.copies = []
        self._status_depth = 0  # inside the outcome's box: how many divs deep
        self.feed(text)

    def handle_starttag(self, tag, attrs):
        a = dict(attrs)
        if tag == "form" and a.get("method") == "post":
            self._in_form = True
            self.action = a.get("action")
        elif tag == "input" and self._in_form and a.get("type") == "hidden":
            self.fields[a["name"]] = a.get("value", "")
        elif tag == "select" and self._in_form:
            self._select = a.get("name")
        elif tag == "option" and self._in_form:
            self._in_option = True
        elif tag == "div" and (self._status_depth or a.get("id") == "print-outcome"):
            self._status_depth += 1

    def handle_endtag(self, tag):
        if tag == "form":
            self._in_form = False
        elif tag == "option":
            self._in_option = False
        elif tag == "select":
            self._select = None
        elif tag == "div" and self._status_depth:
            self._status_depth -= 1

    def handle_data(self, data):
        if self._in_option:
            (self.printers if self._select == "printer" else self.copies).append(data)
        if self._status_depth:
            self.status.append(data)

    def message(self):
        return "".join(self.status)


def csrf_cookie(headers):
    for value in headers.get_all("Set-Cookie") or []:
        found = re.match(r"rikomin_csrf=([0-9a-f]{32});", value)
        if found:
            return found.group(1), value
    return None, None


class Client:
    """One browser of one teacher: its cookie and its address."""

    def __init__(self, server, address):
        self.server = server
        self.address = address
        self.cookie = None

    def open_page(self, query):
        headers = {"X-Forwarded-For": self.address}
        if self.cookie:
            headers["Cookie"] = "rikomin_csrf=" + self.cookie
        status, headers, body = self.server.get("/?" + query, headers=headers)
        token, _ = csrf_cookie(headers)
        if token:
            self.cookie = token
        return status, headers, PrintForm(body.decode("utf-8"))

    def headers(self):
        headers = {"X-Forwarded-For": self.address}
        if self.cookie:
            headers["Cookie"] = "theme=plain; rikomin_csrf=" + self.cookie
        return headers

    def post(self, fields, cookie=True, follow=True):
        """(status, headers, page) of POST /print; followed, as a browser
        does, to the page a 303 leads to (GET, the same headers)."""
        headers = self.headers()
        if not cookie:
            headers.pop("Cookie", None)
        headers["Content-Type"] = "application/x-www-form-urlencoded"
        data = urllib.parse.urlencode(fields).encode("ascii")
        request = urllib.request.Request(self.server.url("/print"), data=data, headers=headers, method="POST")
        opener = urllib.request.build_opener() if follow else urllib.request.build_opener(NoRedirect)
        try:
            with opener.open(request, timeout=120) as response:
                return response.status, response.headers, PrintForm(response.read().decode("utf-8"))
        except urllib.error.HTTPError as error:
            return error.code, error.headers, PrintForm(error.read().decode("utf-8"))

    def get(self, path):
        status, headers, body = self.server.get(path, headers=self.headers())
        return status, headers, PrintForm(body.decode("utf-8"))


class NoRedirect(urllib.request.HTTPRedirectHandler):
    """Hands a redirect back as it came."""

    def redirect_request(self, *args, **kwargs):
        return None


SHEETS_QUERY = "kind=67x3&sheets=3&teacher=1&seed=20240611"


class PrintingOn(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        if not (QUEUE and CUPS_SERVER and STORE):
            raise RuntimeError("run under tests/e2e/with-cups.sh (no private CUPS server)")
        cls.folder = tempfile.TemporaryDirectory()
        cls.passphrase_file = os.path.join(cls.folder.name, "passphrase")
        with open(cls.passphrase_file, "w", encoding="utf-8") as f:
            f.write(PASSPHRASE + "\n")  # the line end is not part of it
        # The tests stand for several clients by their X-Forwarded-For, as
        # a proxy on this machine would send it.
        cls.server = WebServer("--printers", f"{QUEUE},{OTHER_QUEUE}",
                               "--print-passphrase-file", cls.passphrase_file, "--trusted-proxy", "127.0.0.1",
                               env={"CUPS_SERVER": CUPS_SERVER})

    @classmethod
    def tearDownClass(cls):
        cls.server.stop()
        cls.folder.cleanup()

    def teacher(self, address):
        client = Client(self.server, address)
        status, headers, form = client.open_page(SHEETS_QUERY)
        self.assertEqual(status, 200)
        self.assertEqual(form.action, "print")
        return client, form

    def right_fields(self, form):
        fields = dict(form.fields)
        fields.update(printer=QUEUE, passphrase=PASSPHRASE)
        return fields

    def test_page_offers_the_form_with_its_token(self):
        client = Client(self.server, "192.0.2.1")
        status, headers, form = client.open_page(SHEETS_QUERY)
        self.assertEqual(status, 200)
        token, set_cookie = csrf_cookie(headers)
        self.assertIsNotNone(token)
        for attribute in ("Path=/", "HttpOnly", "SameSite=Strict"):
            self.assertIn(attribute, set_cookie)
        self.assertEqual(form.fields["csrf"], token)
        self.assertEqual(form.printers, [QUEUE, OTHER_QUEUE])
        self.assertEqual(form.copies, [f"{n}部" for n in range(1, 11)])
        # The sheets shown are the sheets the form prints.
        self.assertEqual({k: form.fields[k] for k in ("kind", "sheets", "teacher", "seed")},
                         {"kind": "67x3", "sheets": "3", "teacher": "1", "seed": "20240611"})
        # The cookie the browser has is kept: no new one.
        _, again, form = client.open_page(SHEETS_QUERY.replace("seed=20240611", "seed=5"))
        self.assertIsNone(csrf_cookie(again)[0])
        self.assertEqual(form.fields["csrf"], token)
        # Only POST prints.
        status, headers, _ = self.server.get("/print")
        self.assertEqual(status, 405)
        self.assertEqual(headers["Allow"], "POST")

    def test_refused_requests_print_nothing(self):
        other_token = "0123456789abcdef0123456789abcdef"
        cases = [
            # name, change to the right fields, send the cookie, status, words on the page
            ("wrong passphrase", {"passphrase": "さくら 2025"}, True, 403, "あいことばがちがいます"),
            ("passphrase with its line end", {"passphrase": PASSPHRASE + "\n"}, True, 403,
             "あいことばがちがいます"),
            ("missing passphrase", {"passphrase": None}, True, 403, "あいことばを入れてください"),
            ("empty passphrase", {"passphrase": ""}, True, 403, "あいことばを入れてください"),
            ("missing csrf field", {"csrf": None}, True, 403, "確かめられませんでした"),
            ("csrf not matching the cookie", {"csrf": other_token}, True, 403, "確かめられませんでした"),
            ("no cookie", {}, False, 403, "確かめられませんでした"),
            ("printer not offered", {"printer": "rikomin-test-2"}, True, 400, "このサーバーでは使えません"),
            ("no printer", {"printer": None}, True, 400, "プリンターを選んでください"),
            ("no seed", {"seed": None}, True, 400, "設定に誤りがある"),
            ("too many sheets", {"sheets": "101"}, True, 400, "設定に誤りがある"),
            ("above 40 sheets, not ticked", {"sheets": "41"}, True, 400, "チェックを入れて"),
            ("no copies", {"copies": "0"}, True, 400, "部数は1から10まで"),
            ("too many copies", {"copies": "11"}, True, 400, "部数は1から10まで"),
            ("copies not a number", {"copies": "2部"}, True, 400, "部数は1から10まで"),
            ("above 40 sheets, answered otherwise", {"sheets": "41", "confirm": "0"}, True, 400, "チェックを入れて"),
            # Let through, then refused by the print service, in its own words.
            ("printer the print service does not have", {"printer": OTHER_QUEUE}, True, 502,
             f"プリンター「{OTHER_QUEUE}」が見つかりません"),
            ("queue stopped", {}, True, 502, "停止中です", ("cupsdisable", "cupsenable")),
            ("queue not accepting jobs", {}, True, 502, "印刷を受け付けていません", ("cupsreject", "cupsaccept")),
        ]
        for number, (name, change, send_cookie, status, words, *queue_state) in enumerate(cases):
            with self.subTest(name):
                client, form = self.teacher(f"192.0.2.{10 + number}")
                fields = self.right_fields(form)
                for key, value in change.items():
                    if value is None:
                        fields.pop(key)
                    else:
                        fields[key] = value
                before = len(queue_jobs())
                if queue_state:
                    set_state, restore = queue_state[0]
                    subprocess.run([set_state, QUEUE], check=True, timeout=30)
                try:
                    got, headers, page = client.post(fields, cookie=send_cookie)
                finally:
                    if queue_state:
                        subprocess.run([restore, QUEUE], check=True, timeout=30)
                self.assertEqual(got, status)
                self.assertIn(words, page.message())
                self.assertEqual(len(queue_jobs()), before, "a refused request sent a job")
                # The page still has a token to try again with, never the passphrase.
                if status == 403 or name == "printer not offered":
                    self.assertTrue(re.fullmatch(r"[0-9a-f]{32}", page.fields.get("csrf", "")))
        self.assertFalse(any(PASSPHRASE in line for line in self.server.lines()))

    def test_eleventh_attempt_in_a_minute_is_refused(self):
        client, form = self.teacher("192.0.2.200")
        before = len(queue_jobs())
        for attempt in range(10):
            # Each from the form of the page the last one led to (a ticket of its own).
            status, _, form = client.post(dict(self.right_fields(form), passphrase="guess"))
            self.assertEqual(status, 403, f"attempt {attempt + 1}")
        # The 11th is refused before its passphrase is looked at, right as it is.
        status, headers, page = client.post(self.right_fields(form))
        self.assertEqual(status, 429)
        self.assertTrue(1 <= int(headers["Retry-After"]) <= 60, headers["Retry-After"])
        self.assertIn("多すぎます", page.message())
        self.assertEqual(len(queue_jobs()), before)
        # Another client has its own window.
        other, form = self.teacher("192.0.2.201")
        status, _, _ = other.post(dict(self.right_fields(form), passphrase="guess"))
        self.assertEqual(status, 403)
        statuses = [line for line in self.server.lines() if "POST /print 429" in line]
        # Logged with the client behind the (loopback) proxy, as counted.
        self.assertTrue(statuses and "client=192.0.2.200" in statuses[-1], statuses)

    def test_right_request_prints_a_job_per_page(self):
        client, form = self.teacher("192.0.2.100")
        before_jobs = len(queue_jobs())
        before_files = len(stored_jobs())
        status, _, page = client.post(self.right_fields(form))
        self.assertEqual(status, 200, page.message())
        self.assertIn(f"6枚をプリンター「{QUEUE}」に送りました（児童用3枚と先生用の控え3枚）。", page.message())
        self.assertEqual(len(queue_jobs()) - before_jobs, 6)
        web_jobs = wait_for_stored(before_files + 6)[before_files:]
        self.assertEqual(len(web_jobs), 6)
        logged = [line for line in self.server.lines() if "POST /print 303" in line]
        self.assertTrue(logged and "sheets=6" in logged[-1] and "client=192.0.2.100" in logged[-1], logged)

        # rikomin-sheets --print sends the same sheets as the same jobs.
        done = subprocess.run([SHEETS, "--print", "--printer", QUEUE, "--kind", "67x3", "--sheets", "3",
                               "--teacher-copy", "--seed", "20240611", "--yes"],
                              capture_output=True, timeout=120, env=dict(os.environ, CUPS_SERVER=CUPS_SERVER))
        self.assertEqual(done.returncode, 0, done.stderr.decode("utf-8", "replace"))
        cli_jobs = wait_for_stored(before_files + 12)[before_files + 6:]
        self.assertEqual(len(cli_jobs), 6)
        self.assertEqual([job_title(f) for f in web_jobs], [job_title(f) for f in cli_jobs])
        self.assertEqual(job_title(web_jobs[1]), "かけ算 67×3 1/3 先生用")
        for web_pdf, cli_pdf in zip(web_jobs, cli_jobs):
            self.assertEqual(undated(web_pdf), undated(cli_pdf), f"{web_pdf} / {cli_pdf}")
        # Two sheets are two different documents: the comparison can tell.
        self.assertNotEqual(undated(web_jobs[0]), undated(web_jobs[2]))

    def test_copies_print_the_set_again_and_again(self):
        client = Client(self.server, "192.0.2.170")
        # A kind no other test prints: its jobs are told apart by their titles.
        _, _, form = client.open_page("kind=66x3&sheets=2&seed=6")
        before = len(queue_jobs())
        status, _, page = client.post(dict(self.right_fields(form), copies="3"))
        self.assertEqual(status, 200, page.message())
        self.assertIn(f"6枚をプリンター「{QUEUE}」に送りました（2枚を3部）。", page.message())
        self.assertEqual(len(queue_jobs()) - before, 6)

        def ours():
            return [f for f in stored_jobs() if os.path.exists(re.sub(r"\.pdf$", ".txt", f))
                    and (job_title(f) or "").startswith("かけ算 66×3 ")]
        deadline = time.monotonic() + 60
        while len(ours()) < 6 and time.monotonic() < deadline:
            time.sleep(0.1)
        jobs = ours()
        self.assertEqual([job_title(f) for f in jobs], ["かけ算 66×3 1/2", "かけ算 66×3 2/2"] * 3)
        # One set after the other: the same two sheets each time.
        self.assertEqual([undated(f) for f in jobs[2:]], [undated(f) for f in jobs[:4]])
        self.assertNotEqual(undated(jobs[0]), undated(jobs[1]))

    def test_a_large_run_ticked_prints_every_sheet(self):
        client = Client(self.server, "192.0.2.160")
        _, _, form = client.open_page("kind=33x2&sheets=41&seed=4")
        fields = dict(self.right_fields(form), confirm="1")
        before = len(queue_jobs())
        status, _, page = client.post(fields)
        self.assertEqual(status, 200, page.message())
        self.assertIn("41枚をプリンター", page.message())
        self.assertEqual(len(queue_jobs()) - before, 41)

    def test_a_reload_sends_nothing_and_the_same_form_again_is_refused(self):
        client, form = self.teacher("192.0.2.150")
        fields = self.right_fields(form)
        before = len(queue_jobs())
        status, headers, _ = client.post(fields, follow=False)
        self.assertEqual(status, 303)
        location = headers["Location"]
        self.assertRegex(location, r"^print-result\?id=[0-9a-f]{32}$")
        self.assertEqual(len(queue_jobs()) - before, 6)
        # The page it leads to, asked for again and again (reloads).
        path = "/" + location
        for reload in range(3):
            status, _, page = client.get(path)
            self.assertEqual(status, 200)
            self.assertIn("6枚をプリンター", page.message())
            self.assertNotEqual(page.fields["ticket"], fields["ticket"])
        # The same form sent again (a browser resending the POST).
        status, headers, page = client.post(fields, follow=False)
        self.assertEqual(status, 409)
        self.assertIsNone(headers.get("Location"))
        self.assertIn("もう受け付けています", page.message())
        self.assertEqual(len(queue_jobs()) - before, 6, "a reload or a resent form printed again")
        # An address of no outcome prints nothing either.
        status, _, page = client.get("/print-result?id=0123456789abcdef0123456789abcdef")
        self.assertEqual(status, 404)
        self.assertIn("もう表示できません", page.message())
        self.assertEqual(len(queue_jobs()) - before, 6)


class PrintingInTheBrowser(unittest.TestCase):
    """The print form in Chromium: the outcome in sight and focused as the
    page opens; a reload of that page prints nothing."""

    @classmethod
    def setUpClass(cls):
        if not (QUEUE and CUPS_SERVER and STORE):
            raise RuntimeError("run under tests/e2e/with-cups.sh (no private CUPS server)")
        cls.folder = tempfile.TemporaryDirectory()
        cls.addClassCleanup(cls.folder.cleanup)
        passphrase_file = os.path.join(cls.folder.name, "passphrase")
        with open(passphrase_file, "w", encoding="utf-8") as f:
            f.write(PASSPHRASE + "\n")
        cls.server = WebServer("--printers", QUEUE, "--print-passphrase-file", passphrase_file,
                               env={"CUPS_SERVER": CUPS_SERVER})
        cls.addClassCleanup(cls.server.stop)
        cls.browser = Chromium()
        cls.addClassCleanup(cls.browser.close)
        cls.driver = cls.browser.driver

    def outcome_in_sight(self):
        """The outcome's box, whole in the viewport and focused, as the page opened."""
        return self.driver.execute_script("""
            const box = document.querySelector('#print-outcome, #print [role=status]');
            if (!box) return 'no outcome';
            const rect = box.getBoundingClientRect();
            if (rect.top < 0 || rect.bottom > window.innerHeight || rect.left < 0 ||
                rect.right > window.innerWidth || rect.height === 0)
                return `out of sight: ${Math.round(rect.top)}..${Math.round(rect.bottom)} of ${window.innerHeight}`;
            if (document.activeElement !== box) return `focus on ${document.activeElement.id || document.activeElement.tagName}`;
            return box.getAttribute('role') + ': ' + box.textContent;""")

    def send(self, passphrase):
        self.driver.get(self.server.url("/?kind=36x2&sheets=1&problems=10&seed=77"))
        Select(self.driver.find_element(By.ID, "printer")).select_by_visible_text(QUEUE)
        self.driver.find_element(By.ID, "passphrase").send_keys(passphrase)
        button = self.driver.find_element(By.CSS_SELECTOR, "#print button[type=submit]")
        self.driver.execute_script("arguments[0].scrollIntoView({block: 'center'})", button)
        button.click()
        self.browser.wait(lambda: "kind=36x2" not in self.driver.current_url, message="the form was not sent")
        self.browser.wait(lambda: self.driver.execute_script("return document.readyState") == "complete")

    def test_the_outcome_is_in_sight_and_a_reload_prints_nothing(self):
        cases = [
            # size, passphrase, role and words of the outcome, jobs sent
            ((1366, 768), PASSPHRASE, "status: 印刷しました", 1),
            ((390, 844), PASSPHRASE, "status: 印刷しました", 1),
            ((1366, 768), "さくら 2025", "alert: 印刷できませんでした", 0),
            ((390, 844), "さくら 2025", "alert: 印刷できませんでした", 0),
        ]
        for size, passphrase, words, jobs in cases:
            with self.subTest(size=size, words=words):
                self.browser.resize(*size, mobile=size[0] < 500)
                before = len(queue_jobs())
                self.send(passphrase)
                shown = self.outcome_in_sight()
                sent = len(queue_jobs()) - before
                self.driver.refresh()
                self.browser.wait(lambda: self.driver.execute_script("return document.readyState") == "complete")
                self.assertEqual(sent, jobs)
                self.assertEqual(len(queue_jobs()) - before, jobs, "the reload printed again")
                self.assertEqual(shown[:len(words)], words, shown)
                self.assertIn("/print-result?id=", self.driver.current_url)
                shown = self.outcome_in_sight()
                self.assertEqual(shown[:len(words)], words, shown)


def undated(pdf):
    """A stored job's bytes but for the second it was made in."""
    with open(pdf, "rb") as f:
        return re.sub(rb"/CreationDate \(D:[0-9]{14}[^)]*\)", b"", f.read())


class PrintingOff(unittest.TestCase):
    def test_without_passphrase_file_there_is_no_printing(self):
        server = WebServer("--printers", QUEUE or "q", env={"CUPS_SERVER": CUPS_SERVER})
        try:
            self.assertTrue(any("--print-passphrase-file" in line and "無効" in line for line in server.lines()),
                            server.lines())
            status, headers, body = server.get("/?" + SHEETS_QUERY)
            self.assertEqual(status, 200)
            self.assertNotIn(b'action="print"', body)
            self.assertIsNone(headers.get("Set-Cookie"))
            before = len(queue_jobs())
            data = urllib.parse.urlencode({"kind": "67x3", "seed": "1", "printer": QUEUE,
                                           "passphrase": PASSPHRASE}).encode("ascii")
            request = urllib.request.Request(server.url("/print"), data=data, method="POST")
            with self.assertRaises(urllib.error.HTTPError) as refused:
                urllib.request.urlopen(request, timeout=60)
            self.assertEqual(refused.exception.code, 404)
            refused.exception.close()
            self.assertEqual(len(queue_jobs()), before)
        finally:
            server.stop()

    def test_a_passphrase_file_that_gives_none_stops_the_start(self):
        folder = tempfile.TemporaryDirectory()
        self.addCleanup(folder.cleanup)
        secret = "himitsu"
        cases = [
            ("empty", b"", "空です"),
            ("a line end only", b"\n", "空です"),
            ("two lines", (secret + "\n" + secret + "\n").encode(), "2行以上"),
            ("missing", None, "読めません"),
            ("a folder", "folder", "読めません"),
        ]
        for name, content, words in cases:
            with self.subTest(name):
                path = os.path.join(folder.name, name.replace(" ", "-"))
                if content == "folder":
                    os.mkdir(path)
                elif content is not None:
                    with open(path, "wb") as f:
                        f.write(content)
                process = subprocess.Popen([BINARY, "--listen", "127.0.0.1:0", "--printers", QUEUE or "q",
                                            "--print-passphrase-file", path],
                                           stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                           stderr=subprocess.PIPE)
                try:
                    _, err = process.communicate(timeout=30)
                finally:
                    if process.poll() is None:
                        process.kill()  # by its own process handle
                        process.wait()
                message = err.decode("utf-8", "replace")
                self.assertEqual(process.returncode, 2, message)
                self.assertIn("--print-passphrase-file", message)
                self.assertIn(path, message)
                self.assertIn(words, message)
                self.assertNotIn(secret, message)


if __name__ == "__main__":
    unittest.main()
