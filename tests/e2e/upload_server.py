#!/usr/bin/python3
"""An upload server for one test, on loopback: FTP with TLS (pyftpdlib), SFTP
(asyncssh) or WebDAV over HTTPS (the methods PUT, MOVE and DELETE on
Python's own HTTP server). It accepts one login and keeps the files in ROOT.

    upload_server.py ftps|sftp|webdav ROOT LOG USER PASSWORD CERT KEY

ftps and webdav serve the certificate CERT with its key KEY. sftp makes a
new ed25519 host key and writes CERT, a known_hosts file with that key for
the server's address, and KEY, one with another key for the same address.
Prints "PORT <n>" once it listens and appends each file operation to LOG,
one line each ("open NAME" for writing, "rename OLD NEW", "remove NAME";
names relative to ROOT); runs until it is ended.
"""
import asyncio
import base64
import logging
import os
import signal
import ssl
import sys
import threading
import urllib.parse
import warnings

warnings.simplefilter("ignore")
logging.disable(logging.CRITICAL)

MODE, ROOT, LOG, USER, PASSWORD, CERT, KEY = sys.argv[1:8]
ROOT = os.path.realpath(ROOT)


def log(*words):
    with open(LOG, "a", encoding="utf-8") as f:
        f.write(" ".join(words) + "\n")


def relative(path):
    return os.path.relpath(os.path.realpath(path), ROOT)


def announce(port):
    print("PORT", port, flush=True)


def ftps():
    from pyftpdlib.authorizers import DummyAuthorizer
    from pyftpdlib.handlers import TLS_DTPHandler, TLS_FTPHandler
    from pyftpdlib.servers import FTPServer

    class DataChannel(TLS_DTPHandler):
        # libcurl starts TLS on a passive data connection as soon as it
        # connects, before it sends STOR (RFC 4217 allows either); pyftpdlib
        # would take the early handshake for a hang-up and close it.
        def readable(self):
            return self._ssl_accepting or super().readable()

    class Handler(TLS_FTPHandler):
        dtp_handler = DataChannel
        certfile = CERT
        keyfile = KEY
        tls_control_required = True
        tls_data_required = True

        def ftp_STOR(self, file, mode="w"):
            log("open", relative(file))
            return super().ftp_STOR(file, mode)

        def ftp_RNTO(self, path):
            log("rename", relative(self._rnfr), relative(path))
            return super().ftp_RNTO(path)

        def ftp_DELE(self, path):
            log("remove", relative(path))
            return super().ftp_DELE(path)

    authorizer = DummyAuthorizer()
    authorizer.add_user(USER, PASSWORD, ROOT, perm="elradfmw")
    Handler.authorizer = authorizer
    server = FTPServer(("127.0.0.1", 0), Handler)
    announce(server.socket.getsockname()[1])
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(0))
    server.serve_forever()


def sftp():
    import asyncssh

    class Server(asyncssh.SSHServer):
        def begin_auth(self, username):
            return True

        def password_auth_supported(self):
            return True

        def validate_password(self, username, password):
            return username == USER and password == PASSWORD

    class Files(asyncssh.SFTPServer):
        def __init__(self, chan):
            super().__init__(chan, chroot=ROOT.encode())

        def local(self, path):
            return relative(self.map_path(path).decode())

        def open(self, path, pflags, attrs):
            if pflags & asyncssh.FXF_WRITE:
                log("open", self.local(path))
            return super().open(path, pflags, attrs)

        def rename(self, oldpath, newpath):
            log("rename", self.local(oldpath), self.local(newpath))
            return super().rename(oldpath, newpath)

        def remove(self, path):
            log("remove", self.local(path))
            return super().remove(path)

    async def main():
        key = asyncssh.generate_private_key("ssh-ed25519")
        server = await asyncssh.create_server(Server, "127.0.0.1", 0, server_host_keys=[key],
                                              sftp_factory=Files)
        port = server.sockets[0].getsockname()[1]
        for path, k in ((CERT, key), (KEY, asyncssh.generate_private_key("ssh-ed25519"))):
            with open(path, "w") as f:
                f.write("[127.0.0.1]:%d %s" % (port, k.export_public_key().decode()))
        announce(port)
        done = asyncio.Event()
        asyncio.get_running_loop().add_signal_handler(signal.SIGTERM, done.set)
        await done.wait()
        server.close()

    asyncio.run(main())


def webdav():
    from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

    expected = "Basic " + base64.b64encode((USER + ":" + PASSWORD).encode()).decode()

    class Handler(BaseHTTPRequestHandler):
        protocol_version = "HTTP/1.1"

        def log_message(self, *args):
            pass

        def answer(self, status):
            self.send_response(status)
            self.send_header("Content-Length", "0")
            self.end_headers()

        def local(self, url):
            path = urllib.parse.unquote(urllib.parse.urlsplit(url).path)
            return os.path.join(ROOT, path.lstrip("/"))

        def allowed(self):
            if self.headers.get("Authorization") == expected:
                return True
            length = int(self.headers.get("Content-Length") or 0)
            self.rfile.read(length)
            self.send_response(401)
            self.send_header("WWW-Authenticate", 'Basic realm="upload"')
            self.send_header("Content-Length", "0")
            self.end_headers()
            return False

        def do_PUT(self):
            if not self.allowed():
                return
            target = self.local(self.path)
            data = self.rfile.read(int(self.headers.get("Content-Length") or 0))
            if not os.path.isdir(os.path.dirname(target)):
                return self.answer(409)
            log("open", relative(target))
            existed = os.path.exists(target)
            with open(target, "wb") as f:
                f.write(data)
            self.answer(204 if existed else 201)

        def do_MOVE(self):
            if not self.allowed():
                return
            source = self.local(self.path)
            target = self.local(self.headers.get("Destination", ""))
            if not os.path.exists(source):
                return self.answer(404)
            existed = os.path.exists(target)
            if existed and self.headers.get("Overwrite", "T") != "T":
                return self.answer(412)
            log("rename", relative(source), relative(target))
            os.replace(source, target)
            self.answer(204 if existed else 201)

        def do_DELETE(self):
            if not self.allowed():
                return
            target = self.local(self.path)
            if not os.path.exists(target):
                return self.answer(404)
            log("remove", relative(target))
            os.remove(target)
            self.answer(204)

    server = ThreadingHTTPServer(("127.0.0.1", 0), Handler)
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(CERT, KEY)
    server.socket = context.wrap_socket(server.socket, server_side=True)
    announce(server.server_address[1])
    signal.signal(signal.SIGTERM, lambda *_: threading.Thread(target=server.shutdown).start())
    server.serve_forever()


{"ftps": ftps, "sftp": sftp, "webdav": webdav}[MODE]()
