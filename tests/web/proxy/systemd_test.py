"""web/rikomin-web.service: systemd-analyze finds nothing wrong with it nor
with the drop-ins docs/deploy.md quotes (docs/systemd/*.conf), its exposure
stays low, and the built program serves sheets under the limits
this machine can apply without systemd as PID 1 (an unprivileged user, no
new privileges, the kernel's deny-write-execute for memory, only the
unit's environment).
"""

import ctypes
import os
import pathlib
import re
import signal
import subprocess
import sys
import tempfile
import time
import unittest

from rikomin_web import BINARY, WebServer

HERE = pathlib.Path(__file__).resolve().parent
UNIT = HERE.parents[2] / "web" / "rikomin-web.service"
DROP_INS = sorted((HERE.parents[2] / "docs" / "systemd").glob("*.conf"))
ANALYZE = "/usr/bin/systemd-analyze"
INSTALLED = "/usr/bin/rikomin-web"

# prctl(2): the process and its children after execve may not map memory
# both writable and executable, nor make mapped memory executable (Linux 6.3).
PR_SET_MDWE = 65
PR_MDWE_REFUSE_EXEC_GAIN = 1


def unit_text(binary):
    """The unit as installed, but starting the program this build made."""
    text = UNIT.read_text(encoding="utf-8")
    assert f"ExecStart={INSTALLED} " in text
    return text.replace(f"ExecStart={INSTALLED} ", f"ExecStart={binary} ")


def unit_arguments():
    """The flags ExecStart= gives the program, but --listen (the tests' own)."""
    line = re.search(rf"^ExecStart={INSTALLED} (.*)$", UNIT.read_text(encoding="utf-8"), re.M).group(1).split()
    listen = line.index("--listen")
    return line[:listen] + line[listen + 2:]


def unit_environment():
    values = re.findall(r"^Environment=(\S+)=(\S*)$", UNIT.read_text(encoding="utf-8"), re.M)
    return dict(values)


def mdwe_supported():
    libc = ctypes.CDLL(None, use_errno=True)
    child = os.fork()
    if child == 0:  # try it in a child: the flag cannot be taken back
        os._exit(0 if libc.prctl(PR_SET_MDWE, PR_MDWE_REFUSE_EXEC_GAIN, 0, 0, 0) == 0 else 1)
    return os.waitstatus_to_exitcode(os.waitpid(child, 0)[1]) == 0


class UnitFile(unittest.TestCase):
    def setUp(self):
        self._dir = tempfile.TemporaryDirectory(prefix="rikomin-unit-")
        self.addCleanup(self._dir.cleanup)
        self.dir = pathlib.Path(self._dir.name)

    def problems(self, text, drop_in=None):
        """What systemd-analyze verify says about this unit text, with a
        drop-in beside it (as systemctl edit makes one) if given."""
        path = self.dir / "rikomin-web.service"
        path.write_text(text, encoding="utf-8")
        if drop_in is not None:
            (self.dir / "rikomin-web.service.d").mkdir(exist_ok=True)
            (self.dir / "rikomin-web.service.d" / "override.conf").write_text(drop_in, encoding="utf-8")
        run = subprocess.run([ANALYZE, "verify", str(path)], capture_output=True, text=True, timeout=60)
        # Unknown keys and bad values are only warnings: exit status 0.
        said = [line for line in (run.stdout + run.stderr).splitlines() if "rikomin-web" in line]
        return said + ([f"exit status {run.returncode}"] if run.returncode != 0 else [])

    def test_verify_finds_nothing(self):
        self.assertEqual(self.problems(unit_text(BINARY)), [])

    def test_verify_check_catches_a_misspelled_key_and_a_bad_limit(self):
        good = unit_text(BINARY)
        for name, broken in (("misspelled key", good.replace("ProtectSystem=", "ProtectSytem=")),
                             ("bad limit", re.sub(r"^MemoryMax=.*$", "MemoryMax=lots", good, flags=re.M))):
            with self.subTest(name):
                self.assertNotEqual(broken, good)
                self.assertTrue(self.problems(broken))

    def test_the_documented_drop_ins_verify_and_a_broken_one_does_not(self):
        self.assertEqual(len(DROP_INS), 3, DROP_INS)
        for drop_in in DROP_INS:
            with self.subTest(drop_in.name):
                text = drop_in.read_text(encoding="utf-8")
                self.assertIn(f"ExecStart={INSTALLED} ", text)
                started = text.replace(f"ExecStart={INSTALLED} ", f"ExecStart={BINARY} ")
                self.assertEqual(self.problems(unit_text(BINARY), started), [])
                # Without the empty ExecStart= the unit would start two programs.
                self.assertTrue(self.problems(unit_text(BINARY), started.replace("ExecStart=\n", "")))

    def test_exposure_stays_low(self):
        path = self.dir / "rikomin-web.service"
        path.write_text(unit_text(BINARY), encoding="utf-8")
        # Exposure on systemd's scale of 0 to 10, times ten: 2.0 at most.
        run = subprocess.run([ANALYZE, "security", "--offline=true", "--threshold=20", str(path)],
                             capture_output=True, text=True, timeout=60)
        self.assertEqual(run.returncode, 0, run.stdout[-600:])
        self.assertIn("Overall exposure level", run.stdout)


