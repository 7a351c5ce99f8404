"""Classes under failure, against a real rikomin-web over HTTP and a real
database: SQLite in a folder of the test's own, and a private PostgreSQL
(tests/classes/private_postgres.py) the test starts, stops, freezes and
thaws.

- The loop (the same body on both): a class made, an assignment given,
  pupils' results stored once (a second sending is a duplicate, its first
  answer kept, and of two sent at the same moment one is stored), the
  board's JSON counting them; the class deleted and gone.
- kill -9 in the middle of a 40-pupil burst: every acknowledged result is in
  the database before the server starts again; then every pupil sends
  everything again (what the tablet's outbox holds, and what was already
  acknowledged): one row per problem sent, the board agreeing.
- PostgreSQL away (stopped, or frozen so that it does not answer): every class
  request answered 503 soon, the sheets still served, and the same server
  back at work once the database is.
- Two servers on one PostgreSQL: a class of one is the other's too; a
  result reaching both at once is stored once.
- Backup and restore: rikomin-web --backup while pupils post (SQLite);
  pg_dump and pg_restore/psql (PostgreSQL); a server on the copy shows the
  same class and results and takes new ones.
"""

import os
import shutil
import signal
import sqlite3
import subprocess
import sys
import tempfile
import threading
import time
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
sys.path.insert(0, os.path.join(HERE, "..", "..", "classes"))

import class_client as cc  # noqa: E402
from private_postgres import PrivatePostgres, bin_dir  # noqa: E402
from rikomin_web import BINARY, WebServer  # noqa: E402

PASSPHRASE = "sakura 3-2"
# Far more than the ~1–2 s a class request may take while the database is
# away: the point is that it is answered, not how fast.
AWAY_BOUND = 6.0


def passphrase_file(case):
    folder = tempfile.mkdtemp(prefix="rikomin-durability-")
    case.addClassCleanup(shutil.rmtree, folder, True)
    path = os.path.join(folder, "passphrase")
    with open(path, "w", encoding="utf-8") as f:
        f.write(PASSPHRASE + "\n")
    return path


class SqliteDatabase:
    """A folder for --data; its rikomin.db read directly."""

    name = "sqlite"

    def __init__(self, folder=None):
        self.folder = folder or tempfile.mkdtemp(prefix="rikomin-durability-db-")
        self.file = os.path.join(self.folder, "rikomin.db")

    def args(self):
        return ("--data", self.folder)

    def query(self, sql):
        # Read-only: what a server starting now would find, the write-ahead
        # log included, and nothing changed by looking.
        with sqlite3.connect(f"file:{self.file}?mode=ro", uri=True) as db:
            return [tuple(row) for row in db.execute(sql)]

    def close(self):
        shutil.rmtree(self.folder, ignore_errors=True)


class PostgresDatabase:
    """A database of a private PostgreSQL, read with its psql."""

    name = "postgresql"

    def __init__(self, pg, database):
        self.pg = pg
        self.database = database
        self.uri = pg.create_database(database)

    def args(self):
        return ("--database", self.uri)

    def psql(self, *args, **kwargs):
        return subprocess.run([os.path.join(bin_dir(), "psql"), "-X", "-q", "-h", self.pg.socket_dir, "-p", "5432",
                               "-U", "rikomin", "-d", self.database, "-v", "ON_ERROR_STOP=1", *args],
                              stdin=subprocess.DEVNULL, capture_output=True, text=True, check=True, timeout=120,
                              **kwargs)

    def query(self, sql):
        out = self.psql("-A", "-t", "-F", "\t", "-c", sql).stdout
        return [tuple(int(v) if v.lstrip("-").isdigit() else v for v in line.split("\t"))
                for line in out.splitlines() if line]

    def close(self):
        pass


RESULT_ROWS = "select assignment_id, pupil, position, answer, first_answer from results"


def stored(db):
    """{(assignment, pupil, position): (answer, first answer)} of every row,
    and how many rows there are."""
    rows = db.query(RESULT_ROWS)
    return {(int(a), int(p), int(n)): (str(ans), str(first)) for a, p, n, ans, first in rows}, len(rows)


