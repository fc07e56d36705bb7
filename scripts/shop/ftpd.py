#!/usr/bin/python3
"""The shop's FTP server for tests: pyftpdlib on loopback, one read-only user
whose root holds the gateway folder. Active and passive data connections.
The password is read from a file so that it never shows in a process list."""
import argparse
import sys

from pyftpdlib.authorizers import DummyAuthorizer
from pyftpdlib.handlers import FTPHandler
from pyftpdlib.servers import FTPServer


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--port", type=int, required=True)
    ap.add_argument("--root", required=True)
    ap.add_argument("--user", required=True)
    ap.add_argument("--password-file", required=True)
    args = ap.parse_args()
    with open(args.password_file, encoding="ascii") as f:
        password = f.read().strip()

    authorizer = DummyAuthorizer()
    authorizer.add_user(args.user, password, args.root, perm="elr")
    handler = FTPHandler
    handler.authorizer = authorizer
    handler.banner = "Velquin test shop FTP"
    server = FTPServer(("127.0.0.1", args.port), handler)
    server.max_cons = 32
    sys.stdout.flush()
    server.serve_forever()


if __name__ == "__main__":
    main()
