#!/usr/bin/env python3
"""Write the fuzz seed corpus in fuzz/corpus/: a valid table of each layout, a
truncated one, one with NaN and infinite figures, and a few names; and apart
from them, for replay only, a table of the entries the count search used to
be slowest on."""
import importlib.util
import os
import struct

here = os.path.dirname(os.path.abspath(__file__))
module_spec = importlib.util.spec_from_file_location("old_high", os.path.join(here, "..", "examples", "make_old_high.py"))
old_high = importlib.util.module_from_spec(module_spec)
module_spec.loader.exec_module(old_high)

NAN = struct.unpack("<f", struct.pack("<I", 0x7FC00000))[0]
INF = float("inf")

# The slowest known member of each family of slow entries (score, then rate,
# total rate and error percent as float bits), as in bench/search_bench.cpp.
SLOW = [(10000000, 0x43480000, 0x3E99999B, 0xFF800000), (5598245, 0x42FA1ACA, 0x3EC3213C, 0x36C3213F),
        (5415757, 0x4308B212, 0x4228000C, 0x42280004), (2366509370, 0xC95BC0B1, 0x3E999997, 0x42C7FFFF),
        (3341062383, 0x44FAAA8F, 0x45FA9696, 0x4295FFFE), (2700000000, 0xC8F42400, 0x48F42400, 0x42480002),
        (4287407574, 0x46A7C600, 0x46A7C600, 0x42C7FFFD), (4277862201, 0x467FFFFA, 0x46600319, 0x42C7FFE7),
        (4294967268, 0x4722EC11, 0x2603D3AB, 0x422E1EB7), (4294967253, 0x46FDFF9A, 0x46ABB3F3, 0x42C7FF9D)]
# Ten more, from a later hunt.
SLOW_LATER = [(3224387708, 0xC5FFFFFE, 0x45D1EF86, 0x42C7FFE7), (4294963705, 0xC6BA000A, 0x8F534C46, 0x42C7FFE8),
              (4294967286, 0x461BD4B3, 0x471BD501, 0x4295FFF8), (1073741823, 0x46B8F56D, 0x3DF972F4, 0xCB968492),
              (4294563510, 0xC7E10000, 0xC7740232, 0x41C80002), (4294964984, 0xC7E10000, 0xACBF7545, 0x42C7FFFC),
              (4290195520, 0x45F00000, 0x3E99999E, 0x40C7FFFF), (3032899, 0x4286C952, 0x97A85441, 0x4247FFE9),
              (19784624, 0x437A0384, 0x437DEFBC, 0xCCBC8F83), (4294945283, 0xC6740001, 0xCAA74A29, 0x42C7FFD0)]
# And ten from the hunts after those.
SLOW_LAST = [(67372991, 0x457F8129, 0x457FC978, 0x3E47FFD4), (33621898, 0x457F8129, 0x457F8129, 0x3E47FFC4),
             (402645599, 0x459B5836, 0x459B600A, 0x3C47FFFC), (33554434, 0x450FFF67, 0x450FFF6B, 0x42C7FFF9),
             (536870909, 0x46B80045, 0x9D0697E0, 0x42C7FFEE), (536870914, 0x4733FFFD, 0xCBDF286A, 0x42C7FFF7),
             (33554435, 0x457F815C, 0x00000000, 0x3E47FFF9), (10854664, 0x44800000, 0x477ABAB7, 0x42C7FFFD),
             (3219193801, 0x46B8F56F, 0x3E99999E, 0xCB9684CE), (14519582, 0x43A23A7A, 0x46223E52, 0x42C1C005)]
# And the slowest of the hunts after those.
SLOW_NEWEST = [(812633431, 0x468FFFFE, 0x46190149, 0x42C7FFF7), (837783385, 0x468FFFFE, 0x46190576, 0x42C7FFF7),
               (1073741823, 0x464A1622, 0x46981FFE, 0x42C7FFFC), (31065291, 0x451FFFB0, 0x007FFFFF, 0x42C7FFF8),
               (67230762, 0x457F8129, 0x457F2062, 0x3E47FFE3), (276856469, 0x459DBA70, 0x459EBD51, 0x3F2147D4),
               (821005657, 0x468FFFFE, 0x4618DE1E, 0x42C7FFF7), (268472481, 0x459DBA70, 0x451DF870, 0x3F2147D1),
               (556305121, 0x468FFFFE, 0x46190160, 0x42C7FFF7), (163660239, 0x47000003, 0x007B1C2D, 0xC714725D)]
# And those of the hunts after the skip learnt the floor's need.
SLOW_AFTER = [(268618818, 0x459DBA70, 0x459EBD50, 0x3F2147D1), (268491622, 0x459DBA6D, 0x459EBD50, 0x3F2147E2),
              (402580168, 0x459B5836, 0x459B600A, 0x3C47FF76), (300244535, 0x459DBAFD, 0x443B0002, 0x3F2147C4),
              (277004436, 0x459DBA70, 0x459EBD51, 0x3F2147C3), (276979046, 0x459AF5FB, 0x459EA9A6, 0x3F2147C5),
              (268435457, 0x45A3B7F8, 0x45A3C730, 0x3BC7FFFD), (327721329, 0x468FFFFE, 0x46180E97, 0x42C7FFF7),
              (4294886028, 0xC7000003, 0x3E99999E, 0x42C7FF9C), (4294344347, 0xC7000002, 0x3ECFC496, 0x42C7FFFA)]
# And the last hunt's, in a table padded with empty slots.
SLOW_FINAL = [(4293713514, 0xC6ACA1D5, 0x3E99CED9, 0xCC2895E8), (4294964944, 0x46FF2BB7, 0x46FF2BB7, 0xBA5B254C)]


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
    for name, entries in (("slow-440", SLOW), ("slow-later-440", SLOW_LATER), ("slow-last-440", SLOW_LAST),
                          ("slow-newest-440", SLOW_NEWEST), ("slow-after-440", SLOW_AFTER),
                          ("slow-final-440", SLOW_FINAL)):
        slow = [(score, *map(float_of_bits, figures), b"slow") for score, *figures in entries]
        data = b"".join(raw_entry(*e, 440) for e in slow)
        write("table-slow", name, data + bytes(440 - len(data)))
    with open(os.path.join(here, "table.dict"), "w") as f:
        f.write(dictionary())
    write("name", "plain", b"ann")
    write("name", "tab-backslash", b"a\tb\\c\\\\\t")
    write("name", "full-21", bytes(range(200, 221)))


if __name__ == "__main__":
    main()