class Pupil:
    """One pupil of a class: their token, problems and what they send."""

    def __init__(self, board, number, assignment, problems):
        self.number = number
        self.token = cc.pupil_token(board.token, number)
        self.assignment = assignment
        self.problems = problems
        self.sent = {}  # position -> fields

    def fields(self, problem):
        # Every third problem mended after a wrong first try, every seventh
        # left wrong: the board's three marks.
        position = problem["position"]
        return cc.answer_fields(self.token, self.assignment, problem, mended=(position + self.number) % 3 == 0,
                                wrong=(position * self.number) % 7 == 3, seconds=10 + position)

    def key(self, position):
        return (self.assignment, self.number, position)


def pupils_of(conn, board, assignment, count):
    pupils = []
    for n in range(1, count + 1):
        pupil = Pupil(board, n, assignment, None)
        pupil.problems = cc.problems_of(conn, pupil.token, assignment)
        pupils.append(pupil)
    return pupils


def expected_marks(pupil, problems_count):
    marks = ["."] * problems_count
    for problem in pupil.problems:
        fields = pupil.sent.get(problem["position"])
        if fields is not None:
            marks[problem["position"] - 1] = cc.mark_of(problem, fields)
    return "".join(marks)


def board_pupils(test, conn, board, assignment):
    status, data = cc.board_json(conn, board)
    test.assertEqual(status, 200, data)
    [shown] = [a for a in data["assignments"] if a["id"] == assignment]
    return {p["number"]: p for p in shown["pupils"]}


def send_burst(port, work, answers, lock, stop_on_failure):
    """Each pupil a thread (its own connection, from its own address),
    sending its (pupil, fields) list in order. answers gets
    (pupil, position) -> (status, JSON) of every POST answered; a thread
    stops at a POST that got no answer (the server gone) when
    stop_on_failure, as a tablet leaves the rest in its outbox."""
    failures = []

    def run(pupil, items):
        conn = cc.Connection(port, source=cc.tablet_address(pupil.number))
        try:
            for fields in items:
                try:
                    status, body = cc.post_result(conn, fields)
                except OSError as error:
                    if stop_on_failure:
                        return
                    with lock:
                        failures.append(str(error))
                    continue
                with lock:
                    answers[(pupil.number, int(fields["position"]))] = (status, body)
        finally:
            conn.close()

    threads = [threading.Thread(target=run, args=(pupil, items)) for pupil, items in work]
    for thread in threads:
        thread.start()
    return threads, failures


def race(ports, sendings):
    """Each result of `sendings` sent at the same moment on a connection to
    each port (a tablet that sent again before the first answer came, or two
    servers behind one proxy): the list of each one's sorted "recorded"
    answers."""
    outcomes = []
    for fields in sendings:
        barrier = threading.Barrier(len(ports))
        answers = [None] * len(ports)

        def send(i, port):
            conn = cc.Connection(port)
            try:
                conn.request("GET", "/healthz")  # connected before the barrier
                barrier.wait(timeout=30)
                answers[i] = cc.post_result(conn, fields)
            finally:
                conn.close()

        threads = [threading.Thread(target=send, args=(i, port)) for i, port in enumerate(ports)]
        for thread in threads:
            thread.start()
        for thread in threads:
            thread.join(timeout=60)
        outcomes.append(sorted(body["recorded"] if status == 200 else status for status, body in answers))
    return outcomes


class Backends:
    """A database of each kind for a test class: make_database(name)."""

    @classmethod
    def setUpClass(cls):
        cls.passphrase = passphrase_file(cls)
        cls.pg = None

    @classmethod
    def postgres(cls):
        if cls.pg is None:
            cls.pg = PrivatePostgres()
            try:
                cls.pg.start()
            except BaseException:
                cls.pg.close()
                cls.pg = None
                raise
            cls.addClassCleanup(cls.pg.close)
        return cls.pg

    def make_database(self, kind, name):
        db = SqliteDatabase() if kind == "sqlite" else PostgresDatabase(self.postgres(), name)
        self.addCleanup(db.close)
        return db

    def server(self, db, *extra):
        server = WebServer("--teacher-passphrase-file", self.passphrase, *db.args(), *extra)
        self.addCleanup(server.stop)
        return server


