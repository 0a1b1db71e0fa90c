#!/usr/bin/env python3
"""Random one-operator mutants of the count search, each built and tested.

Draws mutants of src/reconstruct.cpp and src/reconstruct/*.{h,cpp} with a
seed: a comparison's bound or direction changed (< <= > >= == !=), an integer
literal moved by one, && for || and back, std::min for std::max and back, and
+ for - (and back) beside an integer literal. Comments, strings, character
literals, preprocessor lines, template brackets, shifts and -> are left alone.

Each mutant is applied in a copy of the tree of its own (under --work, never
in the source tree), built incrementally in that copy's Release build
(warnings are not errors there: a mutant that compiles is a program), and
run against the default tests (ctest without the label large, stopping at
the first failure, each test under a time limit). A mutant that does not
compile is "not built" and not counted. A mutant that passes is then run
through the long checks: tests/search_answers on a fixed set of entries,
compared line by line with the unchanged search's answers, and, with
--large, the tests labelled large at --scale. The verdicts:

  killed             a default test failed (killed-timeout: by its time limit)
  survived-speed     the long checks saw every answer unchanged
  survived-answer    the long checks saw a different answer (or failed)

One line per mutant (file:line, the change, the verdict, and what the long
checks saw), then a summary line. The same seed and tree draw the same
mutants; --list prints every site and --dry-run the drawn mutants, each
with its line and the change marked in it.

  tools/mutate.py [--seed N] [--count N] [--jobs N] [--build-jobs N]
                  [--test-jobs N] [--test-timeout S] [--answers N]
                  [--answers-seed N] [--large] [--scale N] [--work DIR] [--only ID,...]
                  [--change FILE:LINE:OLD:NEW[:NTH]]... [--list] [--dry-run]
"""

import argparse
import os
import random
import re
import shutil
import signal
import subprocess
import sys
import threading
import time
from dataclasses import dataclass
from pathlib import Path

ROOT = Path(__file__).resolve().parent.parent
SEARCH_FILES = ["src/reconstruct.cpp"] + sorted(
    str(p.relative_to(ROOT)) for p in (ROOT / "src/reconstruct").iterdir() if p.suffix in (".h", ".cpp"))

# ---- Finding the sites ----

TOKEN = re.compile(r"""
    (?P<space>\s+)
  | (?P<comment>//[^\n]*|/\*.*?\*/)
  | (?P<string>"(?:\\.|[^"\\\n])*"|'(?:\\.|[^'\\\n])*')
  | (?P<number>(?:0[xX][0-9a-fA-F']+|\d[\d']*)(?:\.[\d']*)?(?:[eEpP][+-]?\d+)?[A-Za-z]*|\.\d[\d']*(?:[eE][+-]?\d+)?[A-Za-z]*)
  | (?P<ident>[A-Za-z_]\w*)
  | (?P<op><<=|>>=|->\*|->|<=|>=|==|!=|&&|\|\||<<|>>|::|\+\+|--|[-+*/%<>=!&|^~?:;,.(){}\[\]#])
""", re.VERBOSE | re.DOTALL)


@dataclass
class Token:
    kind: str
    text: str
    start: int
    line: int


def tokens_of(text):
    """Tokens of a C++ source, without preprocessor lines, comments or space."""
    out, pos, line = [], 0, 1
    at_line_start = True
    while pos < len(text):
        m = TOKEN.match(text, pos)
        if not m:
            raise ValueError(f"cannot read the source at line {line}: {text[pos:pos + 20]!r}")
        kind, piece = m.lastgroup, m.group()
        if kind == "op" and piece == "#" and at_line_start:
            # A preprocessor line, with its continuations.
            end = pos
            while True:
                nl = text.find("\n", end)
                if nl < 0:
                    end = len(text)
                    break
                if text[nl - 1] != "\\":
                    end = nl
                    break
                end = nl + 1
            line += text.count("\n", pos, end)
            pos = end
            continue
        if kind not in ("space", "comment"):
            out.append(Token(kind, piece, pos, line))
            at_line_start = False
        if "\n" in piece:
            at_line_start = True
        line += piece.count("\n")
        pos = m.end()
    return out


TEMPLATE_NAMES = {"optional", "vector", "array", "numeric_limits", "min", "max", "static_cast", "reinterpret_cast",
                  "const_cast", "function", "pair", "tuple", "unique_ptr", "initializer_list", "template"}
TYPE_WORDS = {"const", "unsigned", "signed", "long", "short", "int", "char", "bool", "float", "double", "void",
              "class", "typename", "struct", "auto"}


