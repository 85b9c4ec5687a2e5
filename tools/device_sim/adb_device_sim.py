#!/usr/bin/env python3
r"""Loopback Android device simulator for Tapdeck tests.

Plays the device side of adb's TCP transport so the stock adb client can
`adb connect 127.0.0.1:PORT` to it and run the commands Tapdeck needs:
`input ...`, `screencap -p PATH`, `rm PATH` and file pulls/pushes through the
sync service. Files live in memory only. Python 3 standard library only.

Start it with `--port 0 --port-file F` and wait until F is non-empty (it is
written by rename, once the socket listens); F then holds the port.

--log gets one line per event, flushed at once:
    2024-05-01T12:00:00.123<TAB>KIND<TAB>TEXT
KIND is `open` (TEXT = the service string exactly as the host sent it, e.g.
`shell,v2,TERM=xterm,raw:input tap 100 200`), `sync` (e.g. `RECV /sdcard/x`),
`connect`, `cnxn` (the host's banner), `disconnect` or `error`. Backslash,
tab, CR and LF in TEXT are written as \\, \t, \r and \n.
"""

import argparse
import os
import shlex
import signal
import socket
import socketserver
import struct
import sys
import threading
import time
import zlib
from collections import deque

A_SYNC = 0x434E5953
A_CNXN = 0x4E584E43
A_AUTH = 0x48545541
A_OPEN = 0x4E45504F
A_OKAY = 0x59414B4F
A_CLSE = 0x45534C43
A_WRTE = 0x45545257
A_STLS = 0x534C5453
COMMAND_NAMES = {A_SYNC: "SYNC", A_CNXN: "CNXN", A_AUTH: "AUTH", A_OPEN: "OPEN",
                 A_OKAY: "OKAY", A_CLSE: "CLSE", A_WRTE: "WRTE", A_STLS: "STLS"}

# Hosts at this version or newer send (and expect) a zero data checksum.
VERSION_SKIP_CHECKSUM = 0x01000001
VERSION = VERSION_SKIP_CHECKSUM
MAX_PAYLOAD = 256 * 1024
MAX_PAYLOAD_OLD = 4096
# Refuse absurd lengths instead of trying to buffer them.
MAX_ACCEPTED_PAYLOAD = 1024 * 1024

SYNC_DATA_MAX = 64 * 1024
SHELL_PACKET_MAX = 64 * 1024
S_IFREG = 0o100000
S_IFDIR = 0o040000

# Only what is actually implemented here: v2 shell framing (exit codes) and
# push into directories that do not exist yet. No stat_v2/ls_v2/sendrecv_v2.
DEFAULT_FEATURES = "shell_v2,fixed_push_mkdir"

DEFAULT_PROPS = {
    "ro.product.name": "tapdeck_sim",
    "ro.product.model": "TapdeckSim",
    "ro.product.device": "tapdecksim",
    "ro.product.manufacturer": "Tapdeck",
    "ro.build.version.sdk": "29",
    "ro.build.version.release": "10",
    "ro.serialno": "tapdecksim0001",
}

# Directories that always exist, so `adb push x /sdcard/` and stat work.
BASE_DIRS = {"/", "/sdcard", "/data", "/data/local", "/data/local/tmp"}


def png_chunk(kind, payload):
    return (struct.pack(">I", len(payload)) + kind + payload
            + struct.pack(">I", zlib.crc32(kind + payload) & 0xFFFFFFFF))


