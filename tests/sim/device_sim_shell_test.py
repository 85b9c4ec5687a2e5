#!/usr/bin/env python3
"""The device simulator's shell, frames and PNG reader, without adb: what each
command line runs (as logged), prints and exits with."""

import io
import json
import os
import struct
import sys
import unittest
import zlib

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "../../tools/device_sim"))
import adb_device_sim as sim  # noqa: E402


def device(**options):
    dev = sim.Device(sim.make_png(16, 8), "shell_v2", card=True, **options)
    dev.log_file = io.StringIO()
    return dev


def events(dev, kinds=("run",)):
    """The logged (kind, text) pairs of these kinds; run texts decoded."""
    out = []
    for line in dev.log_file.getvalue().splitlines():
        _, kind, text = line.split("\t", 2)
        if kind in kinds:
            out.append((kind, json.loads(text) if kind == "run" else text))
    return out


def ran(dev):
    return [argv for _, argv in events(dev)]


class ShellWords(unittest.TestCase):
    # Command line, then the argv of every command it runs, in order.
    CASES = [
        (r'echo "a\$b\`c\"d\\e\f"', [["echo", 'a$b`c"d\\e\\f']]),
        (r"echo 'a\b' 'x\'", [["echo", "a\\b", "x\\"]]),
        ("echo a\\ b c\\\\d \\'", [["echo", "a b", "c\\d", "'"]]),
        ("echo \"\" '' a\"\"b", [["echo", "", "", "ab"]]),
        ('echo $NOPE "$NOPE" x$NOPE ${NOPE}', [["echo", "", "x"]]),
        ("X='a  b'; echo $X \"$X\" x$X", [["echo", "a", "b", "a  b", "xa", "b"]]),
        ('echo ~ ~/d "~" a~ ~user', [["echo", "/", "//d", "~", "a~", "~user"]]),
        ("echo $HOME ${USER} $? $0 $# $ a$", [["echo", "/", "shell", "0", "/system/bin/sh", "0", "$", "a$"]]),
        ("false; echo $?; echo $?", [["false"], ["echo", "1"], ["echo", "0"]]),
        ("echo a#b #c; id", [["echo", "a#b"]]),
        ("echo a \\\n b\necho c", [["echo", "a", "b"], ["echo", "c"]]),
        ('echo $(echo "x  y")', [["echo", "x  y"], ["echo", "x", "y"]]),
        ('echo "$(echo "x  y")"', [["echo", "x  y"], ["echo", "x  y"]]),
        ('echo "`echo \\"q\\"`" `echo \\$HOME`', [["echo", "q"], ["echo", "/"], ["echo", "q", "/"]]),
        ("echo $(echo $(echo deep))", [["echo", "deep"], ["echo", "deep"], ["echo", "deep"]]),
        ("X=1 echo $X; echo \"$X\"", [["echo"], ["echo", ""]]),
        ("X=$(id); echo \"$X\"", [["id"], ["echo", "uid=2000(shell) gid=2000(shell) groups=2000(shell) "
                                            "context=u:r:shell:s0"]]),
        ("true && false || echo c; false && echo d", [["true"], ["false"], ["echo", "c"], ["false"]]),
        ("id | echo b & echo c", [["id"], ["echo", "b"], ["echo", "c"]]),
        ("nosuch x; echo $?", [["nosuch", "x"], ["echo", "127"]]),
    ]

    def test_what_runs(self):
        for line, want in self.CASES:
            with self.subTest(line=line):
                dev = device()
                dev.run_shell(line)
                self.assertEqual(ran(dev), want)

    def test_output_and_exit(self):
        for line, out, code in [("echo a; echo b", b"a\nb\n", 0),
                                ("id | echo piped", b"piped\n", 0),
                                ("echo x; false", b"x\n", 1),
                                ("false &", b"", 0),
                                ("nosuch", b"", 127)]:
            with self.subTest(line=line):
                got = device().run_shell(line)
                self.assertEqual((got[0], got[2]), (out, code))


