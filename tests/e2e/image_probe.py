#!/usr/bin/env python3
"""Finds a device's screen inside a picture of Tapdeck's screen window, for
tests that judge the program from outside.

  image_probe.py locate SHOT IMAGE   prints "X Y", where IMAGE lies in SHOT
                                     pixel for pixel (the screen shown at its
                                     own size); fails when it lies nowhere

Both files are binary PPM (P6, 8 bits), as ImageMagick writes `ppm:FILE`.
Python 3 standard library only.
"""
import sys


def read_ppm(path):
    with open(path, "rb") as f:
        data = f.read()
    fields = []
    at = 0
    # Magic, width, height, maximum: whitespace-separated, '#' comments.
    while len(fields) < 4:
        while data[at:at + 1].isspace():
            at += 1
        if data[at:at + 1] == b"#":
            at = data.index(b"\n", at) + 1
            continue
        start = at
        while not data[at:at + 1].isspace():
            at += 1
        fields.append(data[start:at])
    if fields[0] != b"P6" or int(fields[3]) != 255:
        raise ValueError(f"{path}: not an 8-bit binary PPM")
    width, height = int(fields[1]), int(fields[2])
    pixels = data[at + 1:at + 1 + width * height * 3]
    if len(pixels) != width * height * 3:
        raise ValueError(f"{path}: cut short")
    return width, height, pixels


def locate(shot_path, image_path):
    shot_w, shot_h, shot = read_ppm(shot_path)
    image_w, image_h, image = read_ppm(image_path)
    shot_row = shot_w * 3
    image_row = image_w * 3
    rows = [image[y * image_row:(y + 1) * image_row] for y in range(image_h)]
    for top in range(shot_h - image_h + 1):
        line = shot[top * shot_row:(top + 1) * shot_row]
        start = line.find(rows[0])
        while start >= 0:
            if start % 3 == 0 and all(
                    shot[(top + y) * shot_row + start:(top + y) * shot_row + start + image_row]
                    == rows[y] for y in range(1, image_h)):
                print(start // 3, top)
                return 0
            start = line.find(rows[0], start + 1)
    print(f"{image_path} is nowhere in {shot_path} at its own size", file=sys.stderr)
    return 1


def main(argv):
    if len(argv) == 4 and argv[1] == "locate":
        return locate(argv[2], argv[3])
    print(__doc__, file=sys.stderr)
    return 2


if __name__ == "__main__":
    sys.exit(main(sys.argv))
