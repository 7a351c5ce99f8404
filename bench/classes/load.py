"""A class at work, measured against a real rikomin-web on SQLite and on a
private PostgreSQL (fsync on, its data on disk like the SQLite file):

- 40 pupils (each its own tablet address and connection) send their results
  for a 40-problem assignment, spread over RIKOMIN_BENCH_SECONDS (default
  60; each pupil one result every seconds/40, starting at a random moment of
  the first step), then again as fast as they can: the latency of each POST
  /me-result (p50, p99, max) and the server's CPU time.
- The board of that 40 x 40 class: GET /class.json and GET /class?part=live
  with the teacher's session, the time to answer.
- A school year generated straight into the database (30 classes x 35
  pupils x 150 assignments x 30 problems, about 4.7 million results; scaled
  by RIKOMIN_BENCH_YEAR, default 1), then the same board timing for one of
  its classes.

Prints a markdown table. Every server is started here and stopped by its
process id. Run through scripts/bench-classes.
"""

import hashlib
import os
import random
import secrets
import shutil
import signal
import sqlite3
import statistics
import subprocess
import sys
import tempfile
import threading
import time

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
sys.path.insert(0, os.path.join(ROOT, "tests", "web"))
sys.path.insert(0, os.path.join(ROOT, "tests", "web", "classes"))
sys.path.insert(0, os.path.join(ROOT, "tests", "classes"))

import class_client as cc  # noqa: E402
import private_postgres  # noqa: E402
from rikomin_web import WebServer  # noqa: E402

PASSPHRASE = "bench"
PUPILS = 40
PROBLEMS = 40
BOARD_TIMES = 30
# A year's board takes seconds: fewer askings keep the run within minutes.
YEAR_BOARD_TIMES = 10
SECONDS = float(os.environ.get("RIKOMIN_BENCH_SECONDS", "60"))
YEAR = float(os.environ.get("RIKOMIN_BENCH_YEAR", "1"))
TICK = os.sysconf("SC_CLK_TCK")


class DurablePostgres(private_postgres.PrivatePostgres):
    """The tests' private server, but with fsync on (a commit waits for the
    disk, as on a school's server)."""

    def start(self):
        if self.process is not None:
            return
        with open(self.log_path, "ab") as log:
            self.process = subprocess.Popen(
                [*self._as_user, os.path.join(self.bin, "postgres"), "-D", self.data, "-k", self.socket_dir,
                 "-p", str(private_postgres.PORT), "-c", "listen_addresses=", "-c", "max_wal_size=4GB"],
                stdin=subprocess.DEVNULL, stdout=log, stderr=log, start_new_session=True)
        deadline = time.monotonic() + self.start_timeout
        while not self._ready():
            if self.process.poll() is not None or time.monotonic() > deadline:
                self.stop(fast=True)
                raise RuntimeError(f"postgres did not start: {self.log()}")
            time.sleep(0.02)

    def psql(self, database, sql):
        subprocess.run([os.path.join(self.bin, "psql"), "-X", "-q", "-h", self.socket_dir, "-p",
                        str(private_postgres.PORT), "-U", private_postgres.USER, "-d", database, "-v",
                        "ON_ERROR_STOP=1"], input=sql, text=True, check=True, capture_output=True)


def cpu_seconds(pid):
    with open(f"/proc/{pid}/stat") as stat:
        fields = stat.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / TICK


def load():
    """The machine's one-minute load average: what else ran beside."""
    return f"{os.getloadavg()[0]:.1f}"


def percentile(values, p):
    ordered = sorted(values)
    return ordered[min(len(ordered) - 1, int(round(p / 100 * (len(ordered) - 1))))]


def sha(text):
    return hashlib.sha256(text.encode()).hexdigest()


def send_results(server, board, assignment, pupils, interval):
    """Every pupil sends its 40 results, one each `interval` seconds (0: as
    fast as it can). Latencies (ms), wall time (s), server CPU (s)."""
    latencies, failures, lock = [], [], threading.Lock()
    start = time.monotonic() + 0.5

    def run(pupil):
        conn = cc.Connection(server.port, source=cc.tablet_address(pupil.number))
        offset = random.uniform(0, interval)
        mine = []
        try:
            for i, problem in enumerate(pupil.problems):
                wait = start + offset + i * interval - time.monotonic()
                if wait > 0:
                    time.sleep(wait)
                fields = cc.answer_fields(pupil.token, assignment, problem, mended=i % 5 == 0)
                began = time.perf_counter()
                status, answer = cc.post_result(conn, fields)
                mine.append((time.perf_counter() - began) * 1000)
                if status != 200 or answer.get("recorded") != "stored":
                    with lock:
                        failures.append((status, answer))
        finally:
            conn.close()
            with lock:
                latencies.extend(mine)

    cpu = cpu_seconds(server.process.pid)
    threads = [threading.Thread(target=run, args=(p,)) for p in pupils]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    wall = time.monotonic() - start
    if failures:
        raise RuntimeError(f"{len(failures)} results not stored: {failures[:3]}")
    return latencies, wall, cpu_seconds(server.process.pid) - cpu


