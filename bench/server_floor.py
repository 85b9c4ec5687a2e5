#!/usr/bin/env python3
"""The floor under the program's figures over adb's server: a bare client
that speaks to the server over sockets, with nothing of the program around
it, against the same simulated instances the benchmarks use.

  - a broadcast tap to 1, 16 and 64 instances with a 150 ms device-side cost,
    one thread a device, transport and `shell,v2,raw:input tap` only;
  - a 1080 x 2400 capture (`exec:screencap -p` into a file) with no
    device-side cost, against `adb exec-out screencap -p` into a file;
  - a swipe to 16 instances with no device-side cost, against one
    `adb shell input swipe` process to one; and the processor time adb's
    server and the simulator spend on each of those swipes, which no client
    can avoid.

Loopback only: a private adb server on a free port and the simulator.
Usage: python3 bench/server_floor.py [--native build-bench/bench/tapdeck_native_device]
(needs adb on PATH). With --native, the tap and swipe instances are the
native stand-in the benchmarks use for them (bench/NativeDevice.cpp).
"""

import os
import socket
import struct
import subprocess
import sys
import tempfile
import threading
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
ROUNDS = 7


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def frame(request):
    data = request.encode()
    return b"%04x" % len(data) + data


def take(sock, count):
    data = b""
    while len(data) < count:
        chunk = sock.recv(count - len(data))
        if not chunk:
            raise EOFError("the server closed early")
        data += chunk
    return data


