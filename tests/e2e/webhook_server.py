#!/usr/bin/python3
"""A webhook for one test on loopback: it answers every POST with STATUS and
prints its content type and its body, read by Python's JSON parser and
written again with sorted keys, on one line. A GET ends it, and so do two
idle minutes.

    webhook_server.py STATUS        prints "PORT <n>" first
"""
import http.server
import json
import sys
import time

STATUS = int(sys.argv[1])


class Handler(http.server.BaseHTTPRequestHandler):
    def do_POST(self):
        body = self.rfile.read(int(self.headers["Content-Length"]))
        notice = json.loads(body.decode("utf-8"))
        print(self.headers["Content-Type"], json.dumps(notice, sort_keys=True, ensure_ascii=False),
              flush=True)
        self.send_response(STATUS)
        self.send_header("Content-Length", "0")
        self.end_headers()

    def do_GET(self):
        self.send_response(200)
        self.send_header("Content-Length", "0")
        self.end_headers()
        self.server.done = True

    def log_message(self, *args):
        pass


server = http.server.HTTPServer(("127.0.0.1", 0), Handler)
server.done = False
server.timeout = 5
print("PORT", server.server_address[1], flush=True)
idle_until = time.monotonic() + 120
while not server.done and time.monotonic() < idle_until:
    server.handle_request()
