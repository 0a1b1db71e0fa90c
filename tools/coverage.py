#!/usr/bin/env python3
"""Lines of the count search that the default tests never enter.

Builds the tests unoptimised with gcov's counters (the coverage preset, into
build-coverage/), runs the default set there (ctest --preset coverage, which
leaves out two fault tests that the counters' own writes at exit disturb), reads
every counter file with gcov and prints each line of src/reconstruct.cpp and
src/reconstruct/ that holds code and ran in no test, as FILE:LINE: source.
A line inlined into several programs counts as entered where any of them
entered it. The last line counts them.

  tools/coverage.py [--no-run] [--blocks]

--no-run reads the counters of the last run as they are; --blocks lists as
well the lines that ran but hold a branch or part that never did (a return
behind a condition written on one line, say), marked "(part)".
"""

import argparse
import gzip
import json
import subprocess
import sys
from pathlib import Path

ROOT = Path(__file__).resolve().parent.parent
BUILD = ROOT / "build-coverage"


def search_file(path):
    p = Path(path)
    if not p.is_absolute():
        return None
    try:
        rel = p.resolve().relative_to(ROOT)
    except ValueError:
        return None
    s = str(rel)
    return s if s == "src/reconstruct.cpp" or s.startswith("src/reconstruct/") else None


def run_tests():
    for f in BUILD.rglob("*.gcda"):
        f.unlink()
    subprocess.run(["cmake", "--preset", "coverage"], cwd=ROOT, check=True, stdout=subprocess.DEVNULL)
    subprocess.run(["cmake", "--build", "--preset", "coverage"], cwd=ROOT, check=True, stdout=subprocess.DEVNULL)
    # A failing test still leaves its counters; say so and read them all.
    if subprocess.run(["ctest", "--preset", "coverage"], cwd=ROOT, stdout=subprocess.DEVNULL).returncode != 0:
        print("some default tests failed under coverage (ctest --preset coverage shows which)", file=sys.stderr)


def counts():
    """{file: {line: (count, some part never ran)}} over every counter file."""
    merged = {}
    for gcda in sorted(BUILD.rglob("*.gcda")):
        out = subprocess.run(["gcov", "--json-format", "--stdout", "-o", str(gcda.parent), str(gcda)],
                             cwd=gcda.parent, check=True, capture_output=True).stdout
        for chunk in out.splitlines():
            if not chunk.strip():
                continue
            try:
                data = json.loads(chunk)
            except json.JSONDecodeError:
                data = json.loads(gzip.decompress(chunk))
            for f in data.get("files", []):
                name = search_file(f["file"])
                if name is None:
                    continue
                lines = merged.setdefault(name, {})
                for ln in f["lines"]:
                    n = ln["line_number"]
                    count, partial = lines.get(n, (0, True))
                    lines[n] = (count + ln["count"], partial and ln.get("unexecuted_block", False))
    return merged


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("--no-run", action="store_true", help="read the counters of the last run")
    ap.add_argument("--blocks", action="store_true", help="also lines that ran with a part that never did")
    args = ap.parse_args()
    if not args.no_run:
        run_tests()
    merged = counts()
    if not merged:
        print("no counters for the search: run without --no-run first", file=sys.stderr)
        return 1
    unreached = 0
    for name in sorted(merged):
        source = (ROOT / name).read_text().splitlines()
        for n in sorted(merged[name]):
            count, partial = merged[name][n]
            if count == 0 or (args.blocks and partial):
                unreached += 1
                mark = "" if count == 0 else " (part)"
                print(f"{name}:{n}:{mark} {source[n - 1].strip()}")
    print(f"{unreached} lines of the search unreached in {len(merged)} files")
    return 0


if __name__ == "__main__":
    sys.exit(main())
