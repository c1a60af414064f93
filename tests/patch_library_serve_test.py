"""The patch library through tamberline-serve, as the page's browser uses it: save, list with its
"patch-progress" events read from /__events, load, copy, move and delete, in a fresh data folder."""
import json
import os
import socket
import subprocess
import sys
import urllib.parse
import http.client

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "shell", "tests"))
from harness import Checks, stop_server, temporary_home  # noqa: E402

program = os.path.abspath(sys.argv[1])
check = Checks()

root, home_env = temporary_home()
data = home_env["TAMBERLINE_DATA_DIR"]
users = os.path.join(data, "patches", "Users")
# A current factory bank of one patch, so that start-up and the listing leave it as it is.
factory = os.path.join(data, "patches", "factory")
os.makedirs(os.path.join(factory, "Pads"))
with open(os.path.join(factory, "bank-version.txt"), "w") as stamp:
    stamp.write("14\n")
factory_pad = os.path.join(factory, "Pads", "Factory_Pad.tamberline")
with open(factory_pad, "w") as patch:
    patch.write("format = tamberline-patch\nversion = 1\nname = Factory Pad\norigin = tamberline\nparams = {}\n")
server = subprocess.Popen([program], env=dict(os.environ, **home_env), stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
try:
    first = server.stdout.readline().strip()
    address = urllib.parse.urlsplit(first.split(" ", 2)[2])
    port, token = address.port, urllib.parse.parse_qs(address.query)["token"][0]
    connection = http.client.HTTPConnection("127.0.0.1", port, timeout=60)

    def command(command_name, **args):
        connection.request("POST", f"/__cmd?token={token}", body=json.dumps({"name": command_name, "args": args}),
                           headers={"Content-Type": "application/json"})
        return json.loads(connection.getresponse().read())

    class EventStream:
        """The Server-Sent Events of /__events, read message by message."""

        def __init__(self):
            self.socket = socket.create_connection(("127.0.0.1", port), timeout=60)
            self.socket.sendall(f"GET /__events?token={token} HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n".encode())
            self.buffer = b""
            while b": connected" not in self.buffer:
                self.buffer += self.socket.recv(4096)
            self.buffer = self.buffer.split(b": connected", 1)[1]

        def next_event(self):
            while b"\n\n" not in self.buffer:
                self.buffer += self.socket.recv(4096)
            message, self.buffer = self.buffer.split(b"\n\n", 1)
            data = [line[len(b"data: "):] for line in message.split(b"\n") if line.startswith(b"data: ")]
            return json.loads(data[0]) if data else None

        def progress_until_done(self):
            payloads = []
            while not payloads or payloads[-1]["stage"] != "done":
                event = self.next_event()
                if event and event["event"] == "patch-progress":
                    payloads.append(event["payload"])
            return payloads

    stream = EventStream()

    saved = command("save_patch", name="Warm Pad", folder="Pads", mood="Calm", paramsJson='{"a":1}')
    pad = os.path.join(users, "Pads", "Warm_Pad.tamberline")
    check(saved == {"ok": True, "value": pad}, f"save_patch answers the path written: {saved}")

    listed = command("list_tampatches")
    check(listed["ok"] and [e["path"] for e in listed["value"]] == [factory_pad, pad], f"the saved patch is listed: {listed}")
    check(listed["value"][1]["owned"] is True and listed["value"][1]["bank"] == "Users/Pads", "it is the user's own")
    progress = [p for p in stream.progress_until_done() if p["stage"] != "building"]
    check(progress == [{"stage": "listing", "done": 0, "total": 2000, "percent": 0},
                       {"stage": "listing", "done": 0, "total": 1, "percent": 0},
                       {"stage": "listing", "done": 1, "total": 1, "percent": 100},
                       {"stage": "done", "done": 1, "total": 1, "percent": 100}],
          f"the listing's patch-progress events reach the stream in order: {progress}")

    check(command("load_tampatch", path=pad) == {"ok": True, "value": '{"a":1}'}, "load_tampatch answers the parameter text")
    copy = command("copy_patch", path=pad, category=None, name=None)
    check(copy == {"ok": True, "value": os.path.join(users, "Pads", "Warm_Pad_2.tamberline")}, f"a copy is numbered: {copy}")
    moved = command("move_patch", path=copy["value"], name=None, category="Bass / Deep")
    deep = os.path.join(users, "Bass", "Deep", "Warm_Pad_2.tamberline")
    check(moved == {"ok": True, "value": deep}, f"a move answers the new path: {moved}")
    check(command("list_user_folders") == {"ok": True, "value": ["Bass", "Pads"]}, "the user folders are listed")
    check(command("delete_patch", path=deep) == {"ok": True, "value": None}, "delete answers null")
    again = command("delete_patch", path=deep)
    check(not again["ok"] and again["error"] == deep + ": No such file or directory", f"a second delete names the missing file: {again}")
    check(os.path.isdir(os.path.dirname(deep)), "the emptied folder stays")
    wrong = command("move_patch", path=pad, name=5)
    check(not wrong["ok"] and wrong["error"].startswith("invalid args `name` for command `move_patch`"), f"a wrong type is refused: {wrong}")
    stream.socket.close()
    check(server.poll() is None, "the server is still running")
finally:
    stop_server(server, root, check)

check.finish()
