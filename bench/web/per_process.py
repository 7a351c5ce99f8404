"""A server that starts a process per request, as CGI does: every GET runs
rikomin-sheets --kind K --sheets N [--seed S] --output - and sends what it
wrote. For comparison with rikomin-web, which keeps one process with the
fonts, glyph pictures and Qt loaded.

Usage: per_process.py RIKOMIN_SHEETS; prints "listening on 127.0.0.1:PORT"
on stderr; on SIGTERM it prints the largest resident size any one
rikomin-sheets reached (max_child_rss_kb) and ends.
"""

import http.server
import os
import resource
import signal
import subprocess
import sys
import urllib.parse

SHEETS = sys.argv[1]


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def do_GET(self):
        query = urllib.parse.parse_qs(urllib.parse.urlsplit(self.path).query)
        command = [SHEETS, "--kind", query.get("kind", ["67x3"])[0],
                   "--sheets", query.get("sheets", ["1"])[0], "--output", "-"]
        if "seed" in query:
            command += ["--seed", query["seed"][0]]
        run = subprocess.run(command, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
        status, body, kind = (200, run.stdout, "application/pdf") if run.returncode == 0 else (500, b"", "text/plain")
        self.send_response(status)
        self.send_header("Content-Type", kind)
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def log_message(self, *args):
        pass


def stop(*_):
    peak = resource.getrusage(resource.RUSAGE_CHILDREN).ru_maxrss
    print(f"max_child_rss_kb {peak}", file=sys.stderr, flush=True)
    os._exit(0)


if __name__ == "__main__":
    signal.signal(signal.SIGTERM, stop)
    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
    server.daemon_threads = True
    print(f"listening on 127.0.0.1:{server.server_address[1]}", file=sys.stderr, flush=True)
    server.serve_forever()
