#!/usr/bin/python3
"""A web host that never answers, on loopback: it accepts every connection,
reads and drops what arrives and never sends a byte, like a host whose
replies are lost on the way. Counts the connections it took in a file.
Ends on SIGTERM or SIGINT, or after --seconds at the latest."""

import argparse
import selectors
import signal
import socket
import time


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--port", type=int, required=True)
    parser.add_argument("--count-file", required=True,
                        help="rewritten with the number of connections taken so far")
    parser.add_argument("--seconds", type=float, default=900.0,
                        help="ends by itself after this long")
    args = parser.parse_args()

    stopping = []
    signal.signal(signal.SIGTERM, lambda *_: stopping.append(True))
    signal.signal(signal.SIGINT, lambda *_: stopping.append(True))

    listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    listener.bind(("127.0.0.1", args.port))
    listener.listen(64)
    listener.setblocking(False)
    selector = selectors.DefaultSelector()
    selector.register(listener, selectors.EVENT_READ)

    taken = 0
    with open(args.count_file, "w") as f:
        f.write("0\n")
    deadline = time.monotonic() + args.seconds
    while not stopping and time.monotonic() < deadline:
        for key, _ in selector.select(timeout=0.2):
            if key.fileobj is listener:
                try:
                    conn, _ = listener.accept()
                except BlockingIOError:
                    continue
                conn.setblocking(False)
                selector.register(conn, selectors.EVENT_READ)
                taken += 1
                with open(args.count_file, "w") as f:
                    f.write(f"{taken}\n")
            else:
                try:
                    data = key.fileobj.recv(65536)
                except BlockingIOError:
                    continue
                except ConnectionError:
                    data = b""
                if not data:  # the client gave up: let the socket go
                    selector.unregister(key.fileobj)
                    key.fileobj.close()
    listener.close()


if __name__ == "__main__":
    main()
