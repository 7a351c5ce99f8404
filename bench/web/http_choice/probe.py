"""Hostile and odd requests sent over raw sockets to running HTTP servers,
and what each server did with them: its answers (statuses in order, "closed"
when it closed the connection), the bytes it took before answering or
closing, and for the floods its peak resident memory during the probe.
"kept open": the connection was still open when this stopped waiting,
QUIET_SECONDS after the last byte either way.

Usage: probe.py NAME=PORT:PID [NAME=PORT:PID ...]; prints a markdown table,
one row per probe, one column per server. Every server must answer GET /
and run on 127.0.0.1. The peak memory is the process's VmHWM, reset before
each flood through /proc/PID/clear_refs (Linux 4.0 or later; without the
right to write there, the peak since the server started is shown, marked
"since start"). "Sent" counts what the kernel accepted from this client:
on loopback up to a few MB of that may still sit in socket buffers when the
server stops reading.
"""

import os
import selectors
import socket
import sys
import time

FLOOD_SECONDS = 5
LARGE_BODY = 100 * 1024 * 1024
# After the last byte sent, how long a quiet connection is waited on.
QUIET_SECONDS = 1.5


def size(n):
    for unit, scale in (("GB", 1 << 30), ("MB", 1 << 20), ("kB", 1 << 10)):
        if n >= scale:
            return f"{n / scale:.1f} {unit}"
    return f"{n} B"


class Answers:
    """The responses in what a server sent: their statuses and body sizes,
    read as a client reads them (Content-Length, chunked, or to the close)."""

    def __init__(self):
        self.data = bytearray()
        self.statuses = []
        self.body_bytes = []
        self.closed = False

    def feed(self, chunk):
        self.data += chunk
        self._parse()

    def close(self):
        self.closed = True
        if self.data and self.data.startswith(b"HTTP/"):
            # An answer without length ends at the close.
            head_end = self.data.find(b"\r\n\r\n")
            if head_end >= 0:
                self._add(self.data[:head_end], len(self.data) - head_end - 4)
                self.data.clear()

    def _add(self, head, body):
        line = head.split(b"\r\n", 1)[0].split(b" ")
        self.statuses.append(line[1].decode(errors="replace") if len(line) > 1 else "?")
        self.body_bytes.append(body)

    def _parse(self):
        while True:
            head_end = self.data.find(b"\r\n\r\n")
            if head_end < 0:
                return
            head = bytes(self.data[:head_end])
            headers = {}
            for line in head.split(b"\r\n")[1:]:
                name, _, value = line.partition(b":")
                headers[name.strip().lower()] = value.strip()
            start = head_end + 4
            status = head.split(b" ", 2)[1] if b" " in head else b"?"
            if status.startswith(b"1") or status in (b"204", b"304"):
                length = 0
            elif b"content-length" in headers:
                length = int(headers[b"content-length"])
            elif headers.get(b"transfer-encoding", b"").lower() == b"chunked":
                length = self._chunked_length(start)
                if length is None:
                    return
            else:
                return  # to the close
            if len(self.data) < start + length:
                return
            self._add(head, length)
            del self.data[: start + length]

    def _chunked_length(self, start):
        """Bytes from start to the end of a whole chunked body, or None."""
        at = start
        while True:
            line_end = self.data.find(b"\r\n", at)
            if line_end < 0:
                return None
            chunk = int(self.data[at:line_end].split(b";")[0] or b"0", 16)
            at = line_end + 2 + chunk + 2
            if chunk == 0:
                return at - start if len(self.data) >= at else None

    def describe(self):
        parts = [f"{s} ({size(b)})" if b > 1024 else s for s, b in zip(self.statuses, self.body_bytes)]
        parts.append("closed" if self.closed else "kept open")
        return ", ".join(parts) if len(parts) > 1 else "no answer, " + parts[0]


def reset_peak(pid):
    try:
        with open(f"/proc/{pid}/clear_refs", "w") as f:
            f.write("5")
        return True
    except OSError:
        return False


def peak_mb(pid):
    try:
        with open(f"/proc/{pid}/status") as f:
            for line in f:
                if line.startswith("VmHWM:"):
                    return int(line.split()[1]) / 1024
    except OSError:
        return None
    return None


def exchange(port, head, more=None, seconds=FLOOD_SECONDS):
    """Sends head, then what more() returns (b"" when done) for up to
    seconds, while reading the answers. Returns the answers, the bytes sent
    in all and those sent before the first answer byte or the close."""
    answers = Answers()
    s = socket.create_connection(("127.0.0.1", port))
    s.setblocking(False)
    pending = memoryview(head)
    sent = 0
    before_answer = None
    selector = selectors.DefaultSelector()
    selector.register(s, selectors.EVENT_READ | selectors.EVENT_WRITE)
    deadline = time.monotonic() + seconds
    quiet_until = None
    sending = True
    try:
        while True:
            now = time.monotonic()
            if sending and (now > deadline or (not pending and more is None)):
                sending = False
                selector.modify(s, selectors.EVENT_READ)
                quiet_until = now + QUIET_SECONDS
            if not sending and now > quiet_until:
                break
            for _, events in selector.select(0.1):
                if events & selectors.EVENT_READ:
                    try:
                        chunk = s.recv(1 << 20)
                    except (ConnectionResetError, BrokenPipeError):
                        chunk = b""
                    if before_answer is None:
                        before_answer = sent
                    if not chunk:
                        answers.close()
                        return answers, sent, before_answer
                    answers.feed(chunk)
                    if not sending:
                        quiet_until = time.monotonic() + QUIET_SECONDS
                if sending and events & selectors.EVENT_WRITE:
                    if not pending:
                        pending = memoryview(more() or b"")
                        if not pending:
                            more = None
                            continue
                    try:
                        n = s.send(pending)
                    except (ConnectionResetError, BrokenPipeError):
                        sending = False
                        selector.modify(s, selectors.EVENT_READ)
                        quiet_until = time.monotonic() + QUIET_SECONDS
                        continue
                    sent += n
                    pending = pending[n:]
    finally:
        selector.close()
        s.close()
    return answers, sent, before_answer


