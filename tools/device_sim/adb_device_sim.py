#!/usr/bin/env python3
r"""Loopback Android device simulator for Tapdeck tests.

Plays the device side of adb's TCP transport so the stock adb client can
`adb connect 127.0.0.1:PORT` to it and run the commands Tapdeck needs:
`input ...`, `screencap -p PATH`, `rm PATH`, `exec-out screencap -p` and file
pulls/pushes through the sync service. Files live in memory only. Python 3
standard library only.

Start it with `--port 0 --port-file F` and wait until F is non-empty (it is
written by rename, once every socket listens); F then holds the port.

--instances N runs N independent devices in one process, each with its own
port (instance i listens on --port + i, or any free port with --port 0), files,
log, screen and serial number (tapdecksim0001 for instance 0, tapdecksim0002
for instance 1, ...). The port file then holds one port a line, instance 0
first. In --log and --dump-image, `{index}` (0-based) and `{port}` are
replaced per instance; with more than one instance the name must hold one of
them. Every image is dumped before the port file appears.

Each instance serves the same test card tinted by its index, so two instances
never serve the same picture; --size WxH sets every instance's size, --sizes
A,B,... one size by instance (cycling). --image serves one file to all.

--delay-ms D makes every `input` and `screencap` command answer after D ms;
each shell/exec stream runs on its own thread, so a slow command holds up no
other stream, connection or instance. --refuse-exec [LIST] makes the listed
instances (all when no list is given) refuse every `exec:` stream.

--log gets one line per event, flushed at once:
    2024-05-01T12:00:00.123<TAB>KIND<TAB>TEXT
KIND is `open` (TEXT = the service string exactly as the host sent it, e.g.
`shell,v2,TERM=xterm,raw:input tap 100 200`), `refuse` (right after the
`open` line of a stream that was refused; TEXT = the same service string),
`sync` (e.g. `RECV /sdcard/x`), `connect`, `cnxn` (the host's banner),
`disconnect` or `error`. Backslash, tab, CR and LF in TEXT are written as
\\, \t, \r and \n.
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
}

# Directories that always exist, so `adb push x /sdcard/` and stat work.
BASE_DIRS = {"/", "/sdcard", "/data", "/data/local", "/data/local/tmp"}


def png_chunk(kind, payload):
    return (struct.pack(">I", len(payload)) + kind + payload
            + struct.pack(">I", zlib.crc32(kind + payload) & 0xFFFFFFFF))


# Colour of the plain squares by instance index (cycling); entry 0 is the
# original card's dark grey so a single device serves the same pixels as ever.
PLAIN_COLOURS = ((30, 30, 30), (150, 40, 40), (40, 130, 50), (40, 60, 160),
                 (150, 120, 30), (120, 40, 140), (30, 120, 130))


def make_png(width=64, height=40, index=0):
    """An RGB test card: gradient, checkerboard and a marked top-left corner,
    so a wrong row stride or a flipped image is visible at a glance. The
    index tints it: plain squares from PLAIN_COLOURS, and the gradient's blue
    steps by 53 (odd, so instances 0-255 all get a different blue)."""
    # Rows are built with slice operations: a loop per pixel takes seconds at
    # phone resolutions, and several instances start at once.
    plain = bytes(PLAIN_COLOURS[index % len(PLAIN_COLOURS)])
    reds = bytes(x * 255 // max(width - 1, 1) for x in range(width))
    blues = bytes([(160 + 53 * index) % 256]) * width
    plain_blocks = [(3 * x0, 3 * min(x0 + 8, width), plain * (min(x0 + 8, width) - x0))
                    for x0 in range(0, width, 8)]
    corner = b"\xff" * (3 * min(8, width))
    raw = bytearray()
    for y in range(height):
        row = bytearray(3 * width)
        row[0::3] = reds
        row[1::3] = bytes([y * 255 // max(height - 1, 1)]) * width
        row[2::3] = blues
        # Even squares (by block column + block row) are plain.
        for start, end, fill in plain_blocks[(y // 8) % 2::2]:
            row[start:end] = fill
        if y < 8:
            row[:len(corner)] = corner
        raw += b"\0"  # filter type None
        raw += row
    ihdr = struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)
    return (b"\x89PNG\r\n\x1a\n" + png_chunk(b"IHDR", ihdr)
            + png_chunk(b"IDAT", zlib.compress(bytes(raw), 1))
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


def serial_for(index):
    return f"tapdecksim{index + 1:04d}"


class Device:
    """One simulated device, shared by all its connections: files, image,
    props, request log."""

    def __init__(self, image, features, index=0, delay=0.0, refuse_exec=False):
        self.lock = threading.Lock()
        self.files = {}  # path -> [bytes, mode, mtime]
        self.image = image
        self.width, self.height = png_size(image)
        self.features = features
        self.index = index
        self.props = dict(DEFAULT_PROPS, **{"ro.serialno": serial_for(index)})
        self.delay = delay  # seconds before `input` and `screencap` answer
        self.refuse_exec = refuse_exec
        self.log_file = None

    def open_log(self, path):
        self.log_file = open(path, "a", encoding="utf-8")

    def banner(self):
        props = ";".join(f"{k}={self.props[k]}" for k in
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
        if name in ("input", "screencap") and self.delay > 0:
            time.sleep(self.delay)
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
                return (self.props.get(args[0], "") + "\n").encode(), b"", 0
            return "".join(f"[{k}]: [{v}]\n" for k, v in self.props.items()).encode(), b"", 0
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
    the next WRTE once the host has acknowledged the previous one. Shell
    streams write from their own thread while acknowledgements arrive on the
    connection's reader thread, hence the lock."""

    def __init__(self, conn, local_id, remote_id):
        self.conn, self.local_id, self.remote_id = conn, local_id, remote_id
        self.lock = threading.Lock()
        self.outq = deque()
        self.waiting_ack = False
        self.closing = False
        self.closed = False  # CLSE sent or received: nothing more goes out

    def write(self, data):
        step = self.conn.out_max
        with self.lock:
            for i in range(0, len(data), step):
                self.outq.append(bytes(data[i:i + step]))
        self.pump()

    def close(self):
        with self.lock:
            self.closing = True
        self.pump()

    def acked(self):
        with self.lock:
            self.waiting_ack = False
        self.pump()

    def closed_by_host(self):
        with self.lock:
            self.closed = True
            self.outq.clear()

    def pump(self):
        # At most one WRTE is unacknowledged, so sends on one stream never
        # race even though they happen outside the lock.
        with self.lock:
            if self.waiting_ack or self.closed:
                return
            if self.outq:
                self.waiting_ack = True
                cmd, data = A_WRTE, self.outq.popleft()
            elif self.closing:
                self.closed = True
                cmd, data = A_CLSE, b""
            else:
                return
        if cmd == A_CLSE:
            self.conn.forget(self.local_id)
        self.conn.send(cmd, self.local_id, self.remote_id, data)

    def start(self):
        pass

    def received(self, data):
        pass  # services that ignore input (shell stdin, for one)


