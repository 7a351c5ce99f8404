"""A private PostgreSQL server for a test, and stopped by its process id.

initdb makes a cluster in a temporary folder; the server listens on a unix
socket in that folder only (no TCP port), trusts whoever reaches the socket,
and is stopped by the process id it was started with. Run as root, initdb
and postgres refuse to start: then they run as the unprivileged user nobody
(setpriv execs, so the process id is the server's own), the folder theirs.

    with PrivatePostgres() as pg:
        uri = pg.create_database("t1")   # "postgresql:///t1?host=...&user=..."

Run as a program ("python3 private_postgres.py serve") it starts a server,
prints "ready <uri>" and then takes one command a line on its input, each
answered "ok [uri]" or "error <why>": stop (a fast shutdown, the data kept),
start (the same data again), pause and resume (the server and its backends
frozen and thawed with SIGSTOP and SIGCONT: a server that does not answer),
createdb NAME. At the end of its input (or SIGTERM) it stops the server and
removes the folder. The C++ tests start it so (private_postgres.h).
"""

import glob
import os
import pwd
import shutil
import signal
import subprocess
import sys
import tempfile
import time
import urllib.parse

USER = "rikomin"  # the cluster's superuser, whoever runs it
PORT = 5432  # only names the socket file in the private folder


def bin_dir():
    """The folder of initdb and postgres: $RIKOMIN_PG_BINDIR, Debian's newest
    /usr/lib/postgresql/<version>/bin, or the PATH."""
    configured = os.environ.get("RIKOMIN_PG_BINDIR")
    if configured:
        return configured
    found = []
    for initdb in glob.glob("/usr/lib/postgresql/*/bin/initdb"):
        version = initdb.split("/")[4]
        try:
            found.append((tuple(int(part) for part in version.split(".")), os.path.dirname(initdb)))
        except ValueError:
            continue
    if found:
        return max(found)[1]
    initdb = shutil.which("initdb")
    if initdb:
        return os.path.dirname(initdb)
    raise RuntimeError("PostgreSQL's server (initdb) was not found: install the postgresql package")


def _children(pid):
    """Process ids whose parent is pid (read from /proc)."""
    children = []
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open(f"/proc/{entry}/stat", "rb") as stat:
                # "pid (name) state ppid ...": the name may hold spaces and ')'.
                fields = stat.read().rsplit(b")", 1)[1].split()
        except OSError:
            continue
        if int(fields[1]) == pid:
            children.append(int(entry))
    return children