class Pupil:
    def __init__(self, board, number, problems):
        self.number = number
        self.token = cc.pupil_token(board.token, number)
        self.problems = problems


def class_of_forty(server):
    conn = cc.Connection(server.port)
    board = cc.make_class(conn, PASSPHRASE, "ベンチ", PUPILS)
    assignment = cc.assign(conn, board, problems=PROBLEMS)
    pupils = []
    for n in range(1, PUPILS + 1):
        token = cc.pupil_token(board.token, n)
        pupils.append(Pupil(board, n, cc.problems_of(conn, token, assignment)))
    conn.close()
    return board, assignment, pupils


def time_board(server, board, times_each=BOARD_TIMES):
    """(p50, p99, size of the answer) in ms of /class.json and of the live
    part of the board."""
    conn = cc.Connection(server.port)
    figures = {}
    for name, path in (("json", f"/class.json?c={board.token}"), ("live", f"/class?c={board.token}&part=live")):
        times = []
        for _ in range(times_each):
            began = time.perf_counter()
            status, _, body = conn.request("GET", path, cookies=board.cookies())
            times.append((time.perf_counter() - began) * 1000)
            if status != 200:
                raise RuntimeError(f"{path}: {status} {body[:200]!r}")
        figures[name] = (statistics.median(times), percentile(times, 99), len(body))
    conn.close()
    return figures


def year_sql(classes, pupils, assignments, problems, now):
    """The statements that fill a year into an empty schema, and the board
    and session tokens of class 1. Results come from joins of a numbers
    table (both databases run the same SQL)."""
    boards = [cc.ClassBoard(secrets.token_urlsafe(16), c, secrets.token_urlsafe(32)) for c in range(1, classes + 1)]
    rows = []
    for b in boards:
        rows.append(f"insert into classes(id, name, pupils, board_hash, created_at, last_active) values "
                    f"({b.id}, '{b.id}組', {pupils}, '{sha(b.token)}', {now - 300 * 86400}, {now});")
        rows.append(f"insert into sessions(token_hash, class_id, expires_at) values "
                    f"('{sha(b.session)}', {b.id}, {now + 86400});")
        values = ",".join(f"({b.id}, {n}, '{sha(cc.pupil_token(b.token, n))}')" for n in range(1, pupils + 1))
        rows.append(f"insert into pupils(class_id, number, token_hash) values {values};")
    biggest = max(classes, pupils, assignments, problems)
    rows.append("create table numbers(i integer primary key);")
    rows.append("insert into numbers(i) values " + ",".join(f"({i})" for i in range(1, biggest + 1)) + ";")
    rows.append(
        "insert into assignments(id, class_id, kind, problems, seed, same_sheet, paper, created_at, closed) "
        f"select (c.i - 1) * {assignments} + k.i, c.i, '67x3', {problems}, c.i * 100000 + k.i, 0, 0, "
        f"{now - 300 * 86400} + k.i * 172800, case when k.i = {assignments} then 0 else 1 end "
        f"from numbers c, numbers k where c.i <= {classes} and k.i <= {assignments};")
    # About one first try in nine wrong (a carry forgotten, then mended).
    wrong = "(a.id + p.i * 7 + q.i) % 9 = 0"
    rows.append(
        "insert into results(assignment_id, pupil, position, answer, first_answer, first_carries, \"right\", "
        "first_right, mistakes, seconds, received_at) "
        f"select a.id, p.i, q.i, '201', case when {wrong} then '191' else '201' end, '', 1, "
        f"case when {wrong} then 0 else 1 end, case when {wrong} then 'carry-forgotten@1' else '' end, "
        "20 + q.i, a.created_at + q.i * 30 "
        f"from assignments a, numbers p, numbers q where p.i <= {pupils} and q.i <= {problems};")
    rows.append("drop table numbers;")
    return rows, boards[0]


def open_store(server):
    """The store is opened (and its schema made) at the first class
    request: a pupil's page of a token nobody has."""
    conn = cc.Connection(server.port)
    status, _, _ = conn.request("GET", "/me?p=" + "A" * 22)
    conn.close()
    if status != 404:
        raise RuntimeError(f"the store did not open: {status}")