def repeated(piece, total):
    """A more() for exchange: piece after piece, total bytes at most."""
    block = piece * max(1, 65536 // len(piece))
    left = [total]

    def more():
        if left[0] <= 0:
            return b""
        chunk = block[: left[0]]
        left[0] -= len(chunk)
        return chunk

    return more


def flood_cell(pid, head, more, seconds=FLOOD_SECONDS):
    exact = reset_peak(pid)
    start = time.monotonic()
    answers, sent, before = exchange(port_of[pid], head, more, seconds)
    elapsed = time.monotonic() - start
    peak = peak_mb(pid)
    text = answers.describe()
    if before is not None:
        text += f"; answered or closed after {size(before)} sent"
    else:
        text += f"; nothing back after {elapsed:.0f} s"
    text += f", {size(sent)} sent in all"
    if peak is not None:
        text += f"; peak {peak:.0f} MB" + ("" if exact else " since start")
    return text


def chunked_body(total):
    chunk = b"x" * 65536
    framed = b"%x\r\n" % len(chunk) + chunk + b"\r\n"
    left = [total]

    def more():
        if left[0] < 0:
            return b""
        if left[0] == 0:
            left[0] = -1
            return b"0\r\n\r\n"
        left[0] -= len(chunk)
        return framed

    return more


def simple(port, request):
    answers, _, _ = exchange(port, request, None, 5)
    return answers.describe()


HOST = b"Host: 127.0.0.1\r\n"
GET = b"GET / HTTP/1.1\r\n" + HOST + b"\r\n"

PROBES = [
    (
        "bare-LF header flood: `GET / HTTP/1.1␍␊Host: x␍␊␊`, then `a:b␍␊` lines for 5 s",
        lambda port, pid: flood_cell(pid, b"GET / HTTP/1.1\r\nHost: x\r\n\n", repeated(b"a:b\r\n", 1 << 40)),
    ),
    (
        "POST, 100 MiB chunked body",
        lambda port, pid: flood_cell(
            pid,
            b"POST / HTTP/1.1\r\n" + HOST + b"Transfer-Encoding: chunked\r\n\r\n",
            chunked_body(LARGE_BODY),
            10,
        ),
    ),
    (
        "POST without length, 100 MiB after the head",
        lambda port, pid: flood_cell(pid, b"POST / HTTP/1.1\r\n" + HOST + b"\r\n", repeated(b"x", LARGE_BODY), 10),
    ),
    (
        "`Content-Length: 5` and `Content-Length: 10`, then a GET",
        lambda port, pid: simple(
            port, b"GET / HTTP/1.1\r\n" + HOST + b"Content-Length: 5\r\nContent-Length: 10\r\n\r\nhelloworld" + GET
        ),
    ),
    (
        "`Transfer-Encoding: xchunked` and `Content-Length: 5`, then a GET",
        lambda port, pid: simple(
            port,
            b"GET / HTTP/1.1\r\n" + HOST + b"Transfer-Encoding: xchunked\r\nContent-Length: 5\r\n\r\nhello" + GET,
        ),
    ),
    (
        "GET with a 5-byte body, then a GET",
        lambda port, pid: simple(port, b"GET / HTTP/1.1\r\n" + HOST + b"Content-Length: 5\r\n\r\nhello" + GET),
    ),
    ("two pipelined GETs", lambda port, pid: simple(port, GET + GET)),
    (
        "`Range: bytes=0-,0-,…` (600 ranges)",
        lambda port, pid: simple(
            port, b"GET / HTTP/1.1\r\n" + HOST + b"Range: bytes=" + b",".join([b"0-"] * 600) + b"\r\n\r\n"
        ),
    ),
    ("TRACE /", lambda port, pid: simple(port, b"TRACE / HTTP/1.1\r\n" + HOST + b"\r\n")),
    (
        "CONNECT 127.0.0.1:9",
        lambda port, pid: simple(port, b"CONNECT 127.0.0.1:9 HTTP/1.1\r\nHost: 127.0.0.1:9\r\n\r\n"),
    ),
    (
        "request line of 20 KiB",
        lambda port, pid: simple(port, b"GET /" + b"a" * 20480 + b" HTTP/1.1\r\n" + HOST + b"\r\n"),
    ),
]

port_of = {}


def main():
    servers = []
    for arg in sys.argv[1:]:
        name, _, where = arg.partition("=")
        port, _, pid = where.partition(":")
        servers.append((name, int(port), int(pid)))
        port_of[int(pid)] = int(port)
    print("| probe | " + " | ".join(name for name, _, _ in servers) + " |")
    print("| --- |" + " --- |" * len(servers))
    for title, probe in PROBES:
        cells = []
        for _, port, pid in servers:
            if not os.path.exists(f"/proc/{pid}"):
                cells.append("(server gone)")
                continue
            try:
                cell = probe(port, pid)
            except OSError as error:
                cell = f"client error: {error}"
            if not os.path.exists(f"/proc/{pid}"):
                cell += "; **the server died**"
            cells.append(cell.replace("|", "\\|"))
        print(f"| {title} | " + " | ".join(cells) + " |", flush=True)


if __name__ == "__main__":
    main()