@unittest.skipUnless(mdwe_supported(), "the kernel has no PR_SET_MDWE (Linux 6.3 and later)")
class UnderTheUnitsLimits(unittest.TestCase):
    """What MemoryDenyWriteExecute=, DynamicUser= and NoNewPrivileges= ask
    for, applied by a wrapper that then runs the built program; systemd
    itself is not PID 1 here, so systemd-run cannot start the unit."""

    @classmethod
    def setUpClass(cls):
        cls._dir = tempfile.TemporaryDirectory(prefix="rikomin-limits-")
        cls.addClassCleanup(cls._dir.cleanup)
        wrapper = pathlib.Path(cls._dir.name) / "limited"
        environment = {"PATH": "/usr/bin:/bin", "HOME": "/", **unit_environment()}
        wrapper.write_text(f"""#!{sys.executable}
import ctypes, os, sys
libc = ctypes.CDLL(None, use_errno=True)
if libc.prctl({PR_SET_MDWE}, {PR_MDWE_REFUSE_EXEC_GAIN}, 0, 0, 0) != 0:
    sys.exit("prctl(PR_SET_MDWE) failed")
if os.getuid() == 0:  # nobody, as a dynamic user has no rights of its own
    os.setgroups([])
    os.setresgid(65534, 65534, 65534)
    os.setresuid(65534, 65534, 65534)
if libc.prctl(38, 1, 0, 0, 0) != 0:  # PR_SET_NO_NEW_PRIVS
    sys.exit("prctl(PR_SET_NO_NEW_PRIVS) failed")
program = os.environ.get("LIMITED_PROGRAM", {BINARY!r})
os.execve(program, [program, *sys.argv[1:]], {environment!r})
""", encoding="utf-8")
        wrapper.chmod(0o755)
        cls.wrapper = str(wrapper)

    def test_the_limits_hold_after_exec(self):
        # The wrapper's limit is inherited across execve: an interpreter it
        # starts cannot map writable and executable memory.
        probe = "import mmap; mmap.mmap(-1, 4096, prot=mmap.PROT_READ | mmap.PROT_WRITE | mmap.PROT_EXEC)"
        run = subprocess.run([self.wrapper, "-c", probe], env={"LIMITED_PROGRAM": sys.executable},
                             capture_output=True, text=True, timeout=30)
        self.assertNotEqual(run.returncode, 0)
        self.assertIn("PermissionError", run.stderr)

    def test_sheets_pictures_and_page_are_made(self):
        server = WebServer(*unit_arguments(), binary=self.wrapper)
        self.addCleanup(server.stop)
        status = pathlib.Path(f"/proc/{server.process.pid}/status").read_text()
        self.assertRegex(status, r"NoNewPrivs:\s+1")
        if os.getuid() == 0:
            self.assertRegex(status, r"Uid:\s+65534\s")
        for path, content_type, magic in (
            ("/sheets.pdf?kind=67x3&sheets=2&answers=1&seed=11", "application/pdf", b"%PDF-"),
            ("/page.png?kind=67x3&seed=11&sheet=1&width=600", "image/png", b"\x89PNG"),
            ("/?kind=67x3&seed=11", "text/html", b"<!DOCTYPE html>"),
        ):
            with self.subTest(path=path):
                status, headers, body = server.get(path)
                self.assertEqual(status, 200, body[:300])
                self.assertEqual(headers.get_content_type(), content_type)
                self.assertTrue(body.startswith(magic), body[:40])
        self.assertEqual(server.stop(), 0, server.lines())

    def test_reload_keeps_it_serving(self):
        # systemctl reload sends what ExecReload= says: SIGHUP, which reads
        # the certificate again (when there is one) and ends nothing.
        self.assertRegex(UNIT.read_text(encoding="utf-8"), r"(?m)^ExecReload=/bin/kill -HUP \$MAINPID$")
        server = WebServer(*unit_arguments(), binary=self.wrapper)
        self.addCleanup(server.stop)
        self.assertEqual(server.get("/healthz")[0], 200)
        for _ in range(2):
            os.kill(server.process.pid, signal.SIGHUP)
            time.sleep(0.3)
            self.assertIsNone(server.process.poll(), server.lines())
            self.assertEqual(server.get("/healthz")[0], 200)
        self.assertEqual(server.stop(), 0, server.lines())


if __name__ == "__main__":
    unittest.main()