class Loop(Backends, unittest.TestCase):
    """The class loop over HTTP, one body for both databases."""

    def loop(self, kind):
        db = self.make_database(kind, "loop")
        server = self.server(db)
        conn = cc.Connection(server.port)
        self.addCleanup(conn.close)
        board = cc.make_class(conn, PASSPHRASE, "3年2組", 4)
        assignment = cc.assign(conn, board, problems=10)
        pupils = pupils_of(conn, board, assignment, 4)
        self.assertEqual([len(p.problems) for p in pupils], [10] * 4)
        # Pupil n finishes 2n + 2 problems (pupil 4: all ten).
        for pupil in pupils:
            for problem in pupil.problems[:2 * pupil.number + 2]:
                fields = pupil.fields(problem)
                status, answer = cc.post_result(conn, fields)
                self.assertEqual((status, answer["recorded"]), (200, "stored"), answer)
                self.assertEqual(answer["right"], fields["answer"] == str(problem["product"]))
                pupil.sent[problem["position"]] = fields

        # Sent again (the tablet never heard the answer): a duplicate, and
        # the first sending's answer is the one kept, even when the second
        # says otherwise.
        first = pupils[0]
        for problem in first.problems[:4]:
            fields = dict(first.fields(problem))
            status, answer = cc.post_result(conn, fields)
            self.assertEqual((status, answer["recorded"]), (200, "duplicate"))
        changed = dict(first.sent[1], answer="1", first="1")
        self.assertEqual(cc.post_result(conn, changed)[1]["recorded"], "duplicate")
        # Sent twice at the same moment: one stored, one duplicate. Pupil 1's
        # positions 5 to 10 were not sent yet.
        late = [first.fields(problem) for problem in first.problems[4:]]
        self.assertEqual(race([server.port] * 2, late), [["duplicate", "stored"]] * len(late))
        first.sent.update((int(fields["position"]), fields) for fields in late)

        rows, count = stored(db)
        expected = {p.key(pos): (f["answer"], f["first"]) for p in pupils for pos, f in p.sent.items()}
        self.assertEqual(rows, expected)
        self.assertEqual(count, sum(2 * n + 2 for n in range(1, 5)) + len(late))

        shown = board_pupils(self, conn, board, assignment)
        for pupil in pupils:
            self.assertEqual(shown[pupil.number]["marks"], expected_marks(pupil, 10), pupil.number)
            self.assertEqual(shown[pupil.number]["done"], len(pupil.sent))

        # The board's data needs the teacher's session.
        status, _, _ = conn.request("GET", f"/class.json?c={board.token}")
        self.assertEqual(status, 403)

        # Deleted: the board, the pupils' pages and their results gone, in
        # the database too.
        self.assertEqual(cc.delete_class(conn, board), 200)
        self.assertEqual(cc.board_json(conn, board)[0], 404)
        self.assertEqual(conn.request("GET", f"/me?p={first.token}")[0], 404)
        self.assertEqual(cc.post_result(conn, first.fields(first.problems[9]))[0], 404)
        for table in ("classes", "pupils", "assignments", "results", "sessions"):
            self.assertEqual(db.query(f"select count(*) from {table}"), [(0,)], table)

    def test_sqlite(self):
        self.loop("sqlite")

    def test_postgresql(self):
        self.loop("postgresql")