class PrivatePostgres:
    def __init__(self, start_timeout=30):
        self.start_timeout = start_timeout
        self.bin = bin_dir()
        self.root = tempfile.mkdtemp(prefix="rikomin-pg-")
        self.data = os.path.join(self.root, "data")
        self.socket_dir = os.path.join(self.root, "socket")
        self.log_path = os.path.join(self.root, "server.log")
        self.process = None
        self.paused = False
        self._as_user = []
        try:
            os.mkdir(self.socket_dir, 0o700)
            if os.geteuid() == 0:
                nobody = pwd.getpwnam("nobody")
                for path in (self.root, self.socket_dir):
                    os.chown(path, nobody.pw_uid, nobody.pw_gid)
                self._as_user = ["setpriv", f"--reuid={nobody.pw_uid}", f"--regid={nobody.pw_gid}",
                                 "--clear-groups"]
            # -N: no fsync of the new cluster, a test's data.
            self._run_tool("initdb", "-D", self.data, "-U", USER, "--auth=trust", "--no-locale", "-E", "UTF8",
                           "-N", "--no-instructions")
        except BaseException:
            shutil.rmtree(self.root, ignore_errors=True)
            raise

    def _run_tool(self, name, *args):
        result = subprocess.run([*self._as_user, os.path.join(self.bin, name), *args],
                                stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
        if result.returncode != 0:
            raise RuntimeError(f"{name} failed ({result.returncode}): {result.stdout.decode(errors='replace')}")

    def uri(self, database="postgres"):
        host = urllib.parse.quote(self.socket_dir, safe="")
        return f"postgresql:///{database}?host={host}&port={PORT}&user={USER}"

    def start(self):
        if self.process is not None:
            return
        with open(self.log_path, "ab") as log:
            # Its own session, so a terminal's ^C reaches the test, not the
            # server; -F: no fsync (a test's data, stopped cleanly).
            self.process = subprocess.Popen(
                [*self._as_user, os.path.join(self.bin, "postgres"), "-D", self.data, "-k", self.socket_dir,
                 "-p", str(PORT), "-c", "listen_addresses=", "-F"],
                stdin=subprocess.DEVNULL, stdout=log, stderr=log, start_new_session=True)
        deadline = time.monotonic() + self.start_timeout
        while not self._ready():
            if self.process.poll() is not None:
                code = self.process.returncode
                self.process = None
                raise RuntimeError(f"postgres ended at start ({code}): {self.log()}")
            if time.monotonic() > deadline:
                self.stop(fast=True)
                raise RuntimeError(f"postgres did not start in time: {self.log()}")
            time.sleep(0.02)

    def _ready(self):
        # postmaster.pid's eighth line is the server's state ("ready" once it
        # takes connections).
        try:
            with open(os.path.join(self.data, "postmaster.pid")) as pid_file:
                lines = pid_file.read().splitlines()
        except OSError:
            return False
        return len(lines) >= 8 and lines[7].strip() == "ready"

    def log(self):
        try:
            with open(self.log_path, errors="replace") as log:
                return log.read()
        except OSError:
            return ""

    def stop(self, fast=False):
        """A smart shutdown (SIGTERM: waits for the clients to leave), made
        fast (SIGINT: ends their sessions) when they stay or when asked, then
        SIGQUIT and SIGKILL if the server still does not end."""
        if self.process is None:
            return
        if self.paused:
            self.resume()
        steps = [(signal.SIGINT, 20), (signal.SIGQUIT, 10), (signal.SIGKILL, 10)]
        if not fast:
            steps.insert(0, (signal.SIGTERM, 5))
        for sig, wait in steps:
            if self.process.poll() is not None:
                break
            self.process.send_signal(sig)
            try:
                self.process.wait(timeout=wait)
            except subprocess.TimeoutExpired:
                continue
        self.process.wait()
        self.process = None

    def _signal_all(self, sig):
        pids = [self.process.pid, *_children(self.process.pid)]
        if sig == signal.SIGCONT:
            pids.reverse()
        for pid in pids:
            try:
                os.kill(pid, sig)
            except ProcessLookupError:
                pass

    def pause(self):
        """The server and its backends stopped: connections and statements
        wait for an answer that does not come."""
        if self.process is not None and not self.paused:
            self._signal_all(signal.SIGSTOP)
            self.paused = True

    def resume(self):
        if self.process is not None and self.paused:
            self._signal_all(signal.SIGCONT)
            self.paused = False

    def create_database(self, name):
        subprocess.run([os.path.join(self.bin, "createdb"), "-h", self.socket_dir, "-p", str(PORT), "-U", USER,
                        name], check=True, stdin=subprocess.DEVNULL)
        return self.uri(name)

    def close(self):
        try:
            self.stop()
        finally:
            shutil.rmtree(self.root, ignore_errors=True)

    def __enter__(self):
        try:
            self.start()
        except BaseException:
            self.close()
            raise
        return self

    def __exit__(self, *exc):
        self.close()


def serve():
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(0))
    with PrivatePostgres() as pg:
        print("ready", pg.uri(), flush=True)
        for line in sys.stdin:
            words = line.split()
            try:
                if words == ["stop"]:
                    pg.stop(fast=True)
                    answer = "ok"
                elif words == ["start"]:
                    pg.start()
                    answer = "ok"
                elif words == ["pause"]:
                    pg.pause()
                    answer = "ok"
                elif words == ["resume"]:
                    pg.resume()
                    answer = "ok"
                elif len(words) == 2 and words[0] == "createdb":
                    answer = "ok " + pg.create_database(words[1])
                else:
                    answer = f"error unknown command {line.strip()!r}"
            except Exception as error:  # told to the caller, who fails its test
                answer = "error " + " ".join(str(error).split())
            print(answer, flush=True)


if __name__ == "__main__":
    if sys.argv[1:] != ["serve"]:
        sys.exit("usage: private_postgres.py serve")
    serve()
