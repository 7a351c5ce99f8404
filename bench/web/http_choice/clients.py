"""Many clients at once against one HTTP server, for scripts/bench-web.

  clients.py burst PORT N: opens N connections at once, six from each
  loopback address (a classroom of tablets loading the page together), one GET / on each, read whole, then
  closed. Prints "burst_statuses 200: N[, ...]", "burst_seconds S" (the first
  connect to the last answer) and "burst_median_seconds S" (to the middle
  one).

  clients.py hold PORT N: opens N connections (thirty from each loopback
  address), one GET / on each, reads the
  answers (giving up on those not answered within 10 s; a burst waits 30 s) and then keeps every
  connection open, idle, as browsers keep theirs. Prints "held_answered K"
  once the answers are in and "held" when it holds them; on SIGTERM,
  "held_closed_by_server C" (those the server closed meanwhile) and
  "held_seconds S" (how long they were held), and exits.

Both use one thread and non-blocking sockets, so the connections really are
opened together and a slow server does not slow the opening of the others.
"""

import selectors
import signal
import socket
import sys
import time

# How long answers are waited for. A burst waits longer: a connection the
# listen queue dropped is retried by the client's kernel after 1, 3, 7, 15 s.
HOLD_GIVE_UP_SECONDS = 10
BURST_GIVE_UP_SECONDS = 30
# A burst waits longer: a connection the listen queue dropped is retried by
# the kernel after 1, 3, 7, 15 s.


class Connection:
    def __init__(self, port, source):
        self.socket = socket.socket()
        self.socket.setblocking(False)
        # All of 127/8 is loopback: each source address is a client of its
        # own, as the tablets of a class are.
        self.socket.bind((source, 0))
        self.socket.connect_ex(("127.0.0.1", port))
        self.request = memoryview(b"GET / HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n")
        self.data = bytearray()
        self.status = None
        self.done_at = None
        self.closed = False

    def answered(self):
        """Whether a whole answer (with Content-Length) has arrived."""
        head_end = self.data.find(b"\r\n\r\n")
        if head_end < 0:
            return False
        head = bytes(self.data[:head_end]).lower()
        self.status = head.split(b" ", 2)[1].decode()
        for line in head.split(b"\r\n")[1:]:
            name, _, value = line.partition(b":")
            if name.strip() == b"content-length":
                return len(self.data) >= head_end + 4 + int(value)
        return False


def exchange(port, count, give_up, per_address):
    """Opens count connections, per_address from each loopback address,
    sends the GETs, reads the answers."""
    start = time.monotonic()
    connections = [Connection(port, f"127.1.{i // per_address // 250}.{i // per_address % 250 + 1}")
                   for i in range(count)]
    selector = selectors.DefaultSelector()
    for c in connections:
        selector.register(c.socket, selectors.EVENT_WRITE, c)
    waiting = count
    while waiting and time.monotonic() - start < give_up:
        for key, events in selector.select(0.2):
            c = key.data
            try:
                if events & selectors.EVENT_WRITE:
                    c.request = c.request[c.socket.send(c.request) :]
                    if not c.request:
                        selector.modify(c.socket, selectors.EVENT_READ, c)
                    continue
                chunk = c.socket.recv(1 << 16)
            except OSError:
                chunk = b""
            if chunk:
                c.data += chunk
                if not c.answered():
                    continue
            else:
                c.closed = True
            c.done_at = time.monotonic()
            selector.unregister(c.socket)
            waiting -= 1
    selector.close()
    return start, connections


def burst(port, count):
    start, connections = exchange(port, count, BURST_GIVE_UP_SECONDS, per_address=6)
    statuses = {}
    for c in connections:
        key = c.status if c.status and c.done_at else ("closed" if c.closed else "no answer")
        statuses[key] = statuses.get(key, 0) + 1
        c.socket.close()
    ends = [c.done_at for c in connections if c.done_at]
    print("burst_statuses " + ", ".join(f"{k}: {v}" for k, v in sorted(statuses.items())))
    print(f"burst_seconds {max(ends) - start:.2f}" if ends else "burst_seconds -")
    print(f"burst_median_seconds {sorted(ends)[len(ends) // 2] - start:.2f}" if ends else "burst_median_seconds -")


def hold(port, count):
    _, connections = exchange(port, count, HOLD_GIVE_UP_SECONDS, per_address=30)
    answered = sum(1 for c in connections if c.status == "200" and not c.closed)
    print(f"held_answered {answered}", flush=True)
    stop = []
    signal.signal(signal.SIGTERM, lambda *_: stop.append(True))
    selector = selectors.DefaultSelector()
    for c in connections:
        if not c.closed:
            selector.register(c.socket, selectors.EVENT_READ, c)
    print("held", flush=True)
    held_at = time.monotonic()
    closed = sum(1 for c in connections if c.closed)
    while not stop:
        for key, _ in selector.select(0.2):
            c = key.data
            try:
                chunk = c.socket.recv(1 << 16)
            except OSError:
                chunk = b""
            if not chunk:
                closed += 1
                selector.unregister(c.socket)
    print(f"held_closed_by_server {closed}", flush=True)
    print(f"held_seconds {time.monotonic() - held_at:.1f}", flush=True)
    for c in connections:
        c.socket.close()


if __name__ == "__main__":
    mode, port, count = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
    {"burst": burst, "hold": hold}[mode](port, count)