class KilledMidBurst(Backends, unittest.TestCase):
    """kill -9 while 40 pupils send; started again on the same database."""

    PUPILS = 40
    PROBLEMS = 20

    def burst(self, kind):
        db = self.make_database(kind, "burst")
        server = self.server(db)
        conn = cc.Connection(server.port)
        board = cc.make_class(conn, PASSPHRASE, "4年1組", self.PUPILS)
        assignment = cc.assign(conn, board, problems=self.PROBLEMS)
        pupils = pupils_of(conn, board, assignment, self.PUPILS)
        conn.close()
        # Pupil n has finished 10 to 20 problems.
        work = []
        for pupil in pupils:
            done = pupil.problems[:10 + (pupil.number * 7) % 11]
            for problem in done:
                pupil.sent[problem["position"]] = pupil.fields(problem)
            work.append((pupil, [pupil.sent[p["position"]] for p in done]))
        total = sum(len(items) for _, items in work)

        answers, lock = {}, threading.Lock()
        threads, _ = send_burst(server.port, work, answers, lock, stop_on_failure=True)
        # Killed once about a third has been acknowledged.
        deadline = time.monotonic() + 60
        while True:
            with lock:
                if len(answers) >= total // 3:
                    break
            self.assertLess(time.monotonic(), deadline, "the burst did not get going")
            time.sleep(0.001)
        os.kill(server.process.pid, signal.SIGKILL)
        for thread in threads:
            thread.join(timeout=60)
        self.assertEqual(server.stop(), -signal.SIGKILL)
        with lock:
            acknowledged = {key for key, (status, _) in answers.items() if status == 200}
            others = {key: status for key, (status, _) in answers.items() if status != 200}
        self.assertEqual(others, {}, "every answer before the kill is a 200")
        self.assertLess(len(acknowledged), total, "killed after the burst, not during it")

        # What the server said it kept, it kept: in the database before any
        # server opens it again.
        rows, _ = stored(db)
        print(f"\n{kind}: {total} results sent, {len(acknowledged)} acknowledged before kill -9, "
              f"{len(rows)} in the database", file=sys.stderr)
        for pupil_number, position in acknowledged:
            pupil = pupils[pupil_number - 1]
            fields = pupil.sent[position]
            self.assertEqual(rows.get(pupil.key(position)), (fields["answer"], fields["first"]),
                             (pupil_number, position))

        # Started again: every tablet sends its outbox (all that was not
        # acknowledged) and, to show nothing doubles, what was.
        again = self.server(db)
        answers_again = {}
        threads, failures = send_burst(again.port, work, answers_again, lock, stop_on_failure=False)
        for thread in threads:
            thread.join(timeout=120)
        self.assertEqual(failures, [])
        self.assertEqual(len(answers_again), total)
        for (pupil_number, position), (status, body) in answers_again.items():
            self.assertEqual(status, 200, body)
            if (pupil_number, position) in acknowledged:
                self.assertEqual(body["recorded"], "duplicate", (pupil_number, position))

        rows, count = stored(db)
        expected = {p.key(pos): (f["answer"], f["first"]) for p in pupils for pos, f in p.sent.items()}
        self.assertEqual(count, total)
        self.assertEqual(rows, expected)
        conn = cc.Connection(again.port)
        self.addCleanup(conn.close)
        shown = board_pupils(self, conn, board, assignment)
        for pupil in pupils:
            self.assertEqual(shown[pupil.number]["marks"], expected_marks(pupil, self.PROBLEMS), pupil.number)
        self.assertEqual(again.stop(), 0)

    def test_sqlite(self):
        self.burst("sqlite")

    def test_postgresql(self):
        self.burst("postgresql")


def timed(port, method, path, fields=None, cookies=None):
    """One request on a connection of its own, and how long it took (s)."""
    conn = cc.Connection(port)
    try:
        started = time.monotonic()
        status, headers, body = conn.request(method, path, fields, cookies)
        return status, headers, body, time.monotonic() - started
    finally:
        conn.close()


