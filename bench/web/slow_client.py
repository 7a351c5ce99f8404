"""A client that sends its request one byte a second, and what the server
does about it: after how many seconds it closes the connection or answers
(or that it still waits when this gives up), and how long a normal GET to
the same server takes meanwhile.

Usage: slow_client.py PORT [PATH] [GIVE_UP_SECONDS]; prints
"slow_client <closed|answered|still open> after S s" and "normal_get_ms M".
"""

import socket
import sys
import threading
import time
import urllib.request

port = int(sys.argv[1])
path = sys.argv[2] if len(sys.argv) > 2 else "/"
give_up = float(sys.argv[3]) if len(sys.argv) > 3 else 20
request = f"GET {path} HTTP/1.1\r\nHost: 127.0.0.1\r\nUser-Agent: slow\r\n\r\n".encode()

normal = {}


def normal_get():
    time.sleep(3)
    start = time.monotonic()
    opener = urllib.request.build_opener(urllib.request.ProxyHandler({}))
    try:
        with opener.open(f"http://127.0.0.1:{port}{path}", timeout=30) as response:
            response.read()
            normal["ms"] = f"{(time.monotonic() - start) * 1000:.1f}"
    except OSError as error:
        normal["ms"] = f"failed ({error})"


thread = threading.Thread(target=normal_get)
thread.start()
start = time.monotonic()
outcome = "still open"
with socket.create_connection(("127.0.0.1", port)) as s:
    s.settimeout(1)
    for i in range(len(request)):
        if time.monotonic() - start > give_up:
            break
        try:
            s.send(request[i:i + 1])
            data = s.recv(1)
            outcome = "answered" if data else "closed"
            break
        except socket.timeout:
            continue  # nothing yet: the next byte after this second
        except OSError:
            outcome = "closed"
            break
elapsed = time.monotonic() - start
thread.join()
print(f"slow_client {outcome} after {elapsed:.0f} s")
print(f"normal_get_ms {normal.get('ms')}")
