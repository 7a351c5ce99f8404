"""What the picture tools take from the browser tests: the server and
Chromium fixtures (tests/web/rikomin_web.py, tests/web/browser/chromium.py),
and the top of the tree the pictures go below."""

import os
import sys

TOP = os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
sys.path.insert(0, os.path.join(TOP, "tests", "web"))
sys.path.insert(0, os.path.join(TOP, "tests", "web", "browser"))
sys.dont_write_bytecode = True

from chromium import SIZES, Chromium  # noqa: E402,F401
from rikomin_web import WebServer  # noqa: E402,F401