class PostgresAway(Backends, unittest.TestCase):
    """The database stopped or frozen under a running server."""

    def away(self, down, up, fresh_server=False):
        db = self.make_database("postgresql", "away_" + self._testMethodName)
        server = self.server(db)
        conn = cc.Connection(server.port)
        self.addCleanup(conn.close)
        board = cc.make_class(conn, PASSPHRASE, "5年3組", 3)
        assignment = cc.assign(conn, board, problems=10)
        [pupil, other] = pupils_of(conn, board, assignment, 2)
        conn.close()
        if fresh_server:
            # A server whose first class request comes while the database
            # is away (it has never opened it).
            self.assertEqual(server.stop(), 0)
            server = self.server(db)
        down()
        csrf = cc.secrets.token_hex(16)
        requests = [
            ("GET", f"/class?c={board.token}", None, board.cookies(), False),
            ("GET", f"/class.json?c={board.token}", None, board.cookies(), True),
            ("GET", f"/class.csv?c={board.token}", None, board.cookies(), False),
            ("POST", "/class-assign", {"c": board.token, "csrf": board.csrf, "kind": "67x3", "problems": "10",
                                       "same": "0", "paper": "0"}, board.cookies(), False),
            ("POST", "/class-login", {"c": board.token, "csrf": board.csrf, "passphrase": PASSPHRASE},
             board.cookies(), False),
            ("POST", "/classes", {"csrf": csrf, "passphrase": PASSPHRASE, "name": "6年1組", "pupils": "3"},
             {"rikomin_csrf": csrf}, False),
            ("GET", f"/me?p={pupil.token}", None, None, False),
            ("GET", f"/me-work?p={pupil.token}&a={assignment}", None, None, False),
            ("POST", "/me-result", pupil.fields(pupil.problems[0]), None, True),
        ]
        took_all = []
        for method, path, fields, cookies, as_json in requests:
            with self.subTest(path=path):
                status, headers, body, took = timed(server.port, method, path, fields, cookies)
                took_all.append(took)
                self.assertEqual(status, 503, body[:200])
                self.assertLess(took, AWAY_BOUND)
                self.assertEqual(headers["Retry-After"], "5")
                if as_json:
                    self.assertEqual(headers["Content-Type"].split(";")[0], "application/json")
                    self.assertIn("error", cc.json.loads(body))
        # The sheets need no database.
        for path in ("/healthz", "/sheets.pdf?kind=67x3&seed=1"):
            status, _, body, took = timed(server.port, "GET", path)
            self.assertEqual(status, 200, path)
            self.assertLess(took, AWAY_BOUND, path)
        self.assertTrue(body.startswith(b"%PDF"))
        print(f"\n{self._testMethodName}: class answers while away " + " ".join(f"{t:.2f}" for t in took_all) + " s",
              file=sys.stderr)

        # Back: the same server takes results and shows the board again.
        up()
        conn = cc.Connection(server.port)
        self.addCleanup(conn.close)
        deadline = time.monotonic() + 10
        refused = 0
        while True:
            status, answer = cc.post_result(conn, pupil.fields(pupil.problems[0]))
            if status == 200 or time.monotonic() > deadline:
                break
            refused += 1
            time.sleep(0.2)
        self.assertEqual((status, answer["recorded"]), (200, "stored"), answer)
        self.assertEqual(cc.post_result(conn, other.fields(other.problems[0]))[1]["recorded"], "stored")
        self.assertEqual(board_pupils(self, conn, board, assignment)[1]["done"], 1)
        print(f"{self._testMethodName}: {refused} refused after the database came back", file=sys.stderr)
        self.assertEqual(server.stop(), 0)

    def test_stopped(self):
        pg = self.postgres()
        self.away(pg.stop, pg.start)

    def test_frozen(self):
        pg = self.postgres()
        self.away(pg.pause, pg.resume)

    def test_stopped_before_first_use(self):
        pg = self.postgres()
        self.away(pg.stop, pg.start, fresh_server=True)


