#!/usr/bin/python3
"""A tiny FTP server for one test: it accepts any login, serves one file over
an active data connection only (PORT/EPRT, no PASV) and prints each command
it receives (the password masked). In "abort" mode it announces the file's
size, sends half of it, drops the data connection and replies 426. In
"stall" mode it sends half of the file and then falls silent with both
connections open; in "mute" mode it greets and then answers nothing. Both
wait until the client gives up. In "endless" mode it sends the file again
and again, in "drip" mode one byte of it every 0.3 seconds, both until the
client closes the data connection.

    fake_ftpd.py ok|abort|stall|mute|endless|drip [FILE]
                                              prints "PORT <n>" first, then
                                              one line per command

FILE, when given, is served instead of the built-in 50 lines.
"""
import itertools
import socket
import sys
import time

CONTENT = b'"1","K\xe4the","K\xf6ln"\r\n' * 50


def main():
    mode = sys.argv[1]
    content = CONTENT
    if len(sys.argv) > 2:
        with open(sys.argv[2], "rb") as f:
            content = f.read()
    listener = socket.socket()
    listener.bind(("127.0.0.1", 0))
    listener.listen(1)
    print("PORT", listener.getsockname()[1], flush=True)
    listener.settimeout(30)
    conn, _ = listener.accept()
    ctl = conn.makefile("rwb", buffering=0)

    def reply(text):
        try:
            ctl.write(text.encode() + b"\r\n")
        except OSError:
            pass  # the client has gone

    reply("220 fake")
    data_addr = None
    while True:
        line = ctl.readline()
        if not line:
            break
        cmd = line.decode("latin-1").rstrip("\r\n")
        verb = cmd.split(" ", 1)[0].upper()
        print("PASS ***" if verb == "PASS" else cmd, flush=True)
        if mode == "mute":
            continue
        if verb == "USER":
            reply("331 password please")
        elif verb == "PASS":
            reply("230 logged in")
        elif verb == "PWD":
            reply('257 "/"')
        elif verb in ("TYPE", "CWD"):
            reply("200 ok" if verb == "TYPE" else "250 ok")
        elif verb == "PORT":
            p = cmd[5:].split(",")
            data_addr = (".".join(p[:4]), int(p[4]) * 256 + int(p[5]))
            reply("200 PORT ok")
        elif verb == "EPRT":
            f = cmd[5:].split(cmd[5])
            data_addr = (f[2], int(f[3]))
            reply("200 EPRT ok")
        elif verb == "RETR":
            data = socket.create_connection(data_addr, 10)
            if mode == "stall":
                reply("150 Opening data connection (%d bytes)" % len(content))
                data.sendall(content[: len(content) // 2])  # then silence, data kept open
            elif mode in ("endless", "drip"):
                reply("150 Opening data connection")
                try:
                    if mode == "endless":
                        while True:
                            data.sendall(content)
                    for i in itertools.cycle(range(len(content))):
                        data.sendall(content[i:i + 1])
                        time.sleep(0.3)
                except OSError:
                    data.close()
                    reply("426 Connection closed; transfer aborted.")
            elif mode == "abort":
                reply("150 Opening data connection (%d bytes)" % len(content))
                data.sendall(content[: len(content) // 2])
                data.close()
                reply("426 Connection closed; transfer aborted.")
            else:
                reply("150 Opening data connection")
                data.sendall(content)
                data.close()
                reply("226 Transfer complete")
        elif verb == "QUIT":
            reply("221 bye")
            break
        else:
            reply("502 not implemented")


if __name__ == "__main__":
    main()
