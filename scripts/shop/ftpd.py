#!/usr/bin/python3
"""The shop's FTP server for tests: pyftpdlib on loopback, one user whose
root holds the gateway folder and who may read and delete there. Active and
passive data connections. The password is read from a file so that it never shows in a process list."""
import argparse
import sys

from pyftpdlib.authorizers import DummyAuthorizer
from pyftpdlib.handlers import FTPHandler
from pyftpdlib.servers import ThreadedFTPServer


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
    # Read and delete: Velquin removes each result file after its download.
    authorizer.add_user(args.user, password, args.root, perm="elrd")
    handler = FTPHandler
    handler.authorizer = authorizer
    handler.banner = "Velquin test shop FTP"
    # A thread per session: sessions at the same time never wait on each
    # other's active data connection.
    server = ThreadedFTPServer(("127.0.0.1", args.port), handler)
    server.max_cons = 32
    sys.stdout.flush()
    server.serve_forever()


if __name__ == "__main__":
    main()