class ShellSyntaxErrors(unittest.TestCase):
    # Nothing of a line runs when any of it cannot be parsed, so the first
    # command of each is a marker that must not show up.
    LINES = ["id; echo 'a", 'id; echo "a', "id; echo $(echo", "id; echo `id", "id; echo ${",
             "id; echo ${X:-y}", "id; echo $((1))", "id; (id)", "id; echo a(b", "id; { id; }",
             "id; if true; then id; fi", "id; id |", "id; id &&", "; id", "id;; id", "id; cat <<EOF",
             "id; id <>f", "id; id >", "id; ! id", 'id; echo "$(id"', "id; echo a )", "id\n|| id",
             "id; echo " + "$(" * 60 + "id" + ")" * 60]

    def test_nothing_runs(self):
        for line in self.LINES:
            with self.subTest(line=line):
                dev = device()
                out, err, code = dev.run_shell(line)
                self.assertEqual(code, 2)
                self.assertTrue(err.startswith(b"/system/bin/sh: syntax error: "), err)
                self.assertEqual(ran(dev), [])


class ShellFiles(unittest.TestCase):
    def test_redirections(self):
        dev = device()
        out, err, code = dev.run_shell("echo one >/sdcard/r; echo two >>/sdcard/r; rm /sdcard/no 2>>/sdcard/r;"
                                       " echo gone >/dev/null; echo new >|/sdcard/n")
        self.assertEqual((out, err), (b"", b""))
        self.assertEqual(dev.read("/sdcard/r"), b"one\ntwo\nrm: /sdcard/no: No such file or directory\n")
        self.assertEqual(dev.read("/sdcard/n"), b"new\n")
        dev.run_shell("echo last >/sdcard/r")
        self.assertEqual(dev.read("/sdcard/r"), b"last\n")
        self.assertEqual(dev.run_shell("rm /no 2>&1")[:2], (b"rm: /no: No such file or directory\n", b""))
        self.assertEqual(dev.run_shell("echo x >&2")[:2], (b"", b"x\n"))
        self.assertEqual(dev.run_shell("rm /no 2>&-")[1:], (b"", 1))
        self.assertIsNotNone(dev.read("/sdcard/r"))

    def test_redirection_failures_run_nothing(self):
        for line in ["id </sdcard/none", "id >/sdcard", "id >$NOPE", "id >/sdcard/*", "id >&x"]:
            with self.subTest(line=line):
                dev = device()
                dev.write("/sdcard/a", b"")
                dev.write("/sdcard/b", b"")
                out, err, code = dev.run_shell(line)
                self.assertEqual((out, code), (b"", 1))
                self.assertTrue(err, line)
                self.assertEqual(ran(dev), [])

    def test_globs(self):
        dev = device()
        for name in ("/sdcard/two.txt", "/sdcard/one.txt", "/sdcard/.hidden.txt", "/sdcard/d/x.txt"):
            dev.write(name, b"")
        for line, want in [("echo /sdcard/*.txt", ["/sdcard/one.txt", "/sdcard/two.txt"]),
                           ("echo /sdcard/.*.txt", ["/sdcard/.hidden.txt"]),
                           ("echo /sdcard/?ne.txt /sdcard/[t]wo.txt", ["/sdcard/one.txt", "/sdcard/two.txt"]),
                           ("echo /sdcard/*/", ["/sdcard/d/"]),
                           ("echo /sdcard/*/*", ["/sdcard/d/x.txt"]),
                           ('echo /sdcard/"*".txt /sdcard/\\*.txt', ["/sdcard/*.txt", "/sdcard/*.txt"]),
                           ("echo /sdcard/*.png", ["/sdcard/*.png"]),
                           ("echo sd*", ["sdcard"]),
                           ("X='/sdcard/o*'; echo $X \"$X\"", ["/sdcard/one.txt", "/sdcard/o*"])]:
            with self.subTest(line=line):
                dev.log_file = io.StringIO()
                dev.run_shell(line)
                self.assertEqual(ran(dev), [["echo"] + want])


class Input(unittest.TestCase):
    def test_logged_events(self):
        for line, want, code in [
                ("input text 'a%sb%ss%%s'", [("typed", "a b s% ")], 0),
                ("input keyboard text ''", [("typed", "")], 0),
                ("input text 'a\\b'", [("typed", "a\\\\b")], 0),
                ("input text 'tab\there'", [], 1),
                ("input keyevent --longpress 26 KEYCODE_A z", [], 1),
                ("input keyevent --longpress 26 KEYCODE_A", [("key", "--longpress 26 KEYCODE_A")], 0),
                ("input keyevent", [], 1),
                ("input swipe 1 2 3 4 5.5", [], 1),
                ("input swipe 1 2 3 4; input tap -5 99999", [], 0),
                ("input tap 1", [], 1),
                ("input press 1 2", [], 1)]:
            with self.subTest(line=line):
                dev = device()
                self.assertEqual(dev.run_shell(line)[2], code)
                self.assertEqual(events(dev, ("typed", "key")), want)


