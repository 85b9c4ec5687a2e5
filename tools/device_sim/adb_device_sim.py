#!/usr/bin/env python3
r"""Loopback Android device simulator for Tapdeck tests.

Plays the device side of adb's TCP transport so the stock adb client can
`adb connect 127.0.0.1:PORT` to it and run the commands Tapdeck needs:
`input ...`, `screencap [-p] [PATH]`, `rm PATH`, `wm size`, `exec-out
screencap [-p]` and file pulls/pushes through the sync service. Files live in
memory only. Python 3 standard library only.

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

Screen: `screencap -p` answers the picture as PNG; `screencap` without -p
and without a file answers the raw frame: little-endian u32 width, height,
format (1 = RGBA_8888) and colour space (0), a 16-byte header as newer
devices send, or without the colour space (12 bytes) with --raw-header 12;
then width x height RGBA pixels, row after row. Both show the same picture.
`screencap PATH` stores the frame in the device's files: PNG with -p or a
name ending in .png, raw otherwise. With --changing, every `input` command an
instance runs successfully (tap, swipe, keyevent, text) changes its picture:
the gradient's green shifts by 29 per input so far (256 inputs before a
picture repeats). Without it the picture never changes. --dump-image always
writes the start picture. --changing needs the test card (not --image).

`wm size` answers `Physical size: WxH`; --override-size I:WxH,... adds a
second line `Override size: WxH` on instance I.

--delay-ms D makes every `input` and `screencap` command answer after D ms;
each shell/exec stream runs on its own thread, so a slow command holds up no
other stream, connection or instance. --refuse-exec [LIST] makes the listed
instances (all when no list is given) refuse every `exec:` stream.

Shell: shell and exec command lines are parsed as a POSIX sh would, and the
whole line is parsed before anything runs; what this small shell does not
know is a syntax error (exit 2, message on stderr, nothing runs), never a
literal. It knows single quotes; double quotes (inside which \ escapes only
$ ` " \ and newline); backslash escapes; `#` comments; `;`, newline, `&&`,
`||`; `|` (each command runs, left to right; only the last one's output goes
on, since no command here reads its input); `&` (the command runs at once,
`$?` is then 0); `$(...)` and backquotes (the inner commands run and their
output, trailing newlines removed, takes their place); `$NAME`, `${NAME}` and
the special parameters (`$?`, `$$`, `$#`, `$0`...); unset is empty. The
environment holds HOME=/, PATH, SHELL, TMPDIR, USER and what `NAME=value`
sets. Unquoted expansions are split at blanks. Unquoted `*`, `?` and `[...]`
match against the device's files (the shell starts in /); a pattern that
matches nothing stays as written, as sh leaves it. A word's leading unquoted
`~` is $HOME (`~user` stays as written). Redirections: `<`, `>`, `>>`, `>|`
into the device's files (/dev/null discards), `N>&M`, `N>&-`. Not known, so
syntax errors: `(...)`, `$((...))`, `${NAME...}` forms other than the plain
name, here-documents, `<>`, substitutions nested more than 50 deep, and
`if`, `for`, `{`, `!` and the other reserved words at the start of a command.
Commands: input, screencap, rm, getprop, wm size, echo, id, true, false;
others answer 127.

`input` takes an optional source (touchscreen, ...) and: `tap X Y`, `swipe
X1 Y1 X2 Y2 [MS]` (numbers; coordinates off the screen are accepted, as a
device accepts them), `keyevent [--longpress|--doubletap] K...` (codes, or names with or
without KEYCODE_, e.g. 3 HOME, 4 BACK, 187 APP_SWITCH), `text TEXT` (exactly
one argument, printable ASCII only; "%s" types a space). Anything else
prints a usage or error message and exits 1.

--log gets one line per event, flushed at once:
    2024-05-01T12:00:00.123<TAB>KIND<TAB>TEXT
KIND is `open` (TEXT = the service string exactly as the host sent it, e.g.
`shell,v2,TERM=xterm,raw:input tap 100 200`), `refuse` (right after the
`open` line of a stream that was refused; TEXT = the same service string),
`run` (one per simple command the shell runs, command substitutions
included, in the order they run, whether or not the command exists; TEXT =
its argv after quote removal and expansion as a JSON array, e.g.
`["input", "text", "a;b"]`: json.dumps with ensure_ascii, written as it is,
not with the escaping below, since JSON already escapes backslashes and
control characters), `typed` (after an `input text` is accepted; TEXT = the
text the device types: each "%s", read left to right, becomes a space),
`key` (after an `input keyevent` is accepted; TEXT = its arguments as given,
joined by spaces), `sync` (e.g. `RECV /sdcard/x`), `connect`, `cnxn` (the
host's banner), `disconnect` or `error`. Except in `run` lines, backslash,
tab, CR and LF in TEXT are written as \\, \t, \r and \n.
"""

