"""tamberline-serve: the first line names the address, the page and the commands are served,
a wrong token is refused and events arrive on the event stream. (The page's own browser tests run
headless Chromium against it.)"""
import http.client
import json
import os
import socket
import subprocess
import sys
import threading
import time
import urllib.parse

sys.path.insert(0, os.path.dirname(__file__))
from harness import Checks, stop_server, temporary_home, wait_for  # noqa: E402

program = os.path.abspath(sys.argv[1])
check = Checks()


root, home_env = temporary_home()
env = dict(os.environ, **home_env)
server = subprocess.Popen([program], env=env, stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
try:
    first = server.stdout.readline().strip()
    print("first line:", first)
    check(first.startswith("listening on http://127.0.0.1:") and "/?token=" in first, "the first line names the address and token")
    address = urllib.parse.urlsplit(first.split(" ", 2)[2])
    port, token = address.port, urllib.parse.parse_qs(address.query)["token"][0]
    check(len(token) >= 32, "the token is too long to guess")

    connection = http.client.HTTPConnection("127.0.0.1", port, timeout=10)

    def request(method, path, body=None):
        connection.request(method, path, body=body, headers={"Content-Type": "application/json"} if body else {})
        response = connection.getresponse()
        return response.status, dict(response.getheaders()), response.read().decode()

    def command(name, args=None, path_token=token):
        body = json.dumps({"name": name, "args": args or {}})
        status, _, text = request("POST", f"/__cmd?token={path_token}", body)
        return status, json.loads(text)

    status, headers, text = request("GET", f"/?token={token}")
    check(status == 200 and headers.get("Content-Type") == "text/html; charset=utf-8" and '<div id="app">' in text, "the start page is served")
    check("script-src 'self'" in headers.get("Content-Security-Policy", ""), "the page carries the content policy")
    status, _, text = request("GET", "/assets/no-such-file.js")
    check((status, text) == (404, "not found"), "a path outside the table answers not found")

    connection.request("GET", "/favicon.ico")
    icon = connection.getresponse()
    icon_bytes = icon.read()
    check(icon.status == 200 and icon.getheader("Content-Type") == "image/x-icon", "the window's icon is served as /favicon.ico")
    check(icon_bytes[:6] == b"\x00\x00\x01\x00\x01\x00" and icon_bytes[22:30] == b"\x89PNG\r\n\x1a\n", "the icon is an ICO holding one PNG image")

    check(command("no_such_command") == (200, {"ok": False, "error": "Command no_such_command not found"}), "an unknown command is refused in its envelope")
    status, genres = command("sequence_genres")
    check(status == 200 and genres["ok"] and len(genres["value"]) == 20, "a command is answered with its value")
    check(command("sequence_genres", path_token="0" * len(token))[0] == 403, "a wrong token is refused")
    check(command("sequence_genres", path_token="")[0] == 403, "a missing token is refused")
    status, text = request("POST", f"/__cmd?token={token}", "{not json")[::2]
    check(status == 400 and json.loads(text)["ok"] is False, "a body that is no command is refused")
    deep = '{"name":"set_all","args":{"params":' + "[" * 1_000_000 + "]" * 1_000_000 + "}}"
    status, text = request("POST", f"/__cmd?token={token}", deep)[::2]
    check((status, json.loads(text)) == (400, {"ok": False, "error": "JSON nested deeper than 512 levels"}),
          "a command nested a million deep is refused before it is built")
    status, text = request("POST", f"/__cmd?token={token}", '{"name":"set_all","args":{"params":{"level":1,"level":2}}}')[::2]
    check(json.loads(text) == {"ok": False, "error": "invalid args `params` for command `set_all`: duplicate field `level`"},
          "a key given twice in a command's arguments is refused as in a file")
    check(command("shell:app.version") == (200, {"ok": True, "value": "0.2.59"}), "the version query answers 0.2.59")
    check(command("shell:window.inner_size")[1] == {"ok": True, "value": {"width": 1200, "height": 1000}}, "the recorded window starts at 1200 x 1000")
    command("shell:window.set_size", {"width": 500, "height": 400})
    check(command("shell:window.inner_size")[1]["value"] == {"width": 760, "height": 620}, "the recorded window keeps the minimum size")
    check(command("shell:webview.set_zoom", {"factor": 2})[1] == {"ok": False, "error": "shell:webview.set_zoom is not allowed on window main"}, "the zoom is refused")

    # Events: a stream opened with the token receives what is emitted afterwards.
    stream = socket.create_connection(("127.0.0.1", port), timeout=10)
    stream.sendall(f"GET /__events?token={token} HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n".encode())
    received = b""
    while b": connected" not in received:
        received += stream.recv(4096)
    check(b"text/event-stream" in received, "the event stream is Server-Sent Events")
    command("shell:event.emit", {"event": "patch-progress", "payload": {"done": 3, "total": 9}})
    while b"data: " not in received:
        received += stream.recv(4096)
    while not received.split(b"data: ", 1)[1].count(b"\n"):
        received += stream.recv(4096)
    line = received.split(b"data: ", 1)[1].split(b"\n", 1)[0]
    check(json.loads(line) == {"event": "patch-progress", "payload": {"done": 3, "total": 9}}, "an event reaches the stream")
    stream.close()
    bad_stream = http.client.HTTPConnection("127.0.0.1", port, timeout=10)
    bad_stream.request("GET", "/__events?token=nope")
    check(bad_stream.getresponse().status == 403, "the event stream refuses a wrong token")

    # Answers from many connections at once.
    results = []

    def call():
        c = http.client.HTTPConnection("127.0.0.1", port, timeout=10)
        c.request("POST", f"/__cmd?token={token}", json.dumps({"name": "shell:app.name"}))
        results.append(json.loads(c.getresponse().read()))

    threads = [threading.Thread(target=call) for _ in range(16)]
    [t.start() for t in threads]
    [t.join() for t in threads]
    check(results == [{"ok": True, "value": "Tamberline"}] * 16, "sixteen connections at once are all answered")

    # Hostile clients: without the token no body is read, heads and bodies have time limits, the
    # body cap is the largest real command's size, and only so many connections stay open.
    def raw(text, body=b""):
        s = socket.create_connection(("127.0.0.1", port), timeout=30)
        s.sendall(text.encode() + body)
        return s

    def read_until_closed(s, within):
        """What the server sent, and whether it closed the connection within the time."""
        s.settimeout(within)
        data, deadline = b"", time.monotonic() + within
        try:
            while time.monotonic() < deadline:
                chunk = s.recv(65536)
                if not chunk:
                    return data, True
                data += chunk
        except (socket.timeout, ConnectionResetError):
            pass
        return data, False

    limit = 8 * 1024 * 1024
    stalled_head = raw(f"POST /__cmd?token={token} HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-")
    stalled_body = raw(f"POST /__cmd?token={token} HTTP/1.1\r\nContent-Length: 100\r\n\r\n", b'{"name":')
    stalled_at = time.monotonic()
    refused = [
        (f"POST /__cmd?token=nope HTTP/1.1\r\nContent-Length: {limit}\r\n\r\n", "HTTP/1.1 403", "a command without the token is refused from its request line, its body unread"),
        (f"GET /__events?token=nope HTTP/1.1\r\nContent-Length: {limit}\r\n\r\n", "HTTP/1.1 403", "an event stream without the token is refused at once"),
        (f"POST /__cmd?token={token} HTTP/1.1\r\nContent-Length: {limit + 1}\r\n\r\n", "HTTP/1.1 413", "a body beyond the cap is refused before it is read"),
        (f"GET /index.html HTTP/1.1\r\nContent-Length: 1000\r\n\r\n", "HTTP/1.1 400", "a body outside a command is refused before it is read"),
    ]
    for head, status_line, what in refused:
        data, closed = read_until_closed(raw(head), 5)
        check(data.startswith(status_line.encode()) and closed, what)
    connection.close()  # reopened by the next request, whatever the time limits did meanwhile
    big = json.dumps({"name": "get_params", "args": {"filler": "x" * (limit - 100)}})
    status, text = request("POST", f"/__cmd?token={token}", big)[::2]
    check(status == 200 and json.loads(text)["ok"], "a command just under the cap is answered")
    for s, what in ((stalled_head, "head"), (stalled_body, "body")):
        data, closed = read_until_closed(s, max(1, 25 - (time.monotonic() - stalled_at)))
        check(closed and not data, f"a connection whose {what} stalls is closed after the time limit")
    # Silent connections without the token hold no place: the token's holders are served while
    # forty of them are open, and each is closed a second after it was opened.
    idle = [socket.create_connection(("127.0.0.1", port), timeout=10) for _ in range(40)]
    connection.close()
    check(command("shell:app.name") == (200, {"ok": True, "value": "Tamberline"}),
          "a command is answered while forty silent connections are open")
    time.sleep(2)

    def closed_by_server(s):
        s.setblocking(False)
        try:
            return s.recv(1) == b""
        except BlockingIOError:
            return False
        except ConnectionResetError:
            return True

    closed = sum(closed_by_server(s) for s in idle)
    check(closed == 40, f"silent connections are closed after a second ({closed} of 40)")
    for s in idle:
        s.close()
    # Beyond the bound of the token's holders, a new holder is refused; those kept are served.
    holders, refused_at = [], None
    for i in range(40):
        holder = http.client.HTTPConnection("127.0.0.1", port, timeout=10)
        holder.request("POST", f"/__cmd?token={token}", body=json.dumps({"name": "shell:app.name", "args": {}}))
        answer = holder.getresponse()
        answer.read()
        if answer.status == 503:
            refused_at = i
            holder.close()
            break
        holders.append(holder)
    # Connections of earlier checks may still hold a place or two.
    check(refused_at is not None and 28 <= refused_at <= 32, f"a holder beyond the bound is refused (at {refused_at})")
    holders[0].request("POST", f"/__cmd?token={token}", body=json.dumps({"name": "shell:app.name", "args": {}}))
    check(json.loads(holders[0].getresponse().read())["ok"], "a kept connection is served as before")
    for holder in holders:
        holder.close()
    time.sleep(0.5)
    connection.close()
    check(command("shell:app.name") == (200, {"ok": True, "value": "Tamberline"}), "after the idle connections close, commands are answered")

    check(server.poll() is None, "the server is still running")
finally:
    stop_server(server, root, check)

check.finish()