class Frames(unittest.TestCase):
    def test_built_once_per_picture(self):
        dev = device(changing=True)
        raw, png = dev.frame(raw=True), dev.frame(raw=False)
        self.assertIs(dev.frame(raw=True), raw)
        self.assertIs(png, dev.image)
        self.assertEqual(sim.decode_png(png), (16, 8, raw[16:]))
        dev.run_shell("input tap 1 1")
        changed = dev.frame(raw=True)
        self.assertNotEqual(changed, raw)
        self.assertIs(dev.frame(raw=True), changed)
        self.assertEqual(sim.decode_png(dev.frame(raw=False))[2], changed[16:])
        self.assertIs(dev.image, png)  # the start picture stays

    def test_fixed_without_changing(self):
        dev = device(raw_header=12)
        raw = dev.frame(raw=True)
        self.assertEqual(struct.unpack("<3I", raw[:12]), (16, 8, 1))
        dev.run_shell("input tap 1 1; input text a")
        self.assertIs(dev.frame(raw=True), raw)


def png_of(width, height, colour, pixels, filters, extra=b""):
    """A PNG whose rows use the given filters in turn (pixels unfiltered)."""
    bpp = {0: 1, 2: 3, 3: 1, 4: 2, 6: 4}[colour]
    stride, out, prior = width * bpp, bytearray(), bytes(width * bpp)
    for y in range(height):
        row, kind = pixels[y * stride:(y + 1) * stride], filters[y % len(filters)]
        out.append(kind)
        for i, x in enumerate(row):
            a, b = row[i - bpp] if i >= bpp else 0, prior[i]
            c = prior[i - bpp] if i >= bpp else 0
            out.append((x - [0, a, b, (a + b) // 2, sim.paeth(a, b, c)][kind]) & 0xFF)
        prior = row
    return (b"\x89PNG\r\n\x1a\n" + sim.png_chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, colour, 0, 0, 0))
            + extra + sim.png_chunk(b"IDAT", zlib.compress(bytes(out))) + sim.png_chunk(b"IEND", b""))


class PngReader(unittest.TestCase):
    def test_filters_and_colour_types(self):
        w, h = 7, 6
        rgb = bytes((x * 37 + y * 91 + c * 53) % 256 for y in range(h) for x in range(w) for c in range(3))
        rgba = sim.rgb_to_rgba(rgb)
        grey = bytes((x * 40 + y * 7) % 256 for y in range(h) for x in range(w))
        grey_rgba = bytes(v for g in grey for v in (g, g, g, 255))
        palette = bytes([10, 20, 30, 40, 50, 60, 70, 80, 90])
        indexes = bytes((x + y) % 3 for y in range(h) for x in range(w))
        paletted = bytes(v for i in indexes for v in palette[3 * i:3 * i + 3] + bytes([(0, 128, 255)[i]]))
        for name, colour, pixels, want, extra in [
                ("rgb", 2, rgb, rgba, b""),
                ("rgba", 6, rgba[:-4] + b"\x01\x02\x03\x04", rgba[:-4] + b"\x01\x02\x03\x04", b""),
                ("grey", 0, grey, grey_rgba, b""),
                ("palette", 3, indexes, paletted,
                 sim.png_chunk(b"PLTE", palette) + sim.png_chunk(b"tRNS", b"\x00\x80"))]:
            with self.subTest(name=name):
                png = png_of(w, h, colour, pixels, [0, 1, 2, 3, 4], extra)
                self.assertEqual(sim.decode_png(png), (w, h, want))

    def test_refused(self):
        good = png_of(2, 2, 2, bytes(12), [0])
        for name, data in [("not a PNG", b"GIF89a" + good[6:]),
                           ("16-bit", good[:24] + b"\x10" + good[25:]),
                           ("short pixel data", png_of(2, 2, 2, bytes(12), [0])[:33]
                            + sim.png_chunk(b"IDAT", zlib.compress(b"\0")) + sim.png_chunk(b"IEND", b""))]:
            with self.subTest(name=name):
                with self.assertRaises(ValueError):
                    sim.decode_png(data)


if __name__ == "__main__":
    unittest.main()
