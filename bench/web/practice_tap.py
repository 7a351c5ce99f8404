"""How long a pupil waits for the mark on the practice page: from the tap (or
key) that finishes a problem to the first frame that shows its marks, in
Debian's headless Chromium against a real rikomin-web.

A script put into the page before its own (the page ships no timing code)
times each check as user-timing measures: 'rikomin-tap-to-mark', from the
finger's pointerup (a click without one: the click; a key: its keydown) to a
task after the first frame that shows the check's message; and
'rikomin-check', the page's handler of that input, to the end of its script
(when the message is marked, right after the handler returns).
This script works a sheet of every kind through the keypad with a touch
pointer (the finger held --hold-ms on each key) and one through the keyboard,
a wrong digit now and then (its mark and message, then the mended answer
checked again), reads the entries and prints p50, p95 and max. For a tap,
Chromium's Event Timing entry of its click splits the wait: before the
page's handler runs, the handler, and the frame and its paint after it.

Run after a build, from the top of the tree (not a test: the figures depend
on the machine; bench/web/RESULTS.md keeps those of a run):
    /usr/bin/python3 bench/web/practice_tap.py [--binary build/rikomin-web]
        [--sheets 1] [--cpu-slowdown 1] [--hold-ms 80] [--ways touch,keyboard]
"""

import argparse
import json
import os
import statistics
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
TOP = os.path.normpath(os.path.join(HERE, "..", ".."))
sys.path.insert(0, os.path.join(TOP, "tests", "web"))
sys.path.insert(0, os.path.join(TOP, "tests", "web", "browser"))
sys.dont_write_bytecode = True

from selenium.webdriver.common.action_chains import ActionChains  # noqa: E402
from selenium.webdriver.common.actions import interaction  # noqa: E402
from selenium.webdriver.common.actions.action_builder import ActionBuilder  # noqa: E402
from selenium.webdriver.common.actions.pointer_input import PointerInput  # noqa: E402
from selenium.webdriver.common.by import By  # noqa: E402
from selenium.webdriver.common.keys import Keys  # noqa: E402

from chromium import Chromium  # noqa: E402
from rikomin_web import WebServer  # noqa: E402

PROBLEM_COUNTS = [10, 15, 20, 25, 30, 40]

# Event Timing entries of 16 ms and more (the least the API reports), kept
# from the page's start.
OBSERVE_EVENTS = """
window.rikominEvents = [];
new PerformanceObserver((list) => {
  for (const entry of list.getEntries()) {
    window.rikominEvents.push({ name: entry.name, start: entry.startTime, duration: entry.duration,
                                processingStart: entry.processingStart, processingEnd: entry.processingEnd });
  }
}).observe({ type: 'event', durationThreshold: 16, buffered: true });
"""

# The measures, from outside the page: the input that finished a problem,
# then the check's message as the page marks it (#message gets 'right' or
# 'missed'; a mutation observer is called once the page's handler returns).
TIME_MARKS = """
(() => {
  let lifted = null;
  let input = null;
  const took = (start) => { input = { start, began: performance.now() }; };
  document.addEventListener('pointerdown', () => { lifted = null; }, true);
  document.addEventListener('pointerup', (event) => { lifted = event.timeStamp; }, true);
  document.addEventListener('click', (event) => { took(lifted ?? event.timeStamp); lifted = null; }, true);
  document.addEventListener('keydown', (event) => took(event.timeStamp), true);
  new MutationObserver((records) => {
    const marked = records.some((r) => r.target.id === 'message' &&
                                       /\\b(right|missed)\\b/.test(r.target.className));
    if (!marked || input === null) return;
    const { start, began } = input;
    input = null;
    performance.measure('rikomin-check', { start: began, end: performance.now() });
    requestAnimationFrame(() => setTimeout(() => {
      performance.measure('rikomin-tap-to-mark', { start, end: performance.now() });
    }, 0));
  }).observe(document, { subtree: true, attributes: true, attributeFilter: ['class'] });
})();
"""

READ = """
const measures = (name) => performance.getEntriesByName(name, 'measure')
  .map((e) => ({ start: e.startTime, duration: e.duration }));
return JSON.stringify({ marks: measures('rikomin-tap-to-mark'), checks: measures('rikomin-check'),
                        events: window.rikominEvents ?? [] });
"""


def entries(a, m, wrong):
    """What is entered for a × m in the page's order: the product's digits
    from the ones up, 'next' to pass each carry cell; with `wrong`, the ones
    digit is off by one (the mark and message), then mended."""
    product = [int(d) for d in reversed(str(a * m))]
    carries = len(str(a)) - 1
    keys = []
    for k, digit in enumerate(product):
        if 1 <= k <= carries:
            keys.append("next")
        keys.append(str((digit + 1) % 10 if wrong and k == 0 else digit))
    # After a miss the page puts the pupil back on the wrong digit.
    return keys, ([str(product[0])] if wrong else [])


def percentile(values, p):
    ordered = sorted(values)
    return ordered[min(len(ordered) - 1, max(0, round(p / 100 * (len(ordered) - 1))))]