class ShellStream(Stream):
    def __init__(self, conn, local_id, remote_id, v2, command):
        super().__init__(conn, local_id, remote_id)
        self.v2, self.command = v2, command

    def start(self):
        # A command may be slow (--delay-ms); running it here would stall
        # every other stream on the connection.
        threading.Thread(target=self.run, daemon=True).start()

    def run(self):
        try:
            self.reply()
        except OSError:
            pass  # the connection went away while the command ran
        except Exception as e:
            self.conn.device.record("error", f"{type(e).__name__}: {e}")
            raise

    def reply(self):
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
            # Plain shell and exec have no separate stderr or exit status;
            # exec's bytes go out raw (exec-out screencap -p is the PNG).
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
        self.streams_lock = threading.Lock()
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

    def forget(self, local_id):
        with self.streams_lock:
            self.streams.pop(local_id, None)

    def stream(self, local_id):
        with self.streams_lock:
            return self.streams.get(local_id)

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
            with self.streams_lock:
                dropped, self.streams = list(self.streams.values()), {}
            for stream in dropped:
                stream.closed_by_host()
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
            stream = self.stream(arg1)
            if stream:
                stream.remote_id = arg0
                stream.acked()
        elif cmd == A_WRTE:
            stream = self.stream(arg1)
            if stream is None:
                self.send(A_CLSE, 0, arg0)
                return
            self.send(A_OKAY, stream.local_id, stream.remote_id)
            stream.received(data)
        elif cmd == A_CLSE:
            # The host has let go of the stream; nothing more to send on it.
            with self.streams_lock:
                stream = self.streams.pop(arg1, None)
            if stream:
                stream.closed_by_host()

    def open_stream(self, remote_id, service):
        self.device.record("open", service)
        local_id = self.next_id
        self.next_id += 1
        kind, sep, rest = service.partition(":")
        opts = kind.split(",")
        stream = None
        if sep and opts[0] == "shell":
            stream = ShellStream(self, local_id, remote_id, "v2" in opts[1:], rest)
        elif sep and opts[0] == "exec" and not self.device.refuse_exec:
            stream = ShellStream(self, local_id, remote_id, False, rest)
        elif service == "sync:":
            stream = SyncStream(self, local_id, remote_id)
        if stream is None:
            # Unknown (or refused) service: close it at once, as a device does.
            self.device.record("refuse", service)
            self.send(A_CLSE, 0, remote_id)
            return
        with self.streams_lock:
            self.streams[local_id] = stream
        # OKAY goes out before the stream's thread can send its first WRTE.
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

    def stop(self):
        self.shutdown()
        with self.conn_lock:
            for conn in list(self.conns):
                try:
                    conn.shutdown(socket.SHUT_RDWR)
                except OSError:
                    pass
        self.server_close()


def parse_size(text):
    try:
        w, h = (int(v) for v in text.lower().split("x"))
    except ValueError:
        raise argparse.ArgumentTypeError(f"{text!r} is not WIDTHxHEIGHT") from None
    if not (0 < w <= 20000 and 0 < h <= 20000):
        raise argparse.ArgumentTypeError(f"{text!r}: sizes run from 1 to 20000")
    return w, h