def make_png(width=64, height=40):
    """An RGB test card: gradient, checkerboard and a marked top-left corner,
    so a wrong row stride or a flipped image is visible at a glance."""
    rows = []
    for y in range(height):
        row = bytearray([0])  # filter type None
        for x in range(width):
            if x < 8 and y < 8:
                px = (255, 255, 255)
            elif ((x // 8) + (y // 8)) % 2:
                px = (x * 255 // max(width - 1, 1), y * 255 // max(height - 1, 1), 160)
            else:
                px = (30, 30, 30)
            row.extend(px)
        rows.append(bytes(row))
    ihdr = struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)
    return (b"\x89PNG\r\n\x1a\n" + png_chunk(b"IHDR", ihdr)
            + png_chunk(b"IDAT", zlib.compress(b"".join(rows), 9))
            + png_chunk(b"IEND", b""))


def png_size(data):
    if data[:8] != b"\x89PNG\r\n\x1a\n" or data[12:16] != b"IHDR":
        raise ValueError("not a PNG file")
    return struct.unpack(">II", data[16:24])


def norm_path(path):
    path = "/" + path.strip("/")
    while "//" in path:
        path = path.replace("//", "/")
    return path


class Device:
    """State shared by all connections: files, image, props, request log."""

    def __init__(self, image, log_path, features):
        self.lock = threading.Lock()
        self.files = {}  # path -> [bytes, mode, mtime]
        self.image = image
        self.width, self.height = png_size(image)
        self.features = features
        self.log_file = open(log_path, "a", encoding="utf-8") if log_path else None

    def banner(self):
        props = ";".join(f"{k}={DEFAULT_PROPS[k]}" for k in
                         ("ro.product.name", "ro.product.model", "ro.product.device"))
        return f"device::{props};features={self.features}".encode()

    def record(self, kind, text):
        # One line per event; escape line breaks so a line is always one event.
        text = text.replace("\\", "\\\\").replace("\n", "\\n").replace("\r", "\\r").replace("\t", "\\t")
        now = time.time()
        stamp = time.strftime("%Y-%m-%dT%H:%M:%S", time.localtime(now)) + f".{int(now % 1 * 1000):03d}"
        with self.lock:
            if self.log_file:
                self.log_file.write(f"{stamp}\t{kind}\t{text}\n")
                self.log_file.flush()

    # --- in-memory file system ---------------------------------------------
    def is_dir(self, path):
        if path in BASE_DIRS:
            return True
        prefix = path.rstrip("/") + "/"
        return any(p.startswith(prefix) for p in self.files)

    def stat(self, path):
        """(mode, size, mtime) or None."""
        path = norm_path(path)
        with self.lock:
            if path in self.files:
                data, mode, mtime = self.files[path]
                return mode, len(data), mtime
            if self.is_dir(path):
                return S_IFDIR | 0o771, 4096, 0
        return None

    def read(self, path):
        with self.lock:
            entry = self.files.get(norm_path(path))
            return None if entry is None else entry[0]

    def write(self, path, data, mode=0o644, mtime=None):
        with self.lock:
            self.files[norm_path(path)] = [bytes(data), S_IFREG | (mode & 0o7777),
                                           int(time.time() if mtime is None else mtime)]

    def remove(self, path):
        with self.lock:
            return self.files.pop(norm_path(path), None) is not None

    def list_dir(self, path):
        path = norm_path(path)
        prefix = "" if path == "/" else path
        names = {}
        with self.lock:
            for p, (data, mode, mtime) in self.files.items():
                if p.startswith(prefix + "/"):
                    rest = p[len(prefix) + 1:]
                    if "/" in rest:
                        names.setdefault(rest.split("/", 1)[0], (S_IFDIR | 0o771, 4096, 0))
                    else:
                        names[rest] = (mode, len(data), mtime)
            for d in BASE_DIRS:
                if d != "/" and d.startswith(prefix + "/") and "/" not in d[len(prefix) + 1:]:
                    names.setdefault(d[len(prefix) + 1:], (S_IFDIR | 0o771, 4096, 0))
        return sorted(names.items())

    # --- shell -----------------------------------------------------------------
    def run_shell(self, command):
        """Runs a command line; returns (stdout, stderr, exit_code).
        Understands `;`, `&&` and `||` between simple commands."""
        try:
            lexer = shlex.shlex(command, posix=True, punctuation_chars=";&|")
            lexer.whitespace_split = True
            tokens = list(lexer)
        except ValueError as e:
            return b"", f"/system/bin/sh: syntax error: {e}\n".encode(), 2
        out, err, code = bytearray(), bytearray(), 0
        argv, op = [], ";"
        for tok in tokens + [";"]:
            if tok not in (";", "&&", "||"):
                argv.append(tok)
                continue
            if argv and (op == ";" or (op == "&&") == (code == 0)):
                o, e, code = self.run_one(argv)
                out += o
                err += e
            argv, op = [], tok
        return bytes(out), bytes(err), code

    def run_one(self, argv):
        name, args = argv[0], argv[1:]
        if name == "input":
            return self.cmd_input(args)
        if name == "screencap":
            paths = [a for a in args if not a.startswith("-")]
            if not paths:
                return self.image, b"", 0
            self.write(paths[0], self.image)
            return b"", b"", 0
        if name == "rm":
            force = any(a.startswith("-") and "f" in a for a in args)
            err, code = bytearray(), 0
            for path in (a for a in args if not a.startswith("-")):
                if not self.remove(path) and not force:
                    err += f"rm: {path}: No such file or directory\n".encode()
                    code = 1
            return b"", bytes(err), code
        if name == "getprop":
            if args:
                return (DEFAULT_PROPS.get(args[0], "") + "\n").encode(), b"", 0
            return "".join(f"[{k}]: [{v}]\n" for k, v in DEFAULT_PROPS.items()).encode(), b"", 0
        if name == "wm" and args[:1] == ["size"]:
            return f"Physical size: {self.width}x{self.height}\n".encode(), b"", 0
        if name == "echo":
            return (" ".join(args) + "\n").encode(), b"", 0
        if name == "true":
            return b"", b"", 0
        return b"", f"/system/bin/sh: {name}: inaccessible or not found\n".encode(), 127

    def cmd_input(self, args):
        usage = b"Usage: input [<source>] <command> [<arg>...]\n"
        if args and args[0] in ("touchscreen", "touchpad", "mouse", "keyboard", "dpad", "stylus"):
            args = args[1:]
        counts = {"tap": (2, 2), "swipe": (4, 5), "keyevent": (1, 99), "text": (1, 1)}
        if not args or args[0] not in counts:
            return b"", usage, 1
        lo, hi = counts[args[0]]
        if not lo <= len(args) - 1 <= hi:
            return b"", usage, 1
        if args[0] in ("tap", "swipe"):
            try:
                [float(a) for a in args[1:]]
            except ValueError:
                return b"", b"Error: invalid coordinate\n", 1
        return b"", b"", 0


class Stream:
    """One adb stream on a connection: queues outgoing data and only sends
    the next WRTE once the host has acknowledged the previous one."""

    def __init__(self, conn, local_id, remote_id):
        self.conn, self.local_id, self.remote_id = conn, local_id, remote_id
        self.outq = deque()
        self.waiting_ack = False
        self.closing = False

    def write(self, data):
        step = self.conn.out_max
        for i in range(0, len(data), step):
            self.outq.append(bytes(data[i:i + step]))
        self.pump()

    def close(self):
        self.closing = True
        self.pump()

    def acked(self):
        self.waiting_ack = False
        self.pump()

    def pump(self):
        if self.waiting_ack:
            return
        if self.outq:
            self.waiting_ack = True
            self.conn.send(A_WRTE, self.local_id, self.remote_id, self.outq.popleft())
        elif self.closing:
            self.conn.send(A_CLSE, self.local_id, self.remote_id)
            self.conn.streams.pop(self.local_id, None)

    def start(self):
        pass

    def received(self, data):
        pass  # services that ignore input (shell stdin, for one)


class ShellStream(Stream):
    def __init__(self, conn, local_id, remote_id, v2, command):
        super().__init__(conn, local_id, remote_id)
        self.v2, self.command = v2, command

    def start(self):
        # Commands finish at once, so the whole reply is queued right away.
        command = self.command
        out, err, code = self.conn.device.run_shell(command) if command.strip() else (b"", b"", 0)
        if self.v2:
            # v2 framing: [id u8][length u32][data]; 1 = stdout, 2 = stderr, 3 = exit.
            packets = bytearray()
            for pid, payload in ((1, out), (2, err)):
                for i in range(0, len(payload), SHELL_PACKET_MAX):
                    part = payload[i:i + SHELL_PACKET_MAX]
                    packets += struct.pack("<BI", pid, len(part)) + part
            packets += struct.pack("<BIB", 3, 1, code & 0xFF)
            self.write(packets)
        else:
            # Plain shell has no separate stderr or exit status.
            self.write(out + err)
        self.close()


class SyncStream(Stream):
    def __init__(self, conn, local_id, remote_id):
        super().__init__(conn, local_id, remote_id)
        self.buf = bytearray()
        self.push = None  # [path, mode, bytearray] while a SEND is in progress

    def fail(self, message):
        msg = message.encode()
        self.write(b"FAIL" + struct.pack("<I", len(msg)) + msg)
        self.close()

    def received(self, data):
        self.buf += data
        while not self.closing and len(self.buf) >= 8:
            ident, length = bytes(self.buf[:4]), struct.unpack("<I", self.buf[4:8])[0]
            if self.push is not None:
                if ident == b"DATA":
                    if length > SYNC_DATA_MAX:
                        return self.fail("data chunk too large")
                    if len(self.buf) < 8 + length:
                        return
                    self.push[2] += self.buf[8:8 + length]
                    del self.buf[:8 + length]
                elif ident == b"DONE":
                    path, mode, body = self.push
                    self.conn.device.write(path, body, mode, mtime=length)
                    self.push = None
                    del self.buf[:8]
                    self.write(b"OKAY" + struct.pack("<I", 0))
                else:
                    return self.fail(f"unexpected {ident!r} during push")
                continue
            if length > 4096:
                return self.fail("path too long")
            if len(self.buf) < 8 + length:
                return
            arg = self.buf[8:8 + length].decode("utf-8", "replace")
            del self.buf[:8 + length]
            self.request(ident, arg)

    def request(self, ident, arg):
        name = ident.decode("ascii", "replace")
        self.conn.device.record("sync", f"{name} {arg}".rstrip())
        dev = self.conn.device
        if ident == b"STAT":
            st = dev.stat(arg) or (0, 0, 0)
            self.write(b"STAT" + struct.pack("<III", *st))
        elif ident == b"LIST":
            out = bytearray()
            for entry, (mode, size, mtime) in dev.list_dir(arg):
                raw = entry.encode()
                out += b"DENT" + struct.pack("<IIII", mode, size, mtime, len(raw)) + raw
            self.write(bytes(out) + b"DONE" + bytes(16))
        elif ident == b"RECV":
            data = dev.read(arg)
            if data is None:
                return self.fail(f"remote object '{arg}' does not exist" if dev.stat(arg) is None
                                 else f"'{arg}' is a directory")
            out = bytearray()
            for i in range(0, len(data), SYNC_DATA_MAX):
                out += b"DATA" + struct.pack("<I", len(data[i:i + SYNC_DATA_MAX])) + data[i:i + SYNC_DATA_MAX]
            self.write(bytes(out) + b"DONE" + struct.pack("<I", 0))
        elif ident == b"SEND":
            path, _, mode = arg.rpartition(",")
            if not path:
                return self.fail("missing mode in SEND request")
            try:
                mode = int(mode)
            except ValueError:
                return self.fail("bad mode in SEND request")
            st = dev.stat(path)
            if st and st[0] & S_IFDIR:
                return self.fail(f"'{path}' is a directory")
            self.push = [path, mode, bytearray()]
        elif ident == b"QUIT":
            self.close()
        else:
            self.fail(f"unsupported sync request {name!r}")


class Connection(socketserver.BaseRequestHandler):
    """One TCP connection from the adb host server."""

    def setup(self):
        # Replies are often two small messages back to back (OKAY, then WRTE);
        # with Nagle on, the second one waits for a delayed ACK (~40 ms).
        self.request.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
        self.device = self.server.device
        self.send_lock = threading.Lock()
        self.streams = {}
        self.next_id = 1
        self.peer_version = VERSION
        self.out_max = MAX_PAYLOAD_OLD
        self.online = False
        with self.server.conn_lock:
            self.server.conns.add(self.request)

    def finish(self):
        with self.server.conn_lock:
            self.server.conns.discard(self.request)

    def send(self, cmd, arg0, arg1, data=b""):
        check = 0 if self.peer_version >= VERSION_SKIP_CHECKSUM else sum(data) & 0xFFFFFFFF
        header = struct.pack("<6I", cmd, arg0, arg1, len(data), check, cmd ^ 0xFFFFFFFF)
        with self.send_lock:
            self.request.sendall(header + data)

    def recv_exact(self, n):
        buf = bytearray()
        while len(buf) < n:
            chunk = self.request.recv(n - len(buf))
            if not chunk:
                raise EOFError
            buf += chunk
        return bytes(buf)

    def handle(self):
        host = self.client_address[0]
        if not (host.startswith("127.") or host == "::1"):
            return
        self.device.record("connect", f"{host}:{self.client_address[1]}")
        try:
            while True:
                cmd, arg0, arg1, length, check, magic = struct.unpack("<6I", self.recv_exact(24))
                if magic != cmd ^ 0xFFFFFFFF or length > MAX_ACCEPTED_PAYLOAD:
                    self.device.record("error", f"bad header {cmd:#x}/{magic:#x}/{length}; dropping connection")
                    return
                data = self.recv_exact(length) if length else b""
                version = arg0 if cmd == A_CNXN else self.peer_version
                if version < VERSION_SKIP_CHECKSUM and (sum(data) & 0xFFFFFFFF) != check:
                    self.device.record("error", f"checksum mismatch on {COMMAND_NAMES.get(cmd, hex(cmd))}")
                    continue
                self.dispatch(cmd, arg0, arg1, data)
        except (EOFError, OSError):
            pass
        except Exception as e:  # keep serving other connections, but say why this one died
            self.device.record("error", f"{type(e).__name__}: {e}")
            raise
        finally:
            self.device.record("disconnect", f"{host}:{self.client_address[1]}")

    def dispatch(self, cmd, arg0, arg1, data):
        if cmd == A_CNXN:
            self.peer_version = min(arg0, VERSION)
            ours = MAX_PAYLOAD if self.peer_version >= VERSION_SKIP_CHECKSUM else MAX_PAYLOAD_OLD
            self.out_max = max(min(arg1, ours), 1)
            self.streams.clear()
            self.device.record("cnxn", data.rstrip(b"\0").decode("utf-8", "replace"))
            self.send(A_CNXN, self.peer_version, ours, self.device.banner())
            self.online = True
        elif cmd == A_AUTH:
            # We never ask for a token, so any AUTH is answered with the banner.
            ours = MAX_PAYLOAD if self.peer_version >= VERSION_SKIP_CHECKSUM else MAX_PAYLOAD_OLD
            self.send(A_CNXN, self.peer_version, ours, self.device.banner())
        elif not self.online:
            return
        elif cmd == A_OPEN:
            self.open_stream(arg0, data.rstrip(b"\0").decode("utf-8", "replace"))
        elif cmd == A_OKAY:
            stream = self.streams.get(arg1)
            if stream:
                stream.remote_id = arg0
                stream.acked()
        elif cmd == A_WRTE:
            stream = self.streams.get(arg1)
            if stream is None:
                self.send(A_CLSE, 0, arg0)
                return
            self.send(A_OKAY, stream.local_id, stream.remote_id)
            stream.received(data)
        elif cmd == A_CLSE:
            # The host has let go of the stream; nothing more to send on it.
            self.streams.pop(arg1, None)

    def open_stream(self, remote_id, service):
        self.device.record("open", service)
        local_id = self.next_id
        self.next_id += 1
        kind, sep, rest = service.partition(":")
        opts = kind.split(",")
        if sep and opts[0] in ("shell", "exec"):
            v2 = opts[0] == "shell" and "v2" in opts[1:]
            stream = ShellStream(self, local_id, remote_id, v2, rest)
        elif service == "sync:":
            stream = SyncStream(self, local_id, remote_id)
        else:
            # Unknown service: refuse the open, as a device does.
            self.send(A_CLSE, 0, remote_id)
            return
        self.streams[local_id] = stream
        self.send(A_OKAY, local_id, remote_id)
        stream.start()


class Server(socketserver.ThreadingTCPServer):
    daemon_threads = True
    allow_reuse_address = True

    def __init__(self, port, device):
        self.device = device
        self.conns = set()
        self.conn_lock = threading.Lock()
        super().__init__(("127.0.0.1", port), Connection)


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("--port", type=int, default=0, help="TCP port on 127.0.0.1 (0 = any free port)")
    ap.add_argument("--port-file", help="write the port number here once listening")
    ap.add_argument("--log", help="append one line per request received to this file")
    ap.add_argument("--image", help="PNG served by screencap instead of the built-in test card")
    ap.add_argument("--dump-image", help="write the PNG served by screencap to this file at start")
    ap.add_argument("--features", default=DEFAULT_FEATURES,
                    help="comma-separated feature list in the banner (default: %(default)s)")
    args = ap.parse_args()

    if args.image:
        with open(args.image, "rb") as f:
            image = f.read()
    else:
        image = make_png()
    try:
        device = Device(image, args.log, args.features)
    except ValueError as e:
        ap.error(f"--image: {e}")
    if args.dump_image:
        with open(args.dump_image, "wb") as f:
            f.write(image)

    server = Server(args.port, device)
    port = server.server_address[1]
    stop = threading.Event()
    for sig in (signal.SIGTERM, signal.SIGINT):
        signal.signal(sig, lambda *_: stop.set())
    threading.Thread(target=server.serve_forever, daemon=True).start()

    if args.port_file:
        # Write then rename, so a reader never sees a half-written number.
        tmp = args.port_file + ".tmp"
        with open(tmp, "w") as f:
            f.write(f"{port}\n")
        os.replace(tmp, args.port_file)
    print(f"adb_device_sim: listening on 127.0.0.1:{port}", flush=True)

    while not stop.wait(0.5):
        pass
    server.shutdown()
    with server.conn_lock:
        for conn in list(server.conns):
            try:
                conn.shutdown(socket.SHUT_RDWR)
            except OSError:
                pass
    server.server_close()
    return 0


if __name__ == "__main__":
    sys.exit(main())
