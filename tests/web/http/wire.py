"""HTTP/1.1 spoken by hand over loopback sockets, for the tests that send
what no library would: raw bytes, several requests at once, many clients
from chosen source addresses (all of 127.0.0.0/8 is loopback, so a client
bound to 127.0.0.2 is another client to the server).
"""

import collections
import re
import resource
import socket
import time

Answer = collections.namedtuple("Answer", "status headers body")

# One line the server logs for an answer: method, path, status, the rest.
_LOGGED = re.compile(r"^rikomin-web: (\S+) (\S+) (\d{3}) (.*)$")


def connect(port, source="127.0.0.1", timeout=10):
    """A connection from `source` (a loopback address) to the server."""
    s = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    try:
        s.settimeout(timeout)
        s.bind((source, 0))
        s.connect(("127.0.0.1", port))
    except OSError:
        s.close()
        raise
    return s


def read_until_closed(s, deadline):
    """Every byte until the server closes, or until `deadline` (monotonic):
    (bytes, closed by the server)."""
    data = b""
    while True:
        left = deadline - time.monotonic()
        if left <= 0:
            return data, False
        s.settimeout(left)
        try:
            chunk = s.recv(65536)
        except socket.timeout:
            return data, False
        except OSError:
            return data, True  # reset: closed too
        if not chunk:
            return data, True
        data += chunk


def parse_answers(data, head_only=()):
    """The answers in a byte stream, in order; (answers, bytes left over).
    An answer is cut off at the end of the stream if its body is short.
    `head_only`: indexes of answers to a HEAD (a head, no body)."""
    answers = []
    while data:
        end = data.find(b"\r\n\r\n")
        if end < 0:
            break
        head = data[:end].decode("latin-1").split("\r\n")
        found = re.match(r"HTTP/1\.[01] (\d{3})", head[0])
        if not found:
            break
        headers = {}
        for line in head[1:]:
            name, _, value = line.partition(":")
            headers.setdefault(name.strip().lower(), value.strip())
        rest = data[end + 4:]
        status = int(found.group(1))
        if len(answers) in head_only or status in (204, 304) or 100 <= status < 200:
            body, rest = b"", rest
        elif headers.get("transfer-encoding", "").lower() == "chunked":
            body, rest = _unchunk(rest)
        elif "content-length" in headers:
            length = int(headers["content-length"])
            body, rest = rest[:length], rest[length:]
        else:
            body, rest = rest, b""
        answers.append(Answer(status, headers, body))
        data = rest
    return answers, data


def _unchunk(data):
    body = b""
    while True:
        line_end = data.find(b"\r\n")
        if line_end < 0:
            return body, b""
        size = int(data[:line_end].split(b";")[0], 16)
        data = data[line_end + 2:]
        if size == 0:
            trailer_end = data.find(b"\r\n")
            return body, data[trailer_end + 2:] if trailer_end >= 0 else b""
        body += data[:size]
        data = data[size + 2:]


def exchange(port, data, source="127.0.0.1", wait=5):
    """Sends `data` at once and reads until the server closes (at most
    `wait` seconds): (answers, closed by the server)."""
    with connect(port, source) as s:
        try:
            s.sendall(data)
        except OSError:
            pass
        received, closed = read_until_closed(s, time.monotonic() + wait)
    return parse_answers(received)[0], closed


def get(port, path, source="127.0.0.1", timeout=10, close=True):
    """One GET on a fresh connection from `source`: its Answer (status 0 if
    none came)."""
    request = f"GET {path} HTTP/1.1\r\nHost: school.test\r\n{'Connection: close' if close else ''}\r\n\r\n"
    with connect(port, source, timeout) as s:
        s.sendall(request.encode())
        received, _ = read_until_closed(s, time.monotonic() + timeout)
    answers = parse_answers(received)[0]
    return answers[0] if answers else Answer(0, {}, b"")


def ask(s, path, deadline):
    """One GET on an open connection, kept alive: its Answer once it has come
    whole (status 0 if the connection ended or time ran out first)."""
    send_get(s, path)
    return read_answer(s, deadline)


def send_get(s, path):
    s.sendall(f"GET {path} HTTP/1.1\r\nHost: school.test\r\n\r\n".encode())


def read_answer(s, deadline):
    """The next answer on a connection, once it has come whole (status 0 if
    the connection ended or time ran out first)."""
    received = b""
    while True:
        answers, rest = parse_answers(received)
        if answers and _whole(answers[0], received) and not rest:
            return answers[0]
        left = deadline - time.monotonic()
        if left <= 0:
            return Answer(0, {}, b"")
        s.settimeout(left)
        try:
            chunk = s.recv(65536)
        except OSError:
            chunk = b""
        if not chunk:
            return Answer(0, {}, b"")
        received += chunk


def _whole(answer, received):
    if "content-length" in answer.headers:
        return len(answer.body) == int(answer.headers["content-length"])
    return received.endswith(b"0\r\n\r\n")


def logged(lines):
    """The answers among log lines: (method, path, status, rest of the line)."""
    out = []
    for line in lines:
        found = _LOGGED.match(line.rstrip("\n"))
        if found:
            out.append((found.group(1), found.group(2), int(found.group(3)), found.group(4)))
    return out


def wait_for_logged(server, since, count, timeout=5):
    """The answers the server logged after its `since` first log lines, once
    there are `count` of them (the line comes just after the answer), or
    whatever there is after `timeout` seconds; then a short wait catches a
    line too many."""
    deadline = time.monotonic() + timeout
    while len(logged(server.lines()[since:])) < count and time.monotonic() < deadline:
        time.sleep(0.05)
    time.sleep(0.3)
    return logged(server.lines()[since:])


def peak_memory_mb(pid):
    """The process's peak resident memory (VmHWM) in MB."""
    with open(f"/proc/{pid}/status", encoding="ascii") as f:
        kb = int(re.search(r"^VmHWM:\s+(\d+) kB$", f.read(), re.M).group(1))
    return kb / 1024


def raise_open_files():
    """This process's soft limit of open files raised to its hard limit."""
    soft, hard = resource.getrlimit(resource.RLIMIT_NOFILE)
    if soft != hard:
        resource.setrlimit(resource.RLIMIT_NOFILE, (hard, hard))
    return hard
