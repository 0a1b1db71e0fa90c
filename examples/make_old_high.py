#!/usr/bin/env python3
"""Write examples/old-high/: sample old high-score files in both layouts.

Each entry is made from whole counts the way the old game stored them: the
correct count (score + words), the total and the duration give two rates and
the error percentage, each operation rounded to single precision.
"""
import os
import struct
import sys


def f32(x):
    return struct.unpack("<f", struct.pack("<f", x))[0]


def figures(score, words, total, duration):
    # Double evaluation then rounding is exact single precision for + - * /.
    correct = f32(score + words)
    d = f32(duration)
    rate = f32(correct / d)
    total_rate = f32(f32(total) / d)
    error_percent = f32(f32(1.0 - f32(correct / f32(total))) * 100.0)
    return rate, total_rate, error_percent


def entry(score, words, total, duration, name, layout):
    rate, total_rate, error_percent = figures(score, words, total, duration)
    aux = 0
    raw = name.encode("latin-1")[:21].ljust(21, b"\0")
    if layout == 410:
        return struct.pack("<IfIff", score, rate, aux, total_rate, error_percent) + raw
    return struct.pack("<IIfff", aux, score, rate, total_rate, error_percent) + raw + b"\0\0\0"


def empty(layout):
    return bytes(41 if layout == 410 else 44)


# score, words, total, duration (whole units), player name
ENGLISH = [
    (2140, 118, 2390, 302, "Marta"),
    (1875, 104, 2101, 288, "jo\tjo"),
    (1502, 86, 1695, 260, "Old Tom"),
    (960, 55, 1098, 197, "back\\slash"),
    (410, 24, 471, 110, "kid"),
]
DEUTSCH = [
    (1733, 97, 1950, 275, "Grete"),
    (1200, 70, 1377, 230, "Hans"),
    (640, 38, 744, 150, "a name of 21 bytes!!!"),
]


def table(rows, layout):
    data = b"".join(entry(*row, layout) for row in rows)
    data += b"".join(empty(layout) for _ in range(10 - len(rows)))
    assert len(data) == layout
    return data


def main():
    out = os.path.join(os.path.dirname(os.path.abspath(__file__)), "old-high")
    os.makedirs(out, exist_ok=True)
    for name, rows, layout in (("high.english", ENGLISH, 440), ("high.deutsch", DEUTSCH, 410)):
        with open(os.path.join(out, name), "wb") as f:
            f.write(table(rows, layout))
    return 0


if __name__ == "__main__":
    sys.exit(main())