class TwoServers(Backends, unittest.TestCase):
    """Two stateless instances on one PostgreSQL (as behind nginx)."""

    def test_a_class_of_one_is_the_others(self):
        db = self.make_database("postgresql", "shared")
        one, two = self.server(db), self.server(db)
        a, b = cc.Connection(one.port), cc.Connection(two.port)
        self.addCleanup(a.close)
        self.addCleanup(b.close)
        board = cc.make_class(a, PASSPHRASE, "2年1組", 3)
        # The teacher's session made on one opens the board on the other.
        assignment = cc.assign(b, board, problems=10)
        pupils = pupils_of(a, board, assignment, 3)
        self.assertEqual(pupils[0].problems, cc.problems_of(b, pupils[0].token, assignment))
        for pupil in pupils:
            for i, problem in enumerate(pupil.problems[:6]):
                fields = pupil.fields(problem)
                status, answer = cc.post_result(a if i % 2 else b, fields)
                self.assertEqual((status, answer["recorded"]), (200, "stored"))
                pupil.sent[problem["position"]] = fields
                # Sent again to the other: already there.
                self.assertEqual(cc.post_result(b if i % 2 else a, fields)[1]["recorded"], "duplicate")
        # The same result reaching both at once: one of them stores it.
        last = pupils[2]
        rest = [last.fields(problem) for problem in last.problems[6:]]
        self.assertEqual(race([one.port, two.port], rest), [["duplicate", "stored"]] * len(rest))
        last.sent.update((int(fields["position"]), fields) for fields in rest)
        for conn in (a, b):
            shown = board_pupils(self, conn, board, assignment)
            for pupil in pupils:
                self.assertEqual(shown[pupil.number]["marks"], expected_marks(pupil, 10))
        self.assertEqual(cc.delete_class(b, board), 200)
        self.assertEqual(cc.board_json(a, board)[0], 404)
        self.assertEqual(a.request("GET", f"/me?p={pupils[0].token}")[0], 404)


def board_marks(test, conn, board):
    """{(assignment, pupil): marks} of the board's JSON."""
    status, data = cc.board_json(conn, board)
    test.assertEqual(status, 200, data)
    return {(a["id"], p["number"]): p["marks"] for a in data["assignments"] for p in a["pupils"]}


def marks_from_rows(rows, pupils, assignment, problems_count):
    """The marks the board must show for the result rows given."""
    marks = {}
    for pupil in pupils:
        line = ["."] * problems_count
        for problem in pupil.problems:
            kept = rows.get(pupil.key(problem["position"]))
            if kept is not None:
                line[problem["position"] - 1] = cc.mark_of(problem, {"answer": kept[0], "first": kept[1]})
        marks[(assignment, pupil.number)] = "".join(line)
    return marks


