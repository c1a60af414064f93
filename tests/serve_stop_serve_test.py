"""Stopping tamberline-serve while its first start installs the factory bank, after it has served
a connection: it ends at once with status 0, and in the sanitizer build without a report (the
installing thread is stopped and joined before the exit handlers free what it reads; asio
allocates and frees the same way in every file)."""
import http.client
import json
import os
import signal
import subprocess
import sys
import time
import urllib.parse

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "shell", "tests"))
from harness import Checks, temporary_home  # noqa: E402
import shutil  # noqa: E402

program = os.path.abspath(sys.argv[1])
check = Checks()

for delay in (0.5, 2.0, 3.0, 5.0):
    root, home_env = temporary_home()  # a fresh data folder: the bank is missing and is installed
    server = subprocess.Popen([program], env=dict(os.environ, **home_env), stdout=subprocess.PIPE,
                              stderr=subprocess.PIPE, text=True)
    try:
        address = urllib.parse.urlsplit(server.stdout.readline().strip().split(" ", 2)[2])
        port, token = address.port, urllib.parse.parse_qs(address.query)["token"][0]
        connection = http.client.HTTPConnection("127.0.0.1", port, timeout=30)
        connection.request("POST", f"/__cmd?token={token}", body=json.dumps({"name": "sequence_genres", "args": {}}))
        check(json.loads(connection.getresponse().read())["ok"], f"a command is answered ({delay} s)")
        connection.close()
        time.sleep(delay)
        installing = not os.path.exists(os.path.join(home_env["TAMBERLINE_DATA_DIR"], "patches", "factory", "bank-version.txt"))
        print(f"stopped {delay} s after start, {'during' if installing else 'after'} the install")
        stopped_at = time.monotonic()
        server.send_signal(signal.SIGTERM)
        try:
            code = server.wait(60)
        except subprocess.TimeoutExpired:
            server.kill()
            code = server.wait()
        took = time.monotonic() - stopped_at
        err = server.stderr.read()
        reports = [line for line in err.splitlines() if "Sanitizer" in line or "runtime error" in line]
        check(code == 0, f"it ends with status 0 ({delay} s): {code}")
        check(took < 20, f"it ends soon after the signal ({took:.1f} s)")
        check(not reports, f"no sanitizer report ({delay} s): {reports[:3]}")
        if reports:
            print(err[-6000:])
    finally:
        if server.poll() is None:
            server.kill()
            server.wait()
        shutil.rmtree(root, ignore_errors=True)

check.finish()