def work_sheet(driver, browser, by_touch, hold_ms=80):
    problems = [(int(li.get_attribute("data-multiplicand")), int(li.get_attribute("data-multiplier")))
                for li in driver.find_elements(By.CSS_SELECTOR, "#problem-list .problem")]
    keypad = {key.get_attribute("data-key"): key for key in driver.find_elements(By.CSS_SELECTOR, "#keypad .key")}

    def press(key):
        if by_touch:
            touch = ActionBuilder(driver, mouse=PointerInput(interaction.POINTER_TOUCH, "finger"))
            touch.pointer_action.move_to(keypad[key]).pointer_down()
            if hold_ms:
                touch.pointer_action.pause(hold_ms / 1000)
            touch.pointer_action.pointer_up()
            touch.perform()
        else:
            ActionChains(driver).send_keys(Keys.ARROW_LEFT if key == "next" else key).perform()

    checks = 0
    for number, (a, m) in enumerate(problems):
        keys, mend = entries(a, m, wrong=number % 4 == 1)
        checks += 2 if mend else 1
        for key in keys + mend:
            press(key)
        browser.wait(lambda: driver.find_element(By.ID, "mark").text == "○", message=f"{a} × {m} not marked right")
        if by_touch:
            driver.find_element(By.ID, "next-problem").click()
        else:
            ActionChains(driver).send_keys(Keys.ENTER).perform()
    browser.wait(lambda: driver.find_element(By.ID, "result").is_displayed(), message="the sheet did not end")
    return checks


def summary(name, values):
    if not values:
        return f"{name}: none"
    return (f"{name}: n={len(values)} p50={statistics.median(values):.1f} ms "
            f"p95={percentile(values, 95):.1f} ms max={max(values):.1f} ms")


def taps(found, way, kind):
    """One record per finished problem: the wait, the check's script, and
    for a tap Chromium's own view of its click (Event Timing): the time
    before the page's handler ran, and the handler."""
    out = []
    for mark, check in zip(found["marks"], found["checks"]):
        record = {"way": way, "kind": kind, "total": mark["duration"], "script": check["duration"]}
        clicks = [e for e in found["events"] if e["name"] == "click" and abs(e["start"] - mark["start"]) < 0.5]
        if clicks:
            record["before"] = clicks[0]["processingStart"] - mark["start"]
            record["handler"] = clicks[0]["processingEnd"] - clicks[0]["processingStart"]
        out.append(record)
    return out


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--binary", default=os.path.join(TOP, "build", "rikomin-web"))
    parser.add_argument("--sheets", type=int, default=1, help="sheets of each kind, each way of entering")
    parser.add_argument("--cpu-slowdown", type=float, default=1,
                        help="Chromium's CPU throttling rate (4: a slow tablet's main thread)")
    parser.add_argument("--hold-ms", type=int, default=80,
                        help="how long the finger stays on a key (0: lifted at once, as no child does)")
    parser.add_argument("--ways", default="touch,keyboard", help="touch, keyboard or both")
    parser.add_argument("--kinds", default="", help="kind ids, comma-separated (default: all sixteen)")
    args = parser.parse_args()
    ways = args.ways.split(",")

    records = []
    started = time.monotonic()
    with WebServer(binary=args.binary) as server:
        browser = Chromium(size=(810, 1080))
        try:
            driver = browser.driver
            driver.execute_cdp_cmd("Emulation.setCPUThrottlingRate", {"rate": args.cpu_slowdown})
            driver.execute_cdp_cmd("Page.addScriptToEvaluateOnNewDocument", {"source": OBSERVE_EVENTS})
            driver.execute_cdp_cmd("Page.addScriptToEvaluateOnNewDocument", {"source": TIME_MARKS})
            _, _, body = server.get("/kinds.json")
            kinds = [k["id"] for k in json.loads(body)]
            if args.kinds:
                kinds = [k for k in kinds if k in args.kinds.split(",")]
            sheets = 0
            for index, kind in enumerate(kinds):
                for sheet in range(args.sheets):
                    for way in ways:
                        count = PROBLEM_COUNTS[(index + sheet) % len(PROBLEM_COUNTS)]
                        driver.get(server.url(f"/practice?kind={kind}&problems={count}&seed={1000 + index * 31 + sheet}"))
                        browser.wait(lambda: driver.find_elements(By.CSS_SELECTOR, "#figure .cell.current"))
                        checks = work_sheet(driver, browser, by_touch=way == "touch", hold_ms=args.hold_ms)
                        # The last mark's measure comes a frame after it shows.
                        browser.wait(lambda: len(json.loads(driver.execute_script(READ))["marks"]) >= checks)
                        found = json.loads(driver.execute_script(READ))
                        for number, record in enumerate(taps(found, way, kind)):
                            record.update(sheet=sheets, number=number)
                            records.append(record)
                        sheets += 1
            errors = browser.console_errors()
        finally:
            browser.close()

    print(f"{sheets} sheets of {len(kinds)} kinds, {len(records)} problems finished, "
          f"in {time.monotonic() - started:.0f} s; Chromium CPU slowdown {args.cpu_slowdown:g}x, "
          f"a finger held {args.hold_ms} ms; load average {os.getloadavg()[0]:.1f}")
    for way in ways:
        mine = [r for r in records if r["way"] == way]
        print(f"-- {way}")
        print("   " + summary("tap or key to mark shown", [r["total"] for r in mine]))
        print("   " + summary("the check's script", [r["script"] for r in mine]))
        split = [r for r in mine if "before" in r]
        if split:
            print("   " + summary("before the page's click handler runs", [r["before"] for r in split]))
            print("   " + summary("the click handler (the check and its drawing)", [r["handler"] for r in split]))
            print("   " + summary("after the handler: to the frame and its paint",
                                  [r["total"] - r["before"] - r["handler"] for r in split]))
    everything = [r["total"] for r in records]
    print(summary("all", everything))
    slow = sorted((r for r in records if r["total"] >= 50), key=lambda r: -r["total"])
    print(f"50 ms or more: {len(slow)} of {len(records)}")
    for r in slow[:10]:
        print("   " + ", ".join(f"{k}={v:.1f}" if isinstance(v, float) else f"{k}={v}" for k, v in r.items()))
    if errors:
        print("console errors:", *errors, sep="\n  ")
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
