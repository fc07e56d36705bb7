#!/usr/bin/python3
"""A local SMTP server for one test (aiosmtpd on loopback). It accepts one
login, stores every message it receives in FOLDER as N.eml and, read back with
Python's own mail parser, N.txt (envelope, subject, text) and N.att.NAME (each
attachment decoded).

    smtp_server.py FOLDER CERT KEY USER PASSWORD starttls|smtps|plain [PORT]

starttls: STARTTLS and a login required; smtps: TLS from the first byte;
plain: no TLS offered at all. It listens on PORT when given, else on a free
port. Prints "PORT <n>" once it listens, then runs until it is ended.
"""
import email
import email.policy
import logging
import os
import signal
import socket
import ssl
import sys
import threading
import warnings

from aiosmtpd.controller import Controller
from aiosmtpd.smtp import AuthResult, LoginPassword


def main():
    warnings.simplefilter("ignore")
    logging.disable(logging.WARNING)
    folder, cert, key, user, password, mode = sys.argv[1:7]
    port = int(sys.argv[7]) if len(sys.argv) > 7 else 0
    count = [0]

    class Handler:
        async def handle_DATA(self, server, session, envelope):
            count[0] += 1
            base = os.path.join(folder, str(count[0]))
            with open(base + ".eml", "wb") as f:
                f.write(envelope.content)
            message = email.message_from_bytes(envelope.content, policy=email.policy.default)
            body = message.get_body(("plain",))
            with open(base + ".txt", "w", encoding="utf-8") as f:
                f.write("FROM " + envelope.mail_from + "\n")
                f.write("TO " + " ".join(envelope.rcpt_tos) + "\n")
                f.write("SUBJECT " + str(message["subject"]) + "\n")
                f.write(body.get_content() if body is not None else "")
            for part in message.iter_attachments():
                with open(base + ".att." + part.get_filename(), "wb") as f:
                    f.write(part.get_payload(decode=True))
            return "250 OK"

    def authenticate(server, session, envelope, mechanism, auth_data):
        ok = (isinstance(auth_data, LoginPassword) and auth_data.login == user.encode()
              and auth_data.password == password.encode())
        return AuthResult(success=ok, handled=False)

    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(cert, key)
    if port == 0:
        probe = socket.socket()
        probe.bind(("127.0.0.1", 0))
        port = probe.getsockname()[1]
        probe.close()
    options = dict(hostname="127.0.0.1", port=port, authenticator=authenticate, auth_required=True)
    if mode == "starttls":
        options.update(tls_context=context, require_starttls=True, auth_require_tls=True)
    elif mode == "smtps":
        options.update(ssl_context=context, auth_require_tls=False)
    else:
        options.update(auth_require_tls=False)
    controller = Controller(Handler(), **options)
    controller.start()
    print("PORT", port, flush=True)
    done = threading.Event()
    signal.signal(signal.SIGTERM, lambda *_: done.set())
    done.wait()
    controller.stop()


main()