class BackupAndRestore(Backends, unittest.TestCase):
    """The copies docs/deploy.md tells a school to make, and a server on them."""

    PUPILS = 10
    PROBLEMS = 20

    def still_works(self, conn, board, pupils, rows):
        """A result not in the copy is taken; a new class gets an id of its
        own (the copy's sequences came along)."""
        for pupil in pupils:
            missing = [p for p in pupil.problems if pupil.key(p["position"]) not in rows]
            if missing:
                status, answer = cc.post_result(conn, pupil.fields(missing[0]))
                self.assertEqual((status, answer["recorded"]), (200, "stored"), answer)
                break
        made = cc.make_class(conn, PASSPHRASE, "1年1組", 2)
        self.assertNotEqual(made.id, board.id)
        cc.assign(conn, made, problems=10)

    def test_sqlite_backup_while_pupils_send(self):
        db = self.make_database("sqlite", "")
        server = self.server(db)
        conn = cc.Connection(server.port)
        self.addCleanup(conn.close)
        board = cc.make_class(conn, PASSPHRASE, "3年1組", self.PUPILS)
        assignment = cc.assign(conn, board, problems=self.PROBLEMS)
        pupils = pupils_of(conn, board, assignment, self.PUPILS)
        work = []
        for pupil in pupils:
            for problem in pupil.problems:
                pupil.sent[problem["position"]] = pupil.fields(problem)
            work.append((pupil, list(pupil.sent.values())))
        answers, lock = {}, threading.Lock()
        threads, failures = send_burst(server.port, work, answers, lock, stop_on_failure=False)
        while True:
            with lock:
                if len(answers) >= 40:
                    before = {key for key, (status, _) in answers.items() if status == 200}
                    break
            time.sleep(0.001)
        copy = os.path.join(tempfile.mkdtemp(prefix="rikomin-backup-"), "rikomin-copy.db")
        self.addCleanup(shutil.rmtree, os.path.dirname(copy), True)
        backup = subprocess.run([BINARY, "--data", db.folder, "--backup", copy], stdin=subprocess.DEVNULL,
                                capture_output=True, text=True, timeout=120,
                                env=dict(os.environ, QT_QPA_PLATFORM="offscreen"))
        with lock:
            during = len(answers)
        for thread in threads:
            thread.join(timeout=120)
        self.assertEqual(backup.returncode, 0, backup.stderr)
        print(f"\nbackup taken after {len(before)} of {len(answers)} results; {during} answered when it ended",
              file=sys.stderr)
        # The pupils were not turned away while it copied.
        self.assertEqual(failures, [])
        self.assertEqual({key: status for key, (status, _) in answers.items() if status != 200}, {})

        copied = SqliteDatabase(os.path.dirname(copy))
        copied.file = copy
        self.assertEqual(copied.query("pragma integrity_check"), [("ok",)])
        rows, _ = stored(copied)
        every = {p.key(pos): (f["answer"], f["first"]) for p in pupils for pos, f in p.sent.items()}
        for pupil_number, position in before:
            self.assertIn(pupils[pupil_number - 1].key(position), rows)
        self.assertLessEqual(rows.items(), every.items())

        # A new server on a folder holding the copy as rikomin.db.
        restored = SqliteDatabase()
        self.addCleanup(restored.close)
        shutil.copyfile(copy, restored.file)
        again = self.server(restored)
        conn2 = cc.Connection(again.port)
        self.addCleanup(conn2.close)
        self.assertEqual(board_marks(self, conn2, board),
                         marks_from_rows(rows, pupils, assignment, self.PROBLEMS))
        self.still_works(conn2, board, pupils, rows)

    def pg_copy(self, dump, restore):
        """dump: pg_dump's options; restore: the program and its arguments,
        "{database}" and "{file}" filled in."""
        db = self.make_database("postgresql", "school_" + self._testMethodName)
        server = self.server(db)
        conn = cc.Connection(server.port)
        self.addCleanup(conn.close)
        board = cc.make_class(conn, PASSPHRASE, "3年1組", self.PUPILS)
        assignment = cc.assign(conn, board, problems=self.PROBLEMS)
        pupils = pupils_of(conn, board, assignment, self.PUPILS)
        for pupil in pupils:
            for problem in pupil.problems[:pupil.number + 5]:
                self.assertEqual(cc.post_result(conn, pupil.fields(problem))[0], 200)
        shown = board_marks(self, conn, board)
        rows, _ = stored(db)

        # The server keeps running while the dump is taken.
        folder = tempfile.mkdtemp(prefix="rikomin-pgdump-")
        self.addCleanup(shutil.rmtree, folder, True)
        file = os.path.join(folder, "rikomin.dump")
        pg = self.postgres()
        tools = bin_dir()
        where = ["-h", pg.socket_dir, "-p", "5432", "-U", "rikomin"]
        subprocess.run([os.path.join(tools, "pg_dump"), *where, *dump, "-f", file, db.database], check=True,
                       stdin=subprocess.DEVNULL, timeout=120)
        target = PostgresDatabase(pg, "restored_" + self._testMethodName)
        filled = [target.database if a == "{database}" else file if a == "{file}" else a for a in restore[1:]]
        subprocess.run([os.path.join(tools, restore[0]), *where, *filled],
                       check=True, stdin=subprocess.DEVNULL, capture_output=True, timeout=120)
        self.assertEqual(stored(target), stored(db))

        again = self.server(target)
        conn2 = cc.Connection(again.port)
        self.addCleanup(conn2.close)
        self.assertEqual(board_marks(self, conn2, board), shown)
        self.assertEqual(shown, marks_from_rows(rows, pupils, assignment, self.PROBLEMS))
        self.still_works(conn2, board, pupils, rows)

    def test_postgresql_custom_format(self):
        self.pg_copy(["-Fc", "--no-owner"],
                     ["pg_restore", "--no-owner", "--exit-on-error", "-d", "{database}", "{file}"])

    def test_postgresql_plain_sql(self):
        self.pg_copy(["--no-owner"],
                     ["psql", "-X", "-q", "-v", "ON_ERROR_STOP=1", "-d", "{database}", "-f", "{file}"])


if __name__ == "__main__":
    unittest.main()