def template_brackets(toks):
    """Indices of the < and > tokens that bracket template arguments."""
    skip = set()
    for i, t in enumerate(toks):
        if t.text != "<" or i == 0:
            continue
        before = toks[i - 1]
        if before.kind != "ident" and before.text != "template":
            continue
        # Scan to the matching >: only names, ::, commas, * & and numbers
        # (array sizes, 1 << 23 inside would show as << and end the scan).
        depth, j, ok = 1, i + 1, False
        while j < len(toks):
            x = toks[j]
            if x.text == "<":
                depth += 1
            elif x.text == ">":
                depth -= 1
                if depth == 0:
                    ok = True
                    break
            elif x.text == ">>" and depth == 2:
                depth = 0
                ok = True
                break
            elif not (x.kind in ("ident", "number") or x.text in ("::", ",", "*", "&")):
                break
            j += 1
        if not ok:
            continue
        after = toks[j + 1] if j + 1 < len(toks) else None
        inner = [x for x in toks[i + 1:j] if x.kind == "ident"]
        types_inside = any(x.text in TYPE_WORDS or x.text.endswith("_t") or x.text == "std" for x in inner)
        if types_inside or before.text in TEMPLATE_NAMES or (after is not None and after.text in ("(", "{", "::")):
            skip.add(i)
            skip.add(j)
            for k in range(i + 1, j):
                if toks[k].text in ("<", ">"):
                    skip.add(k)
    return skip


RELATIONAL = {
    "<": ["<=", ">", ">="],
    "<=": ["<", ">=", ">"],
    ">": [">=", "<", "<="],
    ">=": [">", "<=", "<"],
    "==": ["!="],
    "!=": ["=="],
}


def integer_literal(text):
    return re.fullmatch(r"(0[xX][0-9a-fA-F]+|\d+)([uUlL]*)", text.replace("'", "")) is not None


def moved_literal(text, by):
    m = re.fullmatch(r"(0[xX][0-9a-fA-F]+|\d+)([uUlL]*)", text.replace("'", ""))
    digits, suffix = m.group(1), m.group(2)
    value = int(digits, 16) if digits[:2].lower() == "0x" else int(digits)
    value += by
    if value < 0:
        return None
    return (hex(value) if digits[:2].lower() == "0x" else str(value)) + suffix


@dataclass
class Site:
    file: str
    line: int
    start: int
    old: str
    new: str

    def describe(self):
        return f"{self.old} -> {self.new}"


def sites_of(path, text):
    toks = tokens_of(text)
    templated = template_brackets(toks)
    out = []
    for i, t in enumerate(toks):
        prev = toks[i - 1] if i > 0 else None
        nxt = toks[i + 1] if i + 1 < len(toks) else None
        if t.kind == "op" and t.text in RELATIONAL and i not in templated:
            # operator< and friends, and a declaration's T&& are not comparisons.
            if prev is not None and prev.text == "operator":
                continue
            for new in RELATIONAL[t.text]:
                out.append(Site(path, t.line, t.start, t.text, new))
        elif t.kind == "op" and t.text in ("&&", "||"):
            # && after a type or before ) is a reference declarator.
            if t.text == "&&" and (nxt is None or nxt.text in (")", ",", ">") or (prev is not None and prev.text in TYPE_WORDS)):
                continue
            out.append(Site(path, t.line, t.start, t.text, "||" if t.text == "&&" else "&&"))
        elif t.kind == "ident" and t.text in ("min", "max") and prev is not None and prev.text == "::" \
                and i >= 2 and toks[i - 2].text == "std":
            out.append(Site(path, t.line, t.start, t.text, "max" if t.text == "min" else "min"))
        elif t.kind == "number" and integer_literal(t.text):
            # Not the size of an array declaration or a bit shift's count of a
            # mask: those are as much a literal as any, so they stay in.
            for by in (1, -1):
                new = moved_literal(t.text, by)
                if new is not None:
                    out.append(Site(path, t.line, t.start, t.text, new))
        elif t.kind == "op" and t.text in ("+", "-"):
            # Binary + or - beside an integer literal: an integer expression.
            binary = prev is not None and (prev.kind in ("ident", "number") or prev.text in (")", "]"))
            beside = (nxt is not None and nxt.kind == "number" and integer_literal(nxt.text)) or \
                     (prev is not None and prev.kind == "number" and integer_literal(prev.text))
            if binary and beside:
                out.append(Site(path, t.line, t.start, t.text, "-" if t.text == "+" else "+"))
    return out


def all_sites():
    out = []
    for f in SEARCH_FILES:
        out += sites_of(f, (ROOT / f).read_text())
    return out


