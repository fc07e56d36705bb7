#!/usr/bin/python3
"""An HTTPS server on loopback for one test: it makes a fresh self-signed
certificate for 127.0.0.1 and answers one request with "1,1", unless the
client refuses the certificate.

    fake_https.py   prints "PORT <n>" first
"""
import os
import socket
import ssl
import subprocess
import tempfile


def main():
    with tempfile.TemporaryDirectory() as folder:
        key = os.path.join(folder, "key.pem")
        cert = os.path.join(folder, "cert.pem")
        subprocess.run(
            ["openssl", "req", "-x509", "-newkey", "ec", "-pkeyopt",
             "ec_paramgen_curve:prime256v1", "-nodes", "-keyout", key, "-out", cert,
             "-days", "2", "-subj", "/CN=127.0.0.1", "-addext",
             "subjectAltName=IP:127.0.0.1"],
            check=True, capture_output=True)
        context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        context.load_cert_chain(cert, key)
    listener = socket.socket()
    listener.bind(("127.0.0.1", 0))
    listener.listen(1)
    print("PORT", listener.getsockname()[1], flush=True)
    listener.settimeout(30)
    conn, _ = listener.accept()
    try:
        with context.wrap_socket(conn, server_side=True) as tls:
            tls.recv(4096)
            tls.sendall(b"HTTP/1.1 200 OK\r\nContent-Length: 3\r\n"
                        b"Connection: close\r\n\r\n1,1")
    except (ssl.SSLError, OSError) as e:
        print("refused:", e, flush=True)


if __name__ == "__main__":
    main()
