"""A class's teacher and pupils talking to a real rikomin-web over plain
HTTP, as the board's page and the tablets do (forms, cookies, the pupils'
results one POST each). Shared by the durability tests and
scripts/bench-classes.

The CSRF token is the double-submitted kind: any 32 lower-case hex digits,
sent both as the rikomin_csrf cookie and as the form's csrf field.
"""

import base64
import hashlib
import hmac
import http.client
import json
import re
import secrets
import urllib.parse

_PROBLEM = re.compile(r'<li class="problem"([^>]*)>')
_ATTRIBUTE = re.compile(r'data-([a-z]+)="(\d+)"')


def pupil_token(board_token, number):
    """Pupil `number`'s token: the first 16 bytes of HMAC-SHA256 keyed with
    the board token's bytes over "pupil:<number>", base64url without '='."""
    key = base64.urlsafe_b64decode(board_token + "=" * (-len(board_token) % 4))
    digest = hmac.new(key, f"pupil:{number}".encode(), hashlib.sha256).digest()[:16]
    return base64.urlsafe_b64encode(digest).rstrip(b"=").decode()


class Connection:
    """One HTTP/1.1 connection to the server, kept alive between requests
    (opened again when the server closed it). Answers are (status, headers,
    body); a connection refused or reset raises OSError."""

    def __init__(self, port, timeout=30, source=None):
        self.port = port
        self.timeout = timeout
        # A tablet's own loopback address (127.0.0.2 …), as the pupils of a
        # class come from as many addresses.
        self.source = (source, 0) if source else None
        self._conn = None

    def request(self, method, path, fields=None, cookies=None):
        headers = {}
        body = None
        if fields is not None:
            body = urllib.parse.urlencode(fields)
            headers["Content-Type"] = "application/x-www-form-urlencoded"
        if cookies:
            headers["Cookie"] = "; ".join(f"{k}={v}" for k, v in cookies.items())
        if self._conn is None:
            self._conn = http.client.HTTPConnection("127.0.0.1", self.port, timeout=self.timeout,
                                                    source_address=self.source)
        try:
            self._conn.request(method, path, body=body, headers=headers)
            response = self._conn.getresponse()
            data = response.read()
        except (OSError, http.client.HTTPException) as error:
            self.close()
            raise OSError(f"{method} {path}: {error!r}") from error
        if response.will_close:
            self.close()
        return response.status, response.headers, data

    def close(self):
        if self._conn is not None:
            self._conn.close()
            self._conn = None


class ClassBoard:
    """A class made on the server: its board token, id and the teacher's
    session cookie (the one the 303 set)."""

    def __init__(self, token, class_id, session):
        self.token = token
        self.id = class_id
        self.session = session
        self.csrf = secrets.token_hex(16)

    def cookies(self):
        return {"rikomin_csrf": self.csrf, f"rikomin_class_{self.id}": self.session}


def make_class(conn, passphrase, name, pupils):
    csrf = secrets.token_hex(16)
    status, headers, body = conn.request("POST", "/classes",
                                         {"csrf": csrf, "passphrase": passphrase, "name": name,
                                          "pupils": str(pupils)},
                                         {"rikomin_csrf": csrf})
    if status != 303:
        raise AssertionError(f"POST /classes answered {status}: {body[:300]!r}")
    token = re.fullmatch(r"class\?c=([A-Za-z0-9_-]{22})&new=1", headers["Location"]).group(1)
    cookie = re.match(r"rikomin_class_(\d+)=([^;]+)", headers["Set-Cookie"])
    return ClassBoard(token, int(cookie.group(1)), cookie.group(2))


def assign(conn, board, kind="67x3", problems=10, same=False, paper=False):
    """Gives an assignment; its id (the newest of the board's JSON)."""
    status, _, body = conn.request("POST", "/class-assign",
                                   {"c": board.token, "csrf": board.csrf, "kind": kind, "problems": str(problems),
                                    "same": "1" if same else "0", "paper": "1" if paper else "0"},
                                   board.cookies())
    if status != 303:
        raise AssertionError(f"POST /class-assign answered {status}: {body[:300]!r}")
    status, data = board_json(conn, board)
    if status != 200:
        raise AssertionError(f"GET /class.json answered {status}: {data}")
    return data["assignments"][0]["id"]


def board_json(conn, board):
    """(status, the parsed JSON) of the board's data."""
    status, _, body = conn.request("GET", f"/class.json?c={board.token}", cookies=board.cookies())
    return status, json.loads(body)


def delete_class(conn, board):
    status, _, body = conn.request("POST", "/class-delete", {"c": board.token, "csrf": board.csrf, "confirm": "1"},
                                   board.cookies())
    return status


def problems_of(conn, token, assignment):
    """The pupil's problems of an assignment, from the work page's list:
    [{"position": 1, "multiplicand": 67, "multiplier": 3, "product": 201}, ...]."""
    status, _, body = conn.request("GET", f"/me-work?p={token}&a={assignment}")
    if status != 200:
        raise AssertionError(f"GET /me-work answered {status}")
    found = []
    for attributes in _PROBLEM.findall(body.decode()):
        found.append({k: int(v) for k, v in _ATTRIBUTE.findall(attributes)})
    return found


def tablet_address(pupil):
    """The loopback address pupil n's tablet sends from."""
    return f"127.0.0.{1 + pupil}"


def answer_fields(token, assignment, problem, mended=False, wrong=False, seconds=20):
    """The form a tablet sends for one finished problem: right at the first
    check, or first wrong in the ones place then mended, or left wrong."""
    product = str(problem["product"])
    off = product[:-1] + str((int(product[-1]) + 1) % 10)
    first = off if (mended or wrong) else product
    return {"p": token, "a": str(assignment), "position": str(problem["position"]),
            "answer": off if wrong else product, "first": first, "carries": "", "seconds": str(seconds)}


def post_result(conn, fields):
    """(status, parsed JSON or None) of one POST /me-result."""
    status, _, body = conn.request("POST", "/me-result", fields)
    try:
        return status, json.loads(body)
    except ValueError:
        return status, None


def mark_of(problem, fields):
    """The board's mark for a result sent with `fields`: o (right at the
    first check), m (wrong at first, then mended), x (wrong)."""
    product = str(problem["product"])
    if fields["answer"] != product:
        return "x"
    return "o" if fields["first"] == product else "m"