import argparse
import fnmatch
import functools
import json
import os
import queue
import re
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


# Key names `input keyevent` takes (with or without KEYCODE_), by code.
KEY_CODES = dict(
    {"HOME": 3, "BACK": 4, "CALL": 5, "ENDCALL": 6, "STAR": 17, "POUND": 18, "DPAD_UP": 19,
     "DPAD_DOWN": 20, "DPAD_LEFT": 21, "DPAD_RIGHT": 22, "DPAD_CENTER": 23, "VOLUME_UP": 24,
     "VOLUME_DOWN": 25, "POWER": 26, "CAMERA": 27, "COMMA": 55, "PERIOD": 56, "TAB": 61,
     "SPACE": 62, "ENTER": 66, "DEL": 67, "MENU": 82, "SEARCH": 84, "PAGE_UP": 92,
     "PAGE_DOWN": 93, "ESCAPE": 111, "FORWARD_DEL": 112, "MOVE_HOME": 122, "MOVE_END": 123,
     "VOLUME_MUTE": 164, "APP_SWITCH": 187, "SLEEP": 223, "WAKEUP": 224},
    **{str(d): 7 + d for d in range(10)},
    **{chr(ord("A") + i): 29 + i for i in range(26)})


def key_code(name):
    """The code of a key given by number or name, or None."""
    if name.isdigit():
        return int(name)
    return KEY_CODES.get(name[len("KEYCODE_"):] if name.startswith("KEYCODE_") else name)


def png_chunk(kind, payload):
    return (struct.pack(">I", len(payload)) + kind + payload
            + struct.pack(">I", zlib.crc32(kind + payload) & 0xFFFFFFFF))


# Colour of the plain squares by instance index (cycling); entry 0 is the
# original card's dark grey so a single device serves the same pixels as ever.
PLAIN_COLOURS = ((30, 30, 30), (150, 40, 40), (40, 130, 50), (40, 60, 160),
                 (150, 120, 30), (120, 40, 140), (30, 120, 130))