def apply_site(text, site):
    assert text[site.start:site.start + len(site.old)] == site.old
    return text[:site.start] + site.new + text[site.start + len(site.old):]


# ---- Running ----

class Stopped(Exception):
    pass


class Runner:
    """Runs commands in their own process groups, so that a stop ends them all."""

    def __init__(self):
        self.lock = threading.Lock()
        self.running = set()
        self.stopping = False

    def run(self, cmd, cwd, timeout, env=None, out=None):
        with self.lock:
            if self.stopping:
                raise Stopped()
            p = subprocess.Popen(cmd, cwd=cwd, env=env, stdout=out or subprocess.PIPE, stderr=subprocess.STDOUT,
                                 start_new_session=True, text=True)
            self.running.add(p)
        try:
            text, _ = p.communicate(timeout=timeout)
            timed_out = False
        except subprocess.TimeoutExpired:
            self.kill(p)
            text, _ = p.communicate()
            timed_out = True
        finally:
            with self.lock:
                self.running.discard(p)
        if self.stopping:
            raise Stopped()
        return p.returncode, text or "", timed_out

    @staticmethod
    def kill(p):
        try:
            os.killpg(p.pid, signal.SIGKILL)
        except ProcessLookupError:
            pass

    def stop(self):
        with self.lock:
            self.stopping = True
            for p in list(self.running):
                self.kill(p)


def copy_tree(dest):
    """The tracked and untracked (not ignored) files of the source tree, as they are now."""
    listed = subprocess.run(["git", "ls-files", "-co", "--exclude-standard", "-z"], cwd=ROOT, check=True,
                            capture_output=True).stdout.split(b"\0")
    for name in listed:
        if not name:
            continue
        rel = name.decode()
        src = ROOT / rel
        if not src.is_file():
            continue
        target = dest / rel
        target.parent.mkdir(parents=True, exist_ok=True)
        shutil.copy2(src, target)


class Worker:
    def __init__(self, index, work, args, runner):
        self.tree = work / f"tree{index}"
        self.build = work / f"build{index}"
        self.args = args
        self.runner = runner

    def prepare(self):
        # A fresh build as well: the copies keep the sources' times, which an
        # earlier run's objects (of a mutant, maybe) would look newer than.
        for d in (self.tree, self.build):
            if d.exists():
                shutil.rmtree(d)
        copy_tree(self.tree)
        rc, text, _ = self.runner.run(
            ["cmake", "-S", str(self.tree), "-B", str(self.build), "-DCMAKE_BUILD_TYPE=Release",
             "-DSCORE_CONVERT_WERROR=OFF", "-DSCORE_CONVERT_BENCH=OFF"], ROOT, 600)
        if rc != 0:
            raise RuntimeError(f"configure failed in {self.build}:\n{text}")
        if not self.compile():
            raise RuntimeError(f"the unchanged tree does not build in {self.build}")

    def compile(self):
        rc, _, timed_out = self.runner.run(["cmake", "--build", str(self.build), "-j", str(self.args.build_jobs)],
                                           ROOT, 1800)
        return rc == 0 and not timed_out

    def default_tests(self):
        """'pass', 'fail' or 'timeout', and the failing test's name."""
        cmd = ["ctest", "--test-dir", str(self.build), "-LE", "large", "--stop-on-failure", "-j",
               str(self.args.test_jobs), "--timeout", str(self.args.test_timeout), "--no-tests=error"]
        rc, text, timed_out = self.runner.run(cmd, self.tree, self.args.test_timeout * 4)
        if timed_out:
            return "timeout", "(all tests)"
        if rc == 0:
            return "pass", ""
        failed = re.findall(r"\d+ - (\S+) \((\w+)\)", text)
        if any(kind == "Timeout" for _, kind in failed):
            return "timeout", next(name for name, kind in failed if kind == "Timeout")
        return "fail", failed[0][0] if failed else "?"

    def answers(self, out_path):
        with open(out_path, "w") as out:
            rc, _, timed_out = self.runner.run(
                [str(self.build / "tests/search_answers"), "--seed", str(self.args.answers_seed), "--count",
                 str(self.args.answers)], self.tree, self.args.answers_timeout, out=out)
        return rc, timed_out

    def large_tests(self):
        env = dict(os.environ, SCORE_CONVERT_DIFF_SCALE=str(self.args.scale))
        cmd = ["ctest", "--test-dir", str(self.build), "-L", "large", "-j", str(self.args.test_jobs), "--timeout",
               str(self.args.large_timeout)]
        rc, text, timed_out = self.runner.run(cmd, self.tree, self.args.large_timeout * 4, env=env)
        failed = re.findall(r"\d+ - (\S+) \((\w+)\)", text)
        return rc == 0 and not timed_out, [f"{n} ({k})" for n, k in failed]


