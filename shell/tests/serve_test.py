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

    check(server.poll() is None, "the server is still running")
finally:
    stop_server(server, root, check)

check.finish()
