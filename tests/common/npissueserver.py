#!/usr/bin/env python3
"""Fixture issue service for the tests, on a free loopback port (printed as "port N" once bound).

Serves, from the folder given as the first argument:
  /repos/OWNER/NAME/issues?...&page=N   OWNER/NAME/pageN.json, or "[]" when there is none;
                                        beside it pageN.status holds another HTTP status,
                                        pageN.stall makes the reply never come, pageN.huge streams
                                        an endless reply, pageN.hugelen announces a huge one;
  /avatars/FILE                          avatars/FILE, or 404; avatars/FILE.status holds another
                                        HTTP status, sent with an empty body (and a Location for a 3xx).
Every request is appended to requests.log as "path<TAB>user agent".
"""
import http.server
import os
import sys
import time
import urllib.parse

ROOT = sys.argv[1]


class Handler(http.server.BaseHTTPRequestHandler):
    def log_message(self, *args):
        pass

    def reply(self, status, body, length=None):
        self.send_response(status)
        self.send_header("Content-Type", "application/json")
        self.send_header("Content-Length", str(len(body) if length is None else length))
        self.end_headers()
        self.wfile.write(body)

    def do_GET(self):
        url = urllib.parse.urlsplit(self.path)
        with open(os.path.join(ROOT, "requests.log"), "a") as log:
            log.write("%s\t%s\n" % (self.path, self.headers.get("User-Agent", "")))
        parts = url.path.strip("/").split("/")
        if len(parts) == 4 and parts[0] == "repos" and parts[3] == "issues":
            page = urllib.parse.parse_qs(url.query).get("page", ["1"])[0]
            base = os.path.join(ROOT, parts[1], parts[2], "page" + page)
            if os.path.exists(base + ".stall"):
                time.sleep(120)
                return
            if os.path.exists(base + ".huge"):
                self.send_response(200)
                self.end_headers()
                chunk = b"[" + b" " * 65535
                try:
                    for _ in range(16384):
                        self.wfile.write(chunk)
                except OSError:
                    pass
                return
            if os.path.exists(base + ".hugelen"):
                self.reply(200, b"[]", length=1 << 40)
                return
            status = 200
            if os.path.exists(base + ".status"):
                with open(base + ".status") as f:
                    status = int(f.read().strip())
            body = b"[]"
            if os.path.exists(base + ".json"):
                with open(base + ".json", "rb") as f:
                    body = f.read()
            self.reply(status, body)
        elif len(parts) == 2 and parts[0] == "avatars" and os.path.isfile(os.path.join(ROOT, "avatars", parts[1] + ".status")):
            with open(os.path.join(ROOT, "avatars", parts[1] + ".status")) as f:
                status = int(f.read().strip())
            self.send_response(status)
            if 300 <= status < 400:
                self.send_header("Location", "/avatars/elsewhere.png")
            self.send_header("Content-Length", "0")
            self.end_headers()
        elif len(parts) == 2 and parts[0] == "avatars" and os.path.isfile(os.path.join(ROOT, "avatars", parts[1])):
            with open(os.path.join(ROOT, "avatars", parts[1]), "rb") as f:
                self.reply(200, f.read())
        else:
            self.reply(404, b'{"message": "Not Found"}')


server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
server.daemon_threads = True
print("port", server.server_address[1], flush=True)
server.serve_forever()
