"""The window tests name their cause when the window never shows: run against a program that
writes a line to standard error and ends without a window, each reports that line and the exit
status, soon after the program ended, instead of waiting out its time limits."""
import os
import shutil
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(__file__))
from harness import Checks  # noqa: E402

source = os.path.abspath(sys.argv[1])
check = Checks()
root = tempfile.mkdtemp(prefix="tamberline-window-diagnostics-")
try:
    program = os.path.join(root, "no-window")
    with open(program, "w") as script:
        script.write("#!/bin/sh\necho 'tamberline: cannot open the window here' >&2\nexit 3\n")
    os.chmod(program, 0o755)
    runs = {
        "the shell's window test": [sys.executable, os.path.join(source, "shell/tests/window_test.py"), program, program],
    }
    node = shutil.which("node")
    if node:
        runs["the page's window test"] = [node, os.path.join(source, "ui/tests/window/run.mjs")]
    for what, command in runs.items():
        env = dict(os.environ, TAMBERLINE_PROGRAM=program, TAMBERLINE_TEST_OUT=os.path.join(root, "out"))
        started = time.monotonic()
        try:
            done = subprocess.run(command, env=env, capture_output=True, timeout=120, cwd=os.path.join(source, "ui"))
            status, out, err = done.returncode, done.stdout, done.stderr
        except subprocess.TimeoutExpired as stopped:
            status, out, err = None, stopped.stdout, stopped.stderr
        took = time.monotonic() - started
        said = (out or b"").decode(errors="replace") + (err or b"").decode(errors="replace")
        print(f"--- {what} ({took:.0f} s, exit status {status})\n{said[-1500:]}")
        check(status not in (0, 77, None), f"{what} fails")
        check("tamberline: cannot open the window here" in said, f"{what} prints the program's standard error")
        check("exit status 3" in said, f"{what} prints the program's exit status")
        check(took < 60, f"{what} stops soon after the program ended")
finally:
    shutil.rmtree(root, ignore_errors=True)
check.finish()
