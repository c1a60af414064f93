"""Memory stays flat over rounds of large commands: the release build of tamberline-serve (the
sanitiser build has an allocator of its own) takes rounds of set_all bodies just under the body
cap, four at once, each followed by a reset, and its resident size after the last round is close
to what it was after the first. Prints the resident sizes."""
import http.client
import json
import os
import shutil
import subprocess
import sys
import threading
import time
import urllib.parse

sys.path.insert(0, os.path.dirname(__file__))
from harness import Checks, stop_process, temporary_home  # noqa: E402

program = os.path.abspath(sys.argv[1])
if not os.path.exists(program):
    print(f"skipped: {program} is not built yet")
    sys.exit(77)
check = Checks()


def resident_mib(pid):
    for line in open(f"/proc/{pid}/status"):
        if line.startswith("VmRSS:"):
            return int(line.split()[1]) / 1024
    return 0.0


root, home_env = temporary_home()
env = dict(os.environ, **home_env, PULSE_SERVER=f"unix:{root}/no-audio-server")
server = subprocess.Popen([program], env=env, stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
try:
    address = urllib.parse.urlsplit(server.stdout.readline().strip().split(" ", 2)[2])
    port, token = address.port, urllib.parse.parse_qs(address.query)["token"][0]

    def command(name, args):
        connection = http.client.HTTPConnection("127.0.0.1", port, timeout=120)
        connection.request("POST", f"/__cmd?token={token}", json.dumps({"name": name, "args": args}, separators=(",", ":")))
        answer = json.loads(connection.getresponse().read())
        connection.close()
        return answer.get("ok") is True

    route = {"source": "lfo1", "dest": "pitch", "amount": 0.25}
    large = {"params": {"mods": [route] * 80_000}}  # about 3.6 MB of text, under the 4 MiB cap
    results = []

    def large_command():
        results.append(command("set_all", large))

    sizes = []
    for _ in range(8):
        clients = [threading.Thread(target=large_command) for _ in range(4)]
        [c.start() for c in clients]
        [c.join() for c in clients]
        results.append(command("set_all", {"params": {}}))
        time.sleep(0.5)
        sizes.append(resident_mib(server.pid))
    print("resident MiB after each round: " + ", ".join(f"{s:.0f}" for s in sizes))
    check(all(results), "every command was answered")
    check(sizes[-1] - sizes[0] < 48, f"the resident size stays flat: {sizes[0]:.0f} MiB after the first round, {sizes[-1]:.0f} after the last")
    check(server.poll() is None, "the server is still running")
finally:
    stop_process(server)
    if check.failures:
        print("server stderr:\n" + server.stderr.read()[-4000:])
    shutil.rmtree(root, ignore_errors=True)

check.finish()