def parse_sizes(text):
    return [parse_size(part) for part in text.split(",")]


def parse_indexes(text):
    try:
        return {int(v) for v in text.split(",")}
    except ValueError:
        raise argparse.ArgumentTypeError(f"{text!r} is not a list of instance indexes") from None


def per_instance(template, index, port):
    return template.replace("{index}", str(index)).replace("{port}", str(port))


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("--instances", type=int, default=1, help="number of devices to simulate (default 1)")
    ap.add_argument("--port", type=int, default=0,
                    help="TCP port on 127.0.0.1 of instance 0, instance i gets PORT+i (0 = any free ports)")
    ap.add_argument("--port-file", help="write the ports, one a line, once every instance listens")
    ap.add_argument("--log", help="append one line per request received to this file "
                                  "({index} and {port} are replaced per instance)")
    ap.add_argument("--image", help="PNG served by screencap instead of the built-in test card")
    ap.add_argument("--size", type=parse_size, help="WxH of every instance's test card (default 64x40)")
    ap.add_argument("--sizes", type=parse_sizes, help="W1xH1,W2xH2,...: test card size by instance, cycling")
    ap.add_argument("--dump-image", help="write the PNG served by screencap to this file at start "
                                         "({index} and {port} are replaced per instance)")
    ap.add_argument("--delay-ms", type=int, default=0,
                    help="answer every input and screencap command after this many ms")
    ap.add_argument("--refuse-exec", nargs="?", const="all", metavar="LIST",
                    help="these instance indexes (comma-separated; none given = all) refuse exec streams")
    ap.add_argument("--features", default=DEFAULT_FEATURES,
                    help="comma-separated feature list in the banner (default: %(default)s)")
    args = ap.parse_args()

    count = args.instances
    if count < 1:
        ap.error("--instances must be at least 1")
    if args.delay_ms < 0:
        ap.error("--delay-ms must not be negative")
    if args.image and (args.size or args.sizes):
        ap.error("--image cannot be combined with --size or --sizes")
    if args.size and args.sizes:
        ap.error("--size and --sizes cannot be combined")
    if args.port and not 0 < args.port <= 65536 - count:
        ap.error(f"--port {args.port}: ports {args.port}..{args.port + count - 1} are not all valid")
    for name, value in (("--log", args.log), ("--dump-image", args.dump_image)):
        # Without a placeholder every instance would write the one file.
        if value and count > 1 and "{index}" not in value and "{port}" not in value:
            ap.error(f"{name}: with --instances {count} the name must contain {{index}} or {{port}}")
    refused = set()
    if args.refuse_exec == "all":
        refused = set(range(count))
    elif args.refuse_exec is not None:
        try:
            refused = parse_indexes(args.refuse_exec)
        except argparse.ArgumentTypeError as e:
            ap.error(f"--refuse-exec: {e}")
        if not refused <= set(range(count)):
            ap.error(f"--refuse-exec: indexes run from 0 to {count - 1}")

    sizes = args.sizes or [args.size or (64, 40)]
    if args.image:
        try:
            with open(args.image, "rb") as f:
                shared = f.read()
        except OSError as e:
            ap.error(f"--image: {e.strerror}: {args.image}")
        images = [shared] * count
    else:
        images = [make_png(*sizes[i % len(sizes)], index=i) for i in range(count)]
    try:
        devices = [Device(images[i], args.features, index=i, delay=args.delay_ms / 1000,
                          refuse_exec=i in refused) for i in range(count)]
    except ValueError as e:
        ap.error(f"--image: {e}")

    servers = []
    try:
        for i, device in enumerate(devices):
            servers.append(Server(args.port + i if args.port else 0, device))
    except OSError as e:
        for server in servers:
            server.server_close()
        print(f"adb_device_sim: cannot listen on port {args.port + len(servers)}: {e}", file=sys.stderr)
        return 1
    ports = [server.server_address[1] for server in servers]
    for i, (device, port) in enumerate(zip(devices, ports)):
        if args.log:
            device.open_log(per_instance(args.log, i, port))
        if args.dump_image:
            with open(per_instance(args.dump_image, i, port), "wb") as f:
                f.write(device.image)

    stop = threading.Event()
    for sig in (signal.SIGTERM, signal.SIGINT):
        signal.signal(sig, lambda *_: stop.set())
    for server in servers:
        threading.Thread(target=server.serve_forever, daemon=True).start()

    if args.port_file:
        # Write then rename, so a reader never sees a half-written list.
        tmp = args.port_file + ".tmp"
        with open(tmp, "w") as f:
            f.write("".join(f"{port}\n" for port in ports))
        os.replace(tmp, args.port_file)
    for port in ports:
        print(f"adb_device_sim: listening on 127.0.0.1:{port}", flush=True)

    while not stop.wait(0.5):
        pass
    for server in servers:
        server.stop()
    return 0


if __name__ == "__main__":
    sys.exit(main())
