#!/usr/bin/env python3
"""Write the fuzz seed corpus in fuzz/corpus/: a valid table of each layout, a
truncated one, one with NaN and infinite figures, and a few names; and apart
from them, for replay only, tables of the entries the count search has been
slowest on (tests/slow_entries.txt)."""
import importlib.util
import os
import struct

here = os.path.dirname(os.path.abspath(__file__))
module_spec = importlib.util.spec_from_file_location("old_high", os.path.join(here, "..", "examples", "make_old_high.py"))
old_high = importlib.util.module_from_spec(module_spec)
module_spec.loader.exec_module(old_high)

NAN = struct.unpack("<f", struct.pack("<I", 0x7FC00000))[0]
INF = float("inf")


def slow_entries():
    """The entries the count search has been slowest on, from
    tests/slow_entries.txt: (score, rate, total rate, error percent bits)."""
    entries = []
    with open(os.path.join(here, "..", "tests", "slow_entries.txt")) as f:
        for line in f:
            fields = line.split()
            if fields and not fields[0].startswith("#"):
                entries.append((int(fields[0]), *(int(x, 16) for x in fields[1:4])))
    return entries


def float_of_bits(bits):
    return struct.unpack("<f", struct.pack("<I", bits))[0]


def raw_entry(score, rate, total_rate, error_percent, name, layout):
    raw = name[:21].ljust(21, b"\0")
    if layout == 410:
        return struct.pack("<IfIff", score, rate, 0, total_rate, error_percent) + raw
    return struct.pack("<IIfff", 0, score, rate, total_rate, error_percent) + raw + b"\0\0\0"


def write(folder, name, data):
    os.makedirs(os.path.join(here, "corpus", folder), exist_ok=True)
    with open(os.path.join(here, "corpus", folder, name), "wb") as f:
        f.write(data)


# Fields worth meeting often, for the table fuzzer's dictionary: percentages
# at and a few units below 100 (factors near 2^-24) and at round values,
# magnitudes from 10^18 to the largest float of both signs, the infinities
# and NaNs, and scores at the powers of two the search groups by.
DICT_FLOATS = [0x42C80000, 0x42C7FFFF, 0x42C7FFFC, 0x42C7FFF7, 0x42C7FFE7, 0x42C7FF9D, 0x42480000, 0x42480002,
               0x5D5E0B6C, 0xDD5E0B6C, 0xDF4249FE, 0xFCE0A419, 0x7F7FFFFF, 0xFF7FFFFF, 0x7F800000, 0xFF800000,
               0x7FC00000, 0xFFC00000, 0x00000001, 0x80000001, 0xCF000000, 0xCF800000, 0x3E99999A]
DICT_SCORES = [1 << 23, 1 << 24, (1 << 24) + 1, 1 << 25, 1 << 30, (1 << 31) - 1, 1 << 31, 4294967295]


def dictionary():
    lines = ["# Written by make_corpus.py: little-endian fields for the table fuzzer."]
    for bits in DICT_FLOATS + DICT_SCORES:
        lines.append('"' + "".join("\\x%02x" % b for b in struct.pack("<I", bits)) + '"')
    return "\n".join(lines) + "\n"


def main():
    write("table", "valid-410", old_high.table(old_high.DEUTSCH, 410))
    write("table", "valid-440", old_high.table(old_high.ENGLISH, 440))
    write("table", "truncated", old_high.table(old_high.ENGLISH, 440)[:300])
    odd = [(100, NAN, 10.0, 0.0, b"nan rate"), (100, 10.0, INF, 0.0, b"inf total"),
           (100, 10.0, 10.0, NAN, b"nan percent"), (4294967295, -INF, NAN, -INF, b"all odd"),
           (80, 8.0, 8.333333, 4.000002, b"\t\\\n\xff")]
    data = b"".join(raw_entry(*e, 440) for e in odd)
    write("table", "nan-inf-440", data + bytes(440 - len(data)))
    # Replayed under a timeout, not fuzzed from: their mutants are as slow.
    # Ten entries a table, the last padded with empty slots.
    slow_dir = os.path.join(here, "corpus", "table-slow")
    os.makedirs(slow_dir, exist_ok=True)
    for old in os.listdir(slow_dir):
        os.remove(os.path.join(slow_dir, old))
    slow = slow_entries()
    for first in range(0, len(slow), 10):
        data = b"".join(raw_entry(score, *map(float_of_bits, figures), b"slow", 440)
                        for score, *figures in slow[first:first + 10])
        write("table-slow", "slow-%02d-440" % (first // 10), data + bytes(440 - len(data)))
    with open(os.path.join(here, "table.dict"), "w") as f:
        f.write(dictionary())
    write("name", "plain", b"ann")
    write("name", "tab-backslash", b"a\tb\\c\\\\\t")
    write("name", "full-21", bytes(range(200, 221)))


if __name__ == "__main__":
    main()
