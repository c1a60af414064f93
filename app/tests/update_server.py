#!/usr/bin/env python3
"""Test servers for the update check, on 127.0.0.1 only.

usage: update_server.py web CERT KEY | update_server.py plain | update_server.py proxy LOG
Prints the port it listens on as its first line, then serves until killed."""
import gzip, http.server, json, select, socket, socketserver, ssl, sys, threading, time

MANIFEST = json.dumps({"version": "9.9.9", "url": "https://example.invalid/dl", "notes": ["a", " b "]}).encode()


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    def send_body(self, status, body, headers=()):
        self.send_response(status)
        for k, v in headers:
            self.send_header(k, v)
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def do_GET(self):
        path = self.path
        if path == "/version.json":
            self.send_body(200, MANIFEST)
        elif path.startswith("/status/"):
            self.send_body(int(path.split("/")[2]), b"{}")
        elif path.startswith("/redirect/"):
            n = int(path.split("/")[2])
            target = "/version.json" if n <= 1 else "/redirect/%d" % (n - 1)
            self.send_body(302, b"", [("Location", target)])
        elif path.startswith("/to-plain/"):
            target = "http://127.0.0.1:%s/version.json" % path.split("/")[2]
            self.send_body(302, b"", [("Location", target)])
        elif path == "/gzip":
            self.send_body(200, gzip.compress(MANIFEST), [("Content-Encoding", "gzip")])
        elif path == "/big":
            self.send_body(200, b" " * 100000)
        elif path == "/bomb":
            # Small on the wire, a megabyte once decompressed.
            self.send_body(200, gzip.compress(b" " * 1000000 + b"{}"), [("Content-Encoding", "gzip")])
        elif path == "/silent":
            time.sleep(60)
        else:
            self.send_body(404, b"not found")


class Server(socketserver.ThreadingMixIn, http.server.HTTPServer):
    daemon_threads = True


def serve_web(tls_cert=None, tls_key=None):
    server = Server(("127.0.0.1", 0), Handler)
    if tls_cert:
        ctx = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        ctx.load_cert_chain(tls_cert, tls_key)
        server.socket = ctx.wrap_socket(server.socket, server_side=True)
    print(server.server_address[1], flush=True)
    server.serve_forever()


class Proxy(socketserver.ThreadingMixIn, socketserver.TCPServer):
    daemon_threads = True
    allow_reuse_address = True


def serve_proxy(log_path):
    class Tunnel(socketserver.BaseRequestHandler):
        def handle(self):
            head = b""
            while b"\r\n\r\n" not in head:
                chunk = self.request.recv(4096)
                if not chunk:
                    return
                head += chunk
            line = head.split(b"\r\n", 1)[0].decode()
            with open(log_path, "a") as log:
                log.write(line + "\n")
            method, target, _ = line.split(" ", 2)
            if method != "CONNECT":
                self.request.sendall(b"HTTP/1.1 405 No\r\nContent-Length: 0\r\n\r\n")
                return
            host, port = target.rsplit(":", 1)
            upstream = socket.create_connection((host, int(port)))
            self.request.sendall(b"HTTP/1.1 200 Connection established\r\n\r\n")
            pair = [self.request, upstream]
            while True:
                ready, _, _ = select.select(pair, [], [], 10)
                if not ready:
                    return
                for s in ready:
                    data = s.recv(65536)
                    if not data:
                        return
                    (upstream if s is self.request else self.request).sendall(data)

    server = Proxy(("127.0.0.1", 0), Tunnel)
    print(server.server_address[1], flush=True)
    server.serve_forever()


if __name__ == "__main__":
    kind = sys.argv[1]
    if kind == "web":
        serve_web(sys.argv[2], sys.argv[3])
    elif kind == "plain":
        serve_web()
    elif kind == "proxy":
        serve_proxy(sys.argv[2])