def read_answers(path):
    """index -> (answer, work) of an answers file; a torn last line is left out."""
    out = {}
    with open(path) as f:
        for line in f:
            if not line.endswith("\n"):
                break
            parts = line.split()
            if len(parts) == 11:
                out[int(parts[0])] = (" ".join(parts[1:9]), parts[9], parts[10])
    return out


def compare_answers(base, got):
    """What the mutant's answers show against the unchanged search's."""
    differ = [i for i in sorted(got) if got[i][1] != base[i][1]]
    work = sum(1 for i in got if got[i][2] != base[i][2])
    return differ, work


def check_mutant(worker, site, base_answers, index):
    path = worker.tree / site.file
    original = path.read_text()
    path.write_text(apply_site(original, site))
    try:
        if not worker.compile():
            return "not-built", ""
        outcome, which = worker.default_tests()
        if outcome == "timeout":
            return "killed-timeout", which
        if outcome == "fail":
            return "killed", which
        notes = []
        changed = False
        if worker.args.answers > 0:
            answers_path = worker.build / f"answers-{index}.txt"
            rc, timed_out = worker.answers(answers_path)
            got = read_answers(answers_path)
            differ, work = compare_answers(base_answers, got)
            complete = len(got) == len(base_answers)
            if differ:
                changed = True
                i = differ[0]
                notes.append(f"{len(differ)} of {len(got)} answers differ, e.g. {got[i][0]}: "
                             f"{base_answers[i][1]} -> {got[i][1]}")
            elif not complete and not timed_out:
                # A crash on an entry is as wrong as a different answer.
                changed = True
                notes.append(f"answers: stopped with status {rc} at entry {len(got)}, all before it equal")
            elif not complete:
                notes.append(f"answers: {len(got)} of {len(base_answers)} before the time limit, all equal")
            else:
                notes.append(f"answers equal, work changed on {work} of {len(got)}")
            answers_path.unlink(missing_ok=True)
        if worker.args.large:
            ok, failed = worker.large_tests()
            if not ok:
                changed = True
                notes.append("large fails: " + ", ".join(failed[:4]) + (" ..." if len(failed) > 4 else ""))
            else:
                notes.append(f"large passes at scale {worker.args.scale}")
        return ("survived-answer" if changed else "survived-speed"), "; ".join(notes)
    finally:
        path.write_text(original)


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("--seed", type=int, default=1, help="draws the mutants (and seeds the answers' entries)")
    ap.add_argument("--count", type=int, default=100, help="mutants to draw")
    ap.add_argument("--jobs", type=int, default=3, help="mutants at once, each in its own copy (at most 4)")
    ap.add_argument("--build-jobs", type=int, default=3, help="make -j for each build")
    ap.add_argument("--test-jobs", type=int, default=3, help="ctest -j for each test run")
    ap.add_argument("--test-timeout", type=int, default=60, help="seconds a default test may take")
    ap.add_argument("--answers", type=int, default=400000, help="entries of the answers check (0: none)")
    ap.add_argument("--answers-seed", type=int, help="seeds the answers' entries (default: --seed)")
    ap.add_argument("--answers-timeout", type=int, default=300, help="seconds the answers check may take")
    ap.add_argument("--large", action="store_true", help="run the tests labelled large on survivors too")
    ap.add_argument("--scale", type=int, default=1, help="SCORE_CONVERT_DIFF_SCALE of the large tests")
    ap.add_argument("--large-timeout", type=int, default=600, help="seconds a large test may take")
    ap.add_argument("--work", type=Path, default=Path("/tmp/score-convert-mutants"), help="copies and builds")
    ap.add_argument("--only", help="comma-separated mutant numbers of the draw to run (as printed)")
    ap.add_argument("--change", action="append", metavar="FILE:LINE:OLD:NEW[:NTH]",
                    help="run this change (the NTH such site on the line) instead of a draw; may repeat")
    ap.add_argument("--list", action="store_true", help="print every site and change, then stop")
    ap.add_argument("--dry-run", action="store_true", help="print the drawn mutants, then stop")
    args = ap.parse_args()
    if args.answers_seed is None:
        args.answers_seed = args.seed
    if not 1 <= args.jobs <= 4:
        ap.error("--jobs takes 1 to 4 (the machine is shared)")

    sites = all_sites()
    if args.list:
        for s in sites:
            print(f"{s.file}:{s.line}: {s.describe()}")
        print(f"{len(sites)} changes")
        return 0
    drawn = random.Random(args.seed).sample(range(len(sites)), min(args.count, len(sites)))
    mutants = [(n + 1, sites[k]) for n, k in enumerate(drawn)]
    if args.change:
        mutants = []
        for n, given in enumerate(args.change, 1):
            parts = given.split(":")
            if len(parts) not in (4, 5):
                ap.error(f"--change takes FILE:LINE:OLD:NEW[:NTH], not {given}")
            nth = int(parts[4]) if len(parts) == 5 else 1
            found = [x for x in sites if x.file == parts[0] and x.line == int(parts[1]) and x.old == parts[2]
                     and x.new == parts[3]]
            if len(found) < nth:
                ap.error(f"no site {given} (see --list)")
            mutants.append((n, found[nth - 1]))
    if args.only:
        wanted = {int(x) for x in args.only.split(",")}
        mutants = [m for m in mutants if m[0] in wanted]
    if args.dry_run:
        for n, s in mutants:
            text = (ROOT / s.file).read_text()
            start, end = text.rfind("\n", 0, s.start) + 1, text.find("\n", s.start)
            marked = text[start:s.start].lstrip() + f"[[{s.old} -> {s.new}]]" + text[s.start + len(s.old):end]
            print(f"#{n} {s.file}:{s.line}: {s.describe()}: {marked}")
        return 0

    args.work = args.work.resolve()
    if ROOT == args.work or ROOT in args.work.parents:
        ap.error("--work must lie outside the source tree")
    args.work.mkdir(parents=True, exist_ok=True)
    runner = Runner()
    workers = [Worker(i, args.work, args, runner) for i in range(min(args.jobs, len(mutants)) or 1)]

    def on_signal(signum, _frame):
        runner.stop()
        raise KeyboardInterrupt

    signal.signal(signal.SIGINT, on_signal)
    signal.signal(signal.SIGTERM, on_signal)

    results, queue, lock = {}, list(mutants), threading.Lock()
    started = time.time()
    threads = []
    print(f"seed {args.seed}: {len(mutants)} of {len(sites)} changes; copies and builds in {args.work}", flush=True)
    try:
        errors = []

        def prepare(w):
            try:
                w.prepare()
            except Exception as e:  # reported below, and the run stops
                errors.append(e)

        threads = [threading.Thread(target=prepare, args=(w,)) for w in workers]
        for t in threads:
            t.start()
        for t in threads:
            t.join()
        if errors:
            raise errors[0]
        outcome, which = workers[0].default_tests()
        if outcome != "pass":
            print(f"the unchanged tree fails its default tests ({which}): nothing to measure", file=sys.stderr)
            return 2
        base_answers = {}
        if args.answers > 0:
            base_path = args.work / "answers-unchanged.txt"
            rc, timed_out = workers[0].answers(base_path)
            if rc != 0 or timed_out:
                print("the unchanged search's answers check did not finish", file=sys.stderr)
                return 2
            base_answers = read_answers(base_path)
        print(f"unchanged tree built and passing ({time.time() - started:.0f} s)", flush=True)

        def work_on(w):
            while True:
                with lock:
                    if not queue or runner.stopping:
                        return
                    n, site = queue.pop(0)
                verdict, note = check_mutant(w, site, base_answers, n)
                with lock:
                    results[n] = (site, verdict, note)
                    print(f"#{n} {site.file}:{site.line}: {site.describe()}: {verdict}" + (f" ({note})" if note else ""),
                          flush=True)

        def guarded(w):
            try:
                work_on(w)
            except Stopped:
                pass

        threads = [threading.Thread(target=guarded, args=(w,)) for w in workers]
        for t in threads:
            t.start()
        for t in threads:
            while t.is_alive():
                t.join(0.5)
    except KeyboardInterrupt:
        runner.stop()
        for t in threads:
            t.join()
        print("stopped: the copies are restored; the summary counts the mutants finished", file=sys.stderr)
    counts = {}
    for _, verdict, _ in results.values():
        counts[verdict] = counts.get(verdict, 0) + 1
    killed = counts.get("killed", 0) + counts.get("killed-timeout", 0)
    print(f"summary: seed {args.seed}, drawn {len(results)}, not built {counts.get('not-built', 0)}, "
          f"killed {killed} (by timeout {counts.get('killed-timeout', 0)}), "
          f"surviving (speed only) {counts.get('survived-speed', 0)}, "
          f"surviving with a different answer {counts.get('survived-answer', 0)}; "
          f"{time.time() - started:.0f} s", flush=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
