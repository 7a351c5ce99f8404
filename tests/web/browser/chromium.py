"""Debian's headless Chromium through its chromedriver, for the page's tests.

Everything the browser writes (its profile, downloads, the driver's log) goes
into one temporary directory, removed at close. close() ends the browser and
the driver by the process ids they were started with.
"""

import os
import shutil
import signal
import tempfile
import time

from selenium import webdriver
from selenium.webdriver.chrome.service import Service
from selenium.webdriver.support.ui import WebDriverWait

CHROMIUM = "/usr/bin/chromium"
CHROMEDRIVER = "/usr/bin/chromedriver"

# axe-core, installed by scripts/test (npm ci --prefix tests/web/browser).
AXE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "node_modules", "axe-core", "axe.min.js")
# WCAG 2.0 and 2.1 A and AA, and axe's best practices (heading order,
# landmarks, one main ...), which the audit tools a school runs report too.
AXE_TAGS = ["wcag2a", "wcag2aa", "wcag21a", "wcag21aa", "best-practice"]

# The sizes the page is made for: width, height in CSS pixels.

SIZES = {
    "tablet": (810, 1080),  # a tablet held upright
    "pc": (1366, 768),
    "phone": (390, 844),
}


class Chromium:
    def __init__(self, javascript=True, size=SIZES["pc"], arguments=()):
        """`arguments`: more of Chromium's switches, e.g. a --host-resolver-rules
        that gives loopback a name other than localhost."""
        self.directory = tempfile.mkdtemp(prefix="rikomin-chromium-")
        self.downloads = os.path.join(self.directory, "downloads")
        os.mkdir(self.downloads)
        options = webdriver.ChromeOptions()
        options.binary_location = CHROMIUM
        for argument in (
            "--headless=new",
            "--no-sandbox",  # the tests run as root in a container
            "--disable-dev-shm-usage",
            "--disable-gpu",
            "--no-first-run",
            "--hide-scrollbars",
            "--lang=ja",
            f"--user-data-dir={os.path.join(self.directory, 'profile')}",
            f"--window-size={size[0]},{size[1]}",
            *arguments,
        ):
            options.add_argument(argument)
        prefs = {
            "download.default_directory": self.downloads,
            "download.prompt_for_download": False,
            "intl.accept_languages": "ja",
        }
        if not javascript:
            # As a school's managed browser would have it: no script at all.
            prefs["profile.managed_default_content_settings.javascript"] = 2
        options.add_experimental_option("prefs", prefs)
        # The console: a script error or a refused resource (CSP) is logged there.
        options.set_capability("goog:loggingPrefs", {"browser": "ALL"})
        # Chromium keeps its crash reports under $XDG_CONFIG_HOME (or
        # ~/.config) whatever its profile: here, in the temporary directory.
        environment = dict(os.environ)
        environment.update({
            "HOME": self.directory,
            "XDG_CONFIG_HOME": os.path.join(self.directory, "config"),
            "XDG_CACHE_HOME": os.path.join(self.directory, "cache"),
        })
        self.service = Service(CHROMEDRIVER, log_path=os.path.join(self.directory, "chromedriver.log"),
                               env=environment)
        self.browser_pid = None
        try:
            self.driver = webdriver.Chrome(service=self.service, options=options)
        except Exception:
            self._stop_driver()
            shutil.rmtree(self.directory, ignore_errors=True)
            raise
        self.browser_pid = self._find_browser_pid()
        self.driver.execute_cdp_cmd(
            "Browser.setDownloadBehavior", {"behavior": "allow", "downloadPath": self.downloads})
        self.resize(*size)

    def _find_browser_pid(self):
        """The browser's own process: the chromedriver's child that runs Chromium."""
        parent = self.service.process.pid
        for entry in os.listdir("/proc"):
            if not entry.isdigit():
                continue
            try:
                with open(f"/proc/{entry}/stat", encoding="utf-8", errors="replace") as stat:
                    fields = stat.read().rsplit(")", 1)[1].split()
                if int(fields[1]) == parent:
                    with open(f"/proc/{entry}/cmdline", "rb") as cmdline:
                        if b"chromium" in cmdline.read().split(b"\0")[0]:
                            return int(entry)
            except (OSError, IndexError, ValueError):
                continue
        return None

    def resize(self, width, height, mobile=False):
        """The viewport exactly `width` x `height` CSS pixels, at 1 device pixel each."""
        self.driver.execute_cdp_cmd("Emulation.setDeviceMetricsOverride", {
            "width": width, "height": height, "deviceScaleFactor": 1, "mobile": mobile})

    def wait(self, condition, timeout=20, message=""):
        return WebDriverWait(self.driver, timeout, poll_frequency=0.05).until(
            lambda driver: condition(), message)

    def downloaded(self, timeout=30):
        """The names of the downloads, once there is one and none is under way."""
        def done():
            names = sorted(os.listdir(self.downloads))
            return names if names and not any(n.endswith(".crdownload") for n in names) else None
        return self.wait(done, timeout, "no download finished")

    def console_errors(self):
        """What the page logged as errors since the last call, but for the
        statuses of pages that are errors on purpose (400: a refused setting)."""
        return [entry["message"] for entry in self.driver.get_log("browser")
                if entry["level"] == "SEVERE" and "status of 400" not in entry["message"]]

    def axe_violations(self):
        """axe-core's WCAG 2.1 A/AA and best-practice violations on the page as shown, one line
        each with the elements at fault; [] when there are none."""
        with open(AXE, encoding="utf-8") as source:
            self.driver.execute_script(source.read())
        return self.driver.execute_async_script("""
            const done = arguments[arguments.length - 1];
            axe.run(document, {runOnly: {type: 'tag', values: arguments[0]}})
                .then((results) => done(results.violations.map((v) =>
                    `${v.id} (${v.impact}): ${v.help}\\n` +
                    v.nodes.map((n) => `    ${n.target.join(' ')}: ${n.failureSummary}`).join('\\n'))))
                .catch((error) => done([`axe failed: ${error}`]));""", AXE_TAGS)

    def clear_downloads(self):
        for name in os.listdir(self.downloads):
            os.remove(os.path.join(self.downloads, name))

    def _stop_driver(self):
        process = getattr(self.service, "process", None)
        if process is not None and process.poll() is None:
            process.send_signal(signal.SIGTERM)
            try:
                process.wait(timeout=5)
            except Exception:
                process.kill()
                process.wait()

    def close(self):
        try:
            self.driver.quit()
        except Exception:
            pass
        self._stop_driver()
        # The driver ends the browser on quit, and the crash handlers (which
        # leave the browser's process tree) end by themselves soon after;
        # whatever of ours still runs after a while is ended here.
        deadline = time.monotonic() + 5
        while time.monotonic() < deadline and self._processes():
            time.sleep(0.05)
        for pid in self._processes():
            try:
                os.kill(pid, signal.SIGKILL)
            except ProcessLookupError:
                pass
        shutil.rmtree(self.directory, ignore_errors=True)

    def _processes(self):
        """The browser's process and every process that names our directory
        (its helpers, its crash handlers), while they run."""
        found = {self.browser_pid} if self.browser_pid is not None else set()
        marker = self.directory.encode()
        for entry in os.listdir("/proc"):
            if entry.isdigit():
                try:
                    with open(f"/proc/{entry}/cmdline", "rb") as cmdline:
                        if marker in cmdline.read():
                            found.add(int(entry))
                except OSError:
                    continue
        return [pid for pid in found if _alive(pid)]


def _alive(pid):
    """True while `pid` runs (a zombie counts as ended)."""
    try:
        with open(f"/proc/{pid}/stat", encoding="utf-8", errors="replace") as stat:
            return stat.read().rsplit(")", 1)[1].split()[0] != "Z"
    except OSError:
        return False