def run_backend(kind, folder, pg, passphrase, rows_out):
    if kind == "sqlite":
        data = os.path.join(folder, "sqlite")
        args = ("--data", data)
    else:
        uri = pg.create_database("bench")
        args = ("--database", uri)
    extra = ("--teacher-passphrase-file", passphrase)

    server = WebServer(*extra, *args)
    try:
        board, assignment, pupils = class_of_forty(server)
        interval = SECONDS / PROBLEMS
        paced, wall, cpu = send_results(server, board, assignment, pupils, interval)
        rows_out.append(("results", kind, f"paced, {PUPILS}×{PROBLEMS} in {wall:.0f} s (load {load()})", paced,
                         cpu, wall))
        boards = time_board(server, board)
        rows_out.append(("board", kind, f"{PUPILS}×{PROBLEMS} class (load {load()})", boards))
        board2, assignment2, pupils2 = class_of_forty(server)
        flood, wall, cpu = send_results(server, board2, assignment2, pupils2, 0)
        rows_out.append(("results", kind, f"as fast as possible, {PUPILS}×{PROBLEMS} in {wall:.1f} s "
                         f"(load {load()})", flood, cpu, wall))
    finally:
        server.stop()

    # A year: a fresh database, its schema made by the server, filled by SQL.
    classes, pupils_n, assignments, problems = 30, 35, max(1, int(150 * YEAR)), 30
    now = int(time.time())
    if kind == "sqlite":
        data = os.path.join(folder, "sqlite-year")
        args = ("--data", data)
    else:
        args = ("--database", pg.create_database("year"))
    server = WebServer(*extra, *args)
    try:
        open_store(server)
    finally:
        server.stop()
    statements, year_board = year_sql(classes, pupils_n, assignments, problems, now)
    began = time.monotonic()
    if kind == "sqlite":
        with sqlite3.connect(os.path.join(data, "rikomin.db")) as db:
            # One big transaction straight into the file (the server turns
            # the write-ahead log on again when it opens it).
            db.execute("pragma journal_mode=delete")
            db.execute("pragma foreign_keys=on")
            for statement in statements:
                db.execute(statement)
            count = db.execute("select count(*) from results").fetchone()[0]
    else:
        pg.psql("year", "begin;\n" + "\n".join(statements) + "\ncommit;\n"
                "select setval('classes_id_seq', (select max(id) from classes));\n"
                "select setval('assignments_id_seq', (select max(id) from assignments));\nanalyze;\n")
        count = classes * pupils_n * assignments * problems
    filled = time.monotonic() - began
    server = WebServer(*extra, *args)
    try:
        boards = time_board(server, year_board, YEAR_BOARD_TIMES)
        rows_out.append(("board", kind,
                         f"a year ({count:,} results; one class: {assignments} assignments, "
                         f"{pupils_n * assignments * problems:,} results; filled in {filled:.0f} s; "
                         f"load {load()})", boards))
    finally:
        server.stop()


def main():
    folder = tempfile.mkdtemp(prefix="rikomin-bench-classes-", dir=os.environ.get("RIKOMIN_BENCH_DIR"))
    rows = []
    pg = None
    try:
        passphrase = os.path.join(folder, "passphrase")
        with open(passphrase, "w") as f:
            f.write(PASSPHRASE + "\n")
        # The PostgreSQL cluster on the same disk (run as nobody when we are
        # root: it must pass through this folder).
        os.chmod(folder, 0o711)
        os.environ["TMPDIR"] = folder
        tempfile.tempdir = folder
        pg = DurablePostgres()
        pg.start()
        for kind in ("sqlite", "postgresql"):
            print(f"… {kind}", file=sys.stderr, flush=True)
            run_backend(kind, folder, pg, passphrase, rows)
    finally:
        if pg is not None:
            pg.close()
        shutil.rmtree(folder, ignore_errors=True)

    print("| results (POST /me-result) | database | p50 ms | p99 ms | max ms | server CPU ms/result | "
          "server CPU % of a core |")
    print("|---|---|---:|---:|---:|---:|---:|")
    for row in rows:
        if row[0] == "results":
            _, kind, what, lat, cpu, wall = row
            print(f"| {what} | {kind} | {statistics.median(lat):.1f} | {percentile(lat, 99):.1f} | {max(lat):.1f} | "
                  f"{cpu * 1000 / len(lat):.2f} | {cpu * 100 / wall:.0f} |")
    print()
    print("| board | database | /class.json p50 ms | p99 ms | size | /class?part=live p50 ms | p99 ms | size |")
    print("|---|---|---:|---:|---:|---:|---:|---:|")
    for row in rows:
        if row[0] == "board":
            _, kind, what, b = row
            print(f"| {what} | {kind} | {b['json'][0]:.1f} | {b['json'][1]:.1f} | {b['json'][2]:,} B | "
                  f"{b['live'][0]:.1f} | {b['live'][1]:.1f} | {b['live'][2]:,} B |")


if __name__ == "__main__":
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(1))
    main()
