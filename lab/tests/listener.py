#!/usr/bin/python3
"""A stand-in for the node daemon in tests of the lab's own machinery: it
reads the node file it is given, listens where the file says, and echoes
what each connection sends. SIGTERM ends it with status 0."""
import signal
import socket
import sys
import threading

import yaml


def main():
    cfg = yaml.safe_load(open(sys.argv[sys.argv.index("-c") + 1], encoding="utf-8"))
    host, port = cfg["listen"][len("tcp://"):].rsplit(":", 1)
    srv = socket.create_server((host, int(port)), reuse_port=False)
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(0))

    def echo(conn):
        with conn:
            while True:
                data = conn.recv(65536)
                if not data:
                    return
                conn.sendall(data)

    while True:
        conn, _ = srv.accept()
        threading.Thread(target=echo, args=(conn,), daemon=True).start()


main()