def card_pixels(width=64, height=40, index=0, shift=0):
    """The RGB pixels (row after row) of a test card: gradient, checkerboard
    and a marked top-left corner, so a wrong row stride or a flipped image is
    visible at a glance. The index tints it: plain squares from
    PLAIN_COLOURS, and the gradient's blue steps by 53 (odd, so instances
    0-255 all get a different blue). shift moves the gradient's green by 29
    a step (odd again: 256 steps before a picture repeats)."""
    # Rows are built with slice operations: a loop per pixel takes seconds at
    # phone resolutions, and several instances start at once.
    plain = bytes(PLAIN_COLOURS[index % len(PLAIN_COLOURS)])
    reds = bytes(x * 255 // max(width - 1, 1) for x in range(width))
    blues = bytes([(160 + 53 * index) % 256]) * width
    plain_blocks = [(3 * x0, 3 * min(x0 + 8, width), plain * (min(x0 + 8, width) - x0))
                    for x0 in range(0, width, 8)]
    corner = b"\xff" * (3 * min(8, width))
    pixels = bytearray()
    for y in range(height):
        row = bytearray(3 * width)
        row[0::3] = reds
        row[1::3] = bytes([(y * 255 // max(height - 1, 1) + 29 * shift) % 256]) * width
        row[2::3] = blues
        # Even squares (by block column + block row) are plain.
        for start, end, fill in plain_blocks[(y // 8) % 2::2]:
            row[start:end] = fill
        if y < 8:
            row[:len(corner)] = corner
        pixels += row
    return bytes(pixels)


def encode_png(width, height, rgb):
    """An 8-bit RGB PNG of rgb (row after row), every row unfiltered."""
    stride = 3 * width
    raw = bytearray()
    for y in range(height):
        raw += b"\0"  # filter type None
        raw += rgb[y * stride:(y + 1) * stride]
    ihdr = struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)
    return (b"\x89PNG\r\n\x1a\n" + png_chunk(b"IHDR", ihdr)
            + png_chunk(b"IDAT", zlib.compress(bytes(raw), 1))
            + png_chunk(b"IEND", b""))


def make_png(width=64, height=40, index=0):
    return encode_png(width, height, card_pixels(width, height, index))


def rgb_to_rgba(rgb):
    rgba = bytearray(b"\xff") * (len(rgb) // 3 * 4)
    for channel in range(3):
        rgba[channel::4] = rgb[channel::3]
    return bytes(rgba)


def paeth(a, b, c):
    p = a + b - c
    pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
    if pa <= pb and pa <= pc:
        return a
    return b if pb <= pc else c


def decode_png(data):
    """(width, height, RGBA pixels) of an 8-bit, non-interlaced PNG of any
    colour type; ValueError for anything else. Slow for big pictures with
    filtered rows, which is why frames are cached."""
    if data[:8] != b"\x89PNG\r\n\x1a\n":
        raise ValueError("not a PNG file")
    pos, chunks, idat = 8, {}, bytearray()
    while pos + 8 <= len(data):
        length, kind = struct.unpack(">I4s", data[pos:pos + 8])
        body = data[pos + 8:pos + 8 + length]
        if kind == b"IDAT":
            idat += body
        else:
            chunks.setdefault(kind, body)
        pos += 12 + length
    if b"IHDR" not in chunks:
        raise ValueError("no IHDR chunk")
    width, height, depth, colour, _, _, interlace = struct.unpack(">IIBBBBB", chunks[b"IHDR"][:13])
    channels = {0: 1, 2: 3, 3: 1, 4: 2, 6: 4}.get(colour)
    if depth != 8 or channels is None or interlace:
        raise ValueError(f"unsupported PNG (depth {depth}, colour type {colour}, interlace {interlace})")
    try:
        raw = zlib.decompress(bytes(idat))
    except zlib.error as e:
        raise ValueError(f"broken pixel data: {e}") from None
    stride = width * channels
    if len(raw) < height * (stride + 1):
        raise ValueError("pixel data too short")
    pixels, prior = bytearray(), bytearray(stride)
    for y in range(height):
        kind, row = raw[y * (stride + 1)], bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
        if kind == 2:
            row = bytearray((r + p) & 0xFF for r, p in zip(row, prior))
        elif kind in (1, 3, 4):
            for i in range(stride):
                left = row[i - channels] if i >= channels else 0
                if kind == 1:
                    row[i] = (row[i] + left) & 0xFF
                elif kind == 3:
                    row[i] = (row[i] + (left + prior[i]) // 2) & 0xFF
                else:
                    up_left = prior[i - channels] if i >= channels else 0
                    row[i] = (row[i] + paeth(left, prior[i], up_left)) & 0xFF
        elif kind != 0:
            raise ValueError(f"unknown row filter {kind}")
        pixels += row
        prior = row
    count = width * height
    rgba = bytearray(b"\xff") * (4 * count)
    if colour == 6:
        rgba = pixels
    elif colour == 2:
        return width, height, rgb_to_rgba(pixels)
    elif colour in (0, 4):
        for channel in range(3):
            rgba[channel::4] = pixels[0::channels]
        if colour == 4:
            rgba[3::4] = pixels[1::2]
    else:
        palette = chunks.get(b"PLTE", b"")
        alpha = chunks.get(b"tRNS", b"")
        for channel in range(3):
            table = bytes(palette[3 * i + channel] if 3 * i + 2 < len(palette) else 0 for i in range(256))
            rgba[channel::4] = bytes(pixels).translate(table)
        rgba[3::4] = bytes(pixels).translate(bytes(alpha[i] if i < len(alpha) else 255 for i in range(256)))
    return width, height, bytes(rgba)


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


# --- the device's shell --------------------------------------------------------
# A small POSIX shell: enough of the grammar that a host which quotes badly is
# caught the way a device would catch it. The whole line is parsed before
# anything runs; what the parser does not know is a syntax error, never a
# literal.

class ShellSyntaxError(Exception):
    pass


# At the start of a command these open constructs this shell does not run.
RESERVED_WORDS = {"if", "then", "else", "elif", "fi", "do", "done", "case", "esac", "while",
                  "until", "for", "{", "}", "!", "[[", "function", "select"}
OPERATORS = ("&&", "||", ";;", "<<", ">>", "<&", ">&", ">|", "<>", ";", "&", "|", "<", ">", "(", ")")
REDIRECTIONS = {"<": 0, ">": 1, ">>": 1, ">|": 1, "<&": 0, ">&": 1}
SPECIAL_PARAMS = set("?$#!@*-0123456789")
IFS = " \t\n"
GLOB_CHARS = set("*?[")
SHELL_ENV = {"HOME": "/", "PATH": "/system/bin:/system/xbin:/vendor/bin", "SHELL": "/system/bin/sh",
             "TMPDIR": "/data/local/tmp", "USER": "shell"}
SHELL_PID = 4242  # what $$ says; no real process stands behind it
# A line of these only is plain words, which sh runs as they are split: no
# quotes, expansions, globs, assignments, comments or operators.
PLAIN_LINE = re.compile(r"[A-Za-z0-9 ._,:/+@%-]*")


class Word:
    """A word as written: parts ("lit", text, quoted), ("param", name,
    quoted), ("sub", program, quoted) and ("tilde",)."""

    def __init__(self):
        self.parts = []

    def lit(self, text, quoted):
        if self.parts and self.parts[-1][0] == "lit" and self.parts[-1][2] == quoted:
            self.parts[-1] = ("lit", self.parts[-1][1] + text, quoted)
        else:
            self.parts.append(("lit", text, quoted))

    def plain(self):
        """The word's text if it is all unquoted literal, else None."""
        if len(self.parts) == 1 and self.parts[0][0] == "lit" and not self.parts[0][2]:
            return self.parts[0][1]
        return None


class Command:
    def __init__(self):
        self.assignments = []  # (name, Word)
        self.words = []
        self.redirections = []  # (fd, operator, Word)


class ShellParser:
    """Parses a command line into a program: [(and_or, background)], where
    and_or is [(None, pipeline), ("&&" or "||", pipeline), ...] and a
    pipeline a list of Commands."""

    # Deeper substitutions are refused rather than left to overflow
    # Python's stack.
    MAX_DEPTH = 50

    def __init__(self, src, depth=0):
        self.src, self.pos, self.ahead, self.depth = src, 0, None, depth

    def parse(self):
        program = self.program(closing=False)
        if self.peek() != ("eof",):
            raise ShellSyntaxError(f"unexpected '{self.peek()[1]}'")
        return program

    # --- tokens ------------------------------------------------------------
    def peek(self):
        if self.ahead is None:
            self.ahead = self.token()
        return self.ahead

    def take(self):
        tok = self.peek()
        self.ahead = None
        return tok

    def token(self):
        src = self.src
        while self.pos < len(src):
            c = src[self.pos]
            if c in " \t":
                self.pos += 1
            elif src.startswith("\\\n", self.pos):
                self.pos += 2
            elif c == "#":
                while self.pos < len(src) and src[self.pos] != "\n":
                    self.pos += 1
            else:
                break
        if self.pos >= len(src):
            return ("eof",)
        if src[self.pos] == "\n":
            self.pos += 1
            return ("newline",)
        for op in OPERATORS:
            if src.startswith(op, self.pos):
                self.pos += len(op)
                return ("op", op)
        word = self.word()
        text = word.plain()
        if text is not None and text.isdigit() and self.pos < len(src) and src[self.pos] in "<>":
            return ("io", int(text))
        return ("word", word)

    def word(self):
        src, word = self.src, Word()
        start = self.pos
        while self.pos < len(src):
            c = src[self.pos]
            if c in " \t\n" or any(src.startswith(op, self.pos) for op in OPERATORS):
                break
            if c == "\\":
                if src.startswith("\\\n", self.pos):
                    self.pos += 2
                elif self.pos + 1 < len(src):
                    word.lit(src[self.pos + 1], True)
                    self.pos += 2
                else:
                    word.lit("\\", True)
                    self.pos += 1
            elif c == "'":
                end = src.find("'", self.pos + 1)
                if end < 0:
                    raise ShellSyntaxError("unterminated quoted string")
                word.lit(src[self.pos + 1:end], True)
                self.pos = end + 1
            elif c == '"':
                self.double_quoted(word)
            elif c == "$":
                self.dollar(word, quoted=False)
            elif c == "`":
                word.parts.append(("sub", self.backquoted(in_double=False), False))
            elif c == "~" and self.pos == start and (
                    self.pos + 1 >= len(src) or src[self.pos + 1] in " \t\n/;&|<>()"):
                word.parts.append(("tilde",))
                self.pos += 1
            else:
                word.lit(c, False)
                self.pos += 1
        return word

    def double_quoted(self, word):
        src = self.src
        self.pos += 1
        word.lit("", True)  # "" is an empty argument, not none
        while True:
            if self.pos >= len(src):
                raise ShellSyntaxError("unterminated quoted string")
            c = src[self.pos]
            if c == '"':
                self.pos += 1
                return
            if c == "\\" and self.pos + 1 < len(src) and src[self.pos + 1] in '$`"\\\n':
                if src[self.pos + 1] != "\n":
                    word.lit(src[self.pos + 1], True)
                self.pos += 2
            elif c == "$":
                self.dollar(word, quoted=True)
            elif c == "`":
                word.parts.append(("sub", self.backquoted(in_double=True), True))
            else:
                word.lit(c, True)
                self.pos += 1

    def dollar(self, word, quoted):
        src, pos = self.src, self.pos + 1
        if src.startswith("((", pos):
            raise ShellSyntaxError("arithmetic expansion $((...)) is not supported")
        if src.startswith("(", pos):
            self.pos, self.ahead = pos + 1, None
            self.depth += 1
            if self.depth > self.MAX_DEPTH:
                raise ShellSyntaxError("command substitutions nested too deep")
            word.parts.append(("sub", self.program(closing=True), quoted))
            self.depth -= 1
            return
        if src.startswith("{", pos):
            end = src.find("}", pos)
            if end < 0:
                raise ShellSyntaxError("missing '}'")
            name = src[pos + 1:end]
            if not (re.fullmatch(r"[A-Za-z_][A-Za-z0-9_]*|[0-9]+", name) or
                    (len(name) == 1 and name in SPECIAL_PARAMS)):
                raise ShellSyntaxError(f"${{{name}}} is not supported")
            word.parts.append(("param", name, quoted))
            self.pos = end + 1
            return
        m = re.compile(r"[A-Za-z_][A-Za-z0-9_]*").match(src, pos)
        if m:
            word.parts.append(("param", m.group(), quoted))
            self.pos = m.end()
        elif pos < len(src) and src[pos] in SPECIAL_PARAMS:
            word.parts.append(("param", src[pos], quoted))
            self.pos = pos + 1
        else:
            word.lit("$", quoted)  # a lone $ is itself, as in any sh
            self.pos = pos

    def backquoted(self, in_double):
        src, pos, inner = self.src, self.pos + 1, []
        escapable = "$`\\" + ('"' if in_double else "")
        while True:
            if pos >= len(src):
                raise ShellSyntaxError("unterminated `...`")
            c = src[pos]
            if c == "`":
                break
            if c == "\\" and pos + 1 < len(src) and src[pos + 1] in escapable:
                inner.append(src[pos + 1])
                pos += 2
            else:
                inner.append(c)
                pos += 1
        self.pos = pos + 1
        if self.depth >= self.MAX_DEPTH:
            raise ShellSyntaxError("command substitutions nested too deep")
        return ShellParser("".join(inner), self.depth + 1).parse()

    # --- grammar -----------------------------------------------------------
    def program(self, closing):
        items = []
        while True:
            while self.peek() == ("newline",):
                self.take()
            tok = self.peek()
            if tok == ("eof",):
                if closing:
                    raise ShellSyntaxError("missing ')'")
                return items
            if closing and tok == ("op", ")"):
                self.take()
                return items
            and_or = self.and_or()
            tok = self.peek()
            background = tok == ("op", "&")
            items.append((and_or, background))
            if tok in (("op", ";"), ("op", "&"), ("newline",)):
                self.take()
            elif tok != ("eof",) and not (closing and tok == ("op", ")")):
                raise ShellSyntaxError(f"unexpected '{tok[1]}'")

    def and_or(self):
        chain = [(None, self.pipeline())]
        while self.peek() in (("op", "&&"), ("op", "||")):
            op = self.take()[1]
            while self.peek() == ("newline",):
                self.take()
            chain.append((op, self.pipeline()))
        return chain

    def pipeline(self):
        commands = [self.command()]
        while self.peek() == ("op", "|"):
            self.take()
            while self.peek() == ("newline",):
                self.take()
            commands.append(self.command())
        return commands

    def command(self):
        cmd = Command()
        while True:
            tok = self.peek()
            if tok[0] == "word":
                word = tok[1]
                text = word.plain()
                first = not cmd.words and not cmd.assignments
                if first and text in RESERVED_WORDS:
                    raise ShellSyntaxError(f"'{text}' is not supported")
                lead = word.parts[0]
                m = (re.match(r"([A-Za-z_][A-Za-z0-9_]*)=", lead[1])
                     if not cmd.words and lead[0] == "lit" and not lead[2] else None)
                self.take()
                if m:
                    value = Word()
                    value.parts = [("lit", lead[1][m.end():], False)] + word.parts[1:]
                    cmd.assignments.append((m.group(1), value))
                else:
                    cmd.words.append(word)
            elif tok[0] == "io" or (tok[0] == "op" and tok[1] in REDIRECTIONS):
                fd = self.take()[1] if tok[0] == "io" else None
                op = self.take()
                if op[0] != "op" or op[1] not in REDIRECTIONS:
                    raise ShellSyntaxError(f"'{op[1]}' redirection is not supported"
                                           if op[0] == "op" else "bad redirection")
                target = self.take()
                if target[0] != "word":
                    raise ShellSyntaxError("redirection without a file")
                cmd.redirections.append((REDIRECTIONS[op[1]] if fd is None else fd, op[1], target[1]))
            elif tok[0] == "op" and tok[1] in ("<<", "<>"):
                raise ShellSyntaxError(f"'{tok[1]}' redirection is not supported")
            else:
                break
        if not (cmd.words or cmd.assignments or cmd.redirections):
            tok = self.peek()
            raise ShellSyntaxError("unexpected end of line" if tok == ("eof",) else
                                   "unexpected newline" if tok == ("newline",) else f"unexpected '{tok[1]}'")
        return cmd


@functools.lru_cache(maxsize=256)
def parsed(command):
    """A command line's program; the same lines come again and again (taps,
    frames), and a parsed program is only read, never changed."""
    return ShellParser(command).parse()


class ShellRun:
    """Runs one parsed command line on a device: expansions, redirections
    into the device's files, and each simple command through run_one."""

    def __init__(self, device, env=None):
        self.device = device
        self.env = dict(SHELL_ENV) if env is None else dict(env)
        self.status = 0
        self.err = bytearray()
        self.last_background = None
        self.sub_status = None

    def run(self, program):
        """Runs program; returns its standard output."""
        out = bytearray()
        for and_or, background in program:
            code = None
            for op, pipeline in and_or:
                if op is None or (op == "&&") == (code == 0):
                    code = self.pipeline(pipeline, out)
            if background:
                # Run at once all the same: nothing here outlives its line.
                self.last_background = SHELL_PID + 1
                code = 0
            self.status = code
        return bytes(out)

    def pipeline(self, commands, out):
        # A command's output feeds the next one's input, which no command
        # here reads; only the last one's output goes on.
        code = 0
        for i, command in enumerate(commands):
            o, code = self.simple(command)
            if i == len(commands) - 1:
                out += o
        return code

    def param(self, name):
        specials = {"?": str(self.status), "$": str(SHELL_PID), "#": "0", "0": "/system/bin/sh",
                    "!": "" if self.last_background is None else str(self.last_background),
                    "-": "", "@": "", "*": ""}
        if name in specials:
            return specials[name]
        return "" if name.isdigit() else self.env.get(name, "")

    def substitute(self, program):
        inner = ShellRun(self.device, self.env)
        inner.status = self.status
        out = inner.run(program)
        self.err += inner.err
        self.sub_status = inner.status
        return out.decode("utf-8", "replace").rstrip("\n")

    def expand(self, word, split=True):
        """The fields of word: expansions, then field splitting and pathname
        expansion of what was not quoted (split=False: one field, as for an
        assignment's value or a redirection's file)."""
        fields, pieces, exists = [], [], False

        def close():
            nonlocal pieces, exists
            if exists:
                fields.append(pieces)
            pieces, exists = [], False

        for part in word.parts:
            kind = part[0]
            if kind == "tilde":
                pieces.append((self.env.get("HOME", "/"), True))
                exists = True
                continue
            if kind == "lit":
                value, quoted = part[1], part[2]
            else:
                quoted = part[2]
                value = self.param(part[1]) if kind == "param" else self.substitute(part[1])
            if quoted or kind == "lit" or not split:
                pieces.append((value, quoted))
                exists = exists or quoted or value != ""
                continue
            words = value.split()
            if value[:1] and value[0] in IFS:
                close()
            for i, w in enumerate(words):
                if i:
                    close()
                pieces.append((w, False))
                exists = True
            if value[-1:] and value[-1] in IFS:
                close()
        close()
        if not split:
            return ["".join(text for f in fields for text, _ in f)]
        return [name for f in fields for name in self.glob(f)]

    def glob(self, pieces):
        text = "".join(t for t, _ in pieces)
        if not any(not quoted and GLOB_CHARS & set(t) for t, quoted in pieces):
            return [text]
        pattern = "".join(t if not quoted else re.sub(r"([*?\[])", r"[\1]", t) for t, quoted in pieces)
        # A pattern that matches no file stays as it is, as sh leaves it.
        return self.device.glob(pattern) or [text]

    def simple(self, command):
        """Runs one simple command; returns (its standard output, exit code)."""
        self.sub_status = None
        argv = [field for word in command.words for field in self.expand(word)]
        values = [(name, self.expand(word, split=False)[0]) for name, word in command.assignments]
        targets = {1: "out", 2: "err"}
        for fd, op, word in command.redirections:
            names = self.expand(word)
            if len(names) != 1:
                self.err += b"/system/bin/sh: ambiguous redirect\n"
                return b"", 1
            name = names[0]
            if op in (">&", "<&"):
                if name == "-":
                    targets[fd] = "null"
                elif name.isdigit():
                    targets[fd] = targets.get(int(name), "null")
                else:
                    self.err += f"/system/bin/sh: {name}: bad file descriptor\n".encode()
                    return b"", 1
            elif op == "<":
                if name != "/dev/null" and self.device.read(name) is None:
                    self.err += f"/system/bin/sh: can't open '{name}': No such file or directory\n".encode()
                    return b"", 1
            elif name == "/dev/null":
                targets[fd] = "null"
            else:
                st = self.device.stat(name)
                if st and st[0] & S_IFDIR:
                    self.err += f"/system/bin/sh: can't create '{name}': Is a directory\n".encode()
                    return b"", 1
                if op != ">>" or st is None:
                    self.device.write(name, b"")
                targets[fd] = ("file", name)
        if not argv:
            self.env.update(values)
            return b"", self.sub_status or 0
        out, err, code = self.device.run_one(argv)
        stdout = bytearray()
        for data, fd in ((out, 1), (err, 2)):
            target = targets.get(fd)
            if target == "out":
                stdout += data
            elif target == "err":
                self.err += data
            elif isinstance(target, tuple) and data:
                self.device.append(target[1], data)
        return bytes(stdout), code


class Device:
    """One simulated device, shared by all its connections: files, image,
    props, request log."""

    def __init__(self, image, features, index=0, delay=0.0, refuse_exec=False, card=False,
                 changing=False, raw_header=16, override_size=None):
        self.lock = threading.Lock()
        self.files = {}  # path -> [bytes, mode, mtime]
        self.image = image  # the start picture's PNG
        self.width, self.height = png_size(image)
        self.features = features
        self.index = index
        self.props = dict(DEFAULT_PROPS, **{"ro.serialno": serial_for(index)})
        self.delay = delay  # seconds before `input` and `screencap` answer
        self.refuse_exec = refuse_exec
        self.log_file = None
        # True when image is the built-in test card, whose pixels are made
        # again for each changed picture; a given file is decoded instead.
        self.card = card
        self.changing = changing  # every input command changes the picture
        self.inputs = 0  # input commands run so far
        self.raw_header = raw_header
        self.override_size = override_size
        # The latest picture's frames: a raw frame at phone size is ~10 MB, so
        # it is built once per picture, not once per request.
        self.frame_lock = threading.Lock()
        self.frame_key, self.png, self.raw = 0, image, None

    def frame(self, raw):
        """The current picture as PNG bytes, or as a raw frame (header, then
        RGBA pixels)."""
        with self.lock:
            key = self.inputs if self.changing else 0
        with self.frame_lock:
            if key != self.frame_key:
                self.frame_key, self.raw = key, None
                self.png = encode_png(self.width, self.height,
                                      card_pixels(self.width, self.height, self.index, key))
            if not raw:
                return self.png
            if self.raw is None:
                if self.card:
                    pixels = rgb_to_rgba(card_pixels(self.width, self.height, self.index, key))
                else:
                    pixels = decode_png(self.png)[2]
                header = struct.pack("<III", self.width, self.height, 1)  # 1: RGBA_8888
                if self.raw_header == 16:
                    header += struct.pack("<I", 0)  # colour space: unknown
                self.raw = header + pixels
            return self.raw

    def open_log(self, path):
        self.log_file = open(path, "a", encoding="utf-8")

    def banner(self):
        props = ";".join(f"{k}={self.props[k]}" for k in
                         ("ro.product.name", "ro.product.model", "ro.product.device"))
        return f"device::{props};features={self.features}".encode()

    def record(self, kind, text):
        if isinstance(text, list):
            # An argv: JSON already escapes all that would break the line.
            text = json.dumps(text, ensure_ascii=True)
        else:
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

    def append(self, path, data):
        with self.lock:
            entry = self.files.get(norm_path(path))
            if entry is None:
                self.files[norm_path(path)] = [bytes(data), S_IFREG | 0o644, int(time.time())]
            else:
                entry[0] += data

    def glob(self, pattern):
        """The paths that pattern matches, sorted, relative when it is (the
        shell starts in /); names starting with a dot only match a pattern
        that starts with one."""
        with self.lock:
            paths = set(self.files) | BASE_DIRS
            dirs = set(BASE_DIRS)
            for p in self.files:
                while p != "/":
                    p = p.rsplit("/", 1)[0] or "/"
                    paths.add(p)
                    dirs.add(p)
        parts = [c for c in pattern.split("/") if c]
        found = []
        for path in paths:
            names = [c for c in path.split("/") if c]
            if len(names) != len(parts) or (pattern.endswith("/") and path not in dirs):
                continue
            if all(fnmatch.fnmatchcase(n, p) and (p.startswith(".") or not n.startswith("."))
                   for n, p in zip(names, parts)):
                name = "/".join(names)
                found.append(("/" if pattern.startswith("/") else "") + name
                             + ("/" if pattern.endswith("/") else ""))
        return sorted(found)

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
        """Runs a command line as the device's sh would; returns (stdout,
        stderr, exit_code). A line it cannot parse runs nothing (exit 2)."""
        argv = command.split(" ")
        if PLAIN_LINE.fullmatch(command) and argv[0] and "" not in argv \
                and argv[0] not in RESERVED_WORDS:
            # Taps, swipes and frames come many a second: no parse for them.
            return self.run_one(argv)
        try:
            program = parsed(command)
        except ShellSyntaxError as e:
            return b"", f"/system/bin/sh: syntax error: {e}\n".encode(), 2
        shell = ShellRun(self)
        out = shell.run(program)
        return out, bytes(shell.err), shell.status

    def run_one(self, argv):
        self.record("run", argv)
        name, args = argv[0], argv[1:]
        if name in ("input", "screencap") and self.delay > 0:
            time.sleep(self.delay)
        if name == "input":
            return self.cmd_input(args)
        if name == "screencap":
            return self.cmd_screencap(args)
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
            text = f"Physical size: {self.width}x{self.height}\n"
            if self.override_size:
                text += "Override size: {}x{}\n".format(*self.override_size)
            return text.encode(), b"", 0
        if name == "echo":
            return (" ".join(args) + "\n").encode(), b"", 0
        if name == "id":
            return b"uid=2000(shell) gid=2000(shell) groups=2000(shell) context=u:r:shell:s0\n", b"", 0
        if name in ("true", "false"):
            return b"", b"", int(name == "false")
        return b"", f"/system/bin/sh: {name}: inaccessible or not found\n".encode(), 127

    def cmd_screencap(self, args):
        png, path, rest = False, None, list(args)
        while rest:
            arg = rest.pop(0)
            if arg == "-p":
                png = True
            elif arg == "-d":
                rest[:1] = []  # the display id: there is only one display
            elif not arg.startswith("-") and path is None:
                path = arg
        # Written to a file, the name chooses PNG, as on a device.
        png = png or (path is not None and path.endswith(".png"))
        try:
            data = self.frame(raw=not png)
        except ValueError as e:
            return b"", f"screencap: cannot read the picture: {e}\n".encode(), 1
        if path is None:
            return data, b"", 0
        self.write(path, data)
        return b"", b"", 0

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
        command, params = args[0], args[1:]
        if command in ("tap", "swipe"):
            try:
                [float(a) for a in params[:4]]
                [int(a) for a in params[4:]]  # a swipe's duration in ms
            except ValueError:
                return b"", b"Error: invalid coordinate\n", 1
        elif command == "keyevent":
            codes = [a for a in params if a not in ("--longpress", "--doubletap")]
            bad = [a for a in codes if key_code(a) is None]
            if not codes or bad:
                return b"", f"Error: unknown key code {' '.join(bad)}\n".encode(), 1
            self.record("key", " ".join(params))
        else:
            text = params[0]
            if any(not " " <= c <= "~" for c in text):
                # A device types printable ASCII only.
                return b"", b"Error: text holds a character that cannot be typed\n", 1
            self.record("typed", text.replace("%s", " "))
        if self.changing:
            with self.lock:
                self.inputs += 1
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


class Workers:
    """Threads that run shell commands, kept for the next command once one
    ends: starting a thread per command costs more than most commands."""

    def __init__(self):
        self.tasks = queue.SimpleQueue()
        self.lock = threading.Lock()
        self.idle = 0

    def run(self, task):
        with self.lock:
            spawn = self.idle == 0
            if not spawn:
                self.idle -= 1
        self.tasks.put(task)
        if spawn:
            threading.Thread(target=self.serve, daemon=True).start()

    def serve(self):
        while True:
            self.tasks.get()()
            with self.lock:
                self.idle += 1


WORKERS = Workers()


class ShellStream(Stream):
    def __init__(self, conn, local_id, remote_id, v2, command):
        super().__init__(conn, local_id, remote_id)
        self.v2, self.command = v2, command

    def start(self):
        # A command may be slow (--delay-ms); running it here would stall
        # every other stream on the connection.
        WORKERS.run(self.run)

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
        self.reader = self.request.makefile("rb")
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
        # Buffered: a header and its payload, or several small messages that
        # came together, are one read from the socket.
        data = self.reader.read(n)
        if len(data) < n:
            raise EOFError
        return data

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
    ap.add_argument("--changing", action="store_true",
                    help="every input command an instance runs changes its picture")
    ap.add_argument("--raw-header", type=int, choices=(12, 16), default=16,
                    help="bytes in a raw screencap's header: 16 (with colour space, the default) or 12")
    ap.add_argument("--override-size", metavar="LIST",
                    help="I:WxH,...: `wm size` on instance I also prints Override size: WxH")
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
    if args.image and args.changing:
        ap.error("--changing changes the built-in test card only; it cannot be combined with --image")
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

    overrides = {}
    for item in (args.override_size.split(",") if args.override_size else []):
        index, _, size = item.partition(":")
        try:
            overrides[int(index)] = parse_size(size)
        except (ValueError, argparse.ArgumentTypeError):
            ap.error(f"--override-size: {item!r} is not INDEX:WIDTHxHEIGHT")
        if not 0 <= int(index) < count:
            ap.error(f"--override-size: indexes run from 0 to {count - 1}")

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
                          refuse_exec=i in refused, card=not args.image, changing=args.changing,
                          raw_header=args.raw_header, override_size=overrides.get(i))
                   for i in range(count)]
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