class Instances:
    """count simulated instances behind a private adb server."""

    def __init__(self, count, delay_ms, size, program=None):
        self.work = tempfile.mkdtemp()
        self.env = dict(os.environ, ANDROID_ADB_SERVER_PORT=str(free_port()))
        self.port = int(self.env["ANDROID_ADB_SERVER_PORT"])
        port_file = os.path.join(self.work, "ports")
        simulator = [program] if program else \
            [sys.executable, os.path.join(ROOT, "tools/device_sim/adb_device_sim.py")]
        self.sim = subprocess.Popen(
            simulator + [
             "--instances", str(count), "--delay-ms", str(delay_ms), "--size", size,
             "--port", "0", "--port-file", port_file],
            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        while not (os.path.exists(port_file) and os.path.getsize(port_file) > 0):
            time.sleep(0.05)
        self.serials = ["127.0.0.1:" + p for p in open(port_file).read().split()]
        self.adb(["start-server"])
        for serial in self.serials:
            self.adb(["connect", serial])
        time.sleep(1)

    def adb(self, arguments, output=subprocess.DEVNULL):
        return subprocess.run(["adb"] + arguments, env=self.env, stdout=output,
                              stderr=subprocess.DEVNULL, check=False)

    def connect(self, serial):
        sock = socket.create_connection(("127.0.0.1", self.port))
        sock.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
        sock.sendall(frame("host:transport:" + serial))
        if take(sock, 4) != b"OKAY":
            raise RuntimeError("no transport to " + serial)
        return sock

    def close(self):
        self.adb(["kill-server"])
        self.sim.kill()


def tap(instances, serial, done, index, command="input tap 1 2"):
    with instances.connect(serial) as sock:
        sock.sendall(frame("shell,v2,raw:" + command))
        if take(sock, 4) != b"OKAY":
            return
        while True:
            head = take(sock, 5)
            take(sock, struct.unpack("<I", head[1:])[0])
            if head[0] == 3:  # the exit status
                break
    done[index] = True


def broadcast_ms(instances, count, command="input tap 1 2"):
    done = [False] * count
    threads = [threading.Thread(target=tap,
                                args=(instances, instances.serials[i], done, i, command))
               for i in range(count)]
    start = time.perf_counter()
    for thread in threads:
        thread.start()
    for thread in threads:
        thread.join()
    if not all(done):
        raise RuntimeError("a tap did not complete")
    return (time.perf_counter() - start) * 1000


def cpu_seconds(pid):
    """User and system time a process has used so far (Linux)."""
    with open(f"/proc/{pid}/stat") as stat:
        fields = stat.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")


def server_pid(port):
    """The adb server that listens on port, by its command line."""
    for entry in os.listdir("/proc"):
        if entry.isdigit():
            try:
                with open(f"/proc/{entry}/cmdline", "rb") as cmdline:
                    argv = cmdline.read().split(b"\0")
            except OSError:
                continue
            if b"fork-server" in argv and f"tcp:{port}".encode() in argv:
                return int(entry)
    raise RuntimeError("adb's server is not running")


def median(values):
    return sorted(values)[len(values) // 2]


def main():
    native = None
    if sys.argv[1:2] == ["--native"] and len(sys.argv) == 3:
        native = os.path.abspath(sys.argv[2])
    elif len(sys.argv) > 1:
        sys.exit(__doc__)
    instances = Instances(64, 150, "64x40", native)
    try:
        one = median([broadcast_ms(instances, 1) for _ in range(ROUNDS)])
        print(f"bare socket client: one tap {one:.1f} ms")
        for count in (16, 64):
            ms = median([broadcast_ms(instances, count) for _ in range(ROUNDS)])
            print(f"RESULT floor broadcast tap N={count} / one tap ratio {ms / one:.3f} "
                  f"({ms:.1f} ms)")
    finally:
        instances.close()

    instances = Instances(1, 0, "1080x2400")
    serial = instances.serials[0]
    try:
        socket_ms, adb_ms = [], []
        for _ in range(ROUNDS * 2):
            start = time.perf_counter()
            with instances.connect(serial) as sock, \
                    open(os.path.join(instances.work, "socket.png"), "wb") as out:
                sock.sendall(frame("exec:screencap -p"))
                if take(sock, 4) != b"OKAY":
                    raise RuntimeError("the capture was refused")
                while chunk := sock.recv(65536):
                    out.write(chunk)
            socket_ms.append((time.perf_counter() - start) * 1000)
            start = time.perf_counter()
            with open(os.path.join(instances.work, "adb.png"), "wb") as out:
                instances.adb(["-s", serial, "exec-out", "screencap", "-p"], output=out)
            adb_ms.append((time.perf_counter() - start) * 1000)
        print(f"RESULT floor capture 1080x2400 socket / adb exec-out ratio "
              f"{median(socket_ms) / median(adb_ms):.3f} "
              f"({median(socket_ms):.1f} ms / {median(adb_ms):.1f} ms)")
    finally:
        instances.close()

    instances = Instances(16, 0, "64x40", native)
    swipe = "input swipe 540 1800 540 600 300"
    try:
        broadcast, process = [], []
        for _ in range(ROUNDS * 2):
            broadcast.append(broadcast_ms(instances, 16, swipe))
            start = time.perf_counter()
            instances.adb(["-s", instances.serials[0], "shell"] + swipe.split())
            process.append((time.perf_counter() - start) * 1000)
        print(f"RESULT floor swipe to 16 instances / one adb shell input swipe ratio "
              f"{median(broadcast) / median(process):.3f} "
              f"({median(broadcast):.1f} ms / {median(process):.1f} ms)")

        # What the swipes cost the processor outside any client: adb's server
        # and the simulated instances. Spread over every core with nothing
        # else running, 16 swipes still take that share of one process's time.
        server = server_pid(instances.port)
        rounds = 80
        before = cpu_seconds(server), cpu_seconds(instances.sim.pid)
        for _ in range(rounds):
            broadcast_ms(instances, 16, swipe)
        server_ms = (cpu_seconds(server) - before[0]) * 1000 / (rounds * 16)
        sim_ms = (cpu_seconds(instances.sim.pid) - before[1]) * 1000 / (rounds * 16)
        cores = os.cpu_count()
        least = 16 * (server_ms + sim_ms) / cores
        print(f"processor per swipe: adb's server {server_ms:.3f} ms, the simulator "
              f"{sim_ms:.3f} ms ({rounds * 16} swipes)")
        print(f"RESULT floor swipe to 16 instances, processor alone on {cores} cores / one adb "
              f"shell input swipe ratio {least / median(process):.3f} ({least:.1f} ms)")
    finally:
        instances.close()


if __name__ == "__main__":
    main()
