#!/usr/bin/env python3
# How many faults in the page's own JavaScript the browser tests catch: a seeded
# sample of single changes (an operator flipped, a condition inverted, a number moved
# by one, a text garbled, a boolean flipped, one statement dropped), spread evenly
# over the page's five files, each built into the site and run against the web group.
# A change whose built site is byte for byte the unchanged one cannot be caught and is
# reported as such; one that does not build is left out of the score.
import argparse
import concurrent.futures
import glob
import hashlib
import os
import random
import re
import shutil
import signal
import subprocess
import sys
import time

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
WORK = os.path.join(ROOT, "build", "page-mutants")
# The five files, the page's parts counted as one (they are bundled into page.js).
FILES = [("page", sorted(glob.glob(os.path.join(ROOT, "web/site/page/*.js")))),
         ("sw.js", [os.path.join(ROOT, "web/site/sw.js")])] + \
    [(os.path.basename(p), [p]) for p in
     [os.path.join(ROOT, "app", n) for n in ("music_web.js", "context_web.js", "tick_web.js")]]
# What the tests see of a build: a change that leaves these alone changes nothing.
OUTPUTS = ["build/web-ci/page.js", "build/web-ci/sw.js", "build/web-ci/marrowby.js.gz",
           "build/web-ci.html", "build/web-cmake/test/marrowby.js"]

TOKEN = re.compile(r"""(?P<comment>//[^\n]*|/\*.*?\*/)|(?P<str>"(?:\\.|[^"\\\n])*"|'(?:\\.|[^'\\\n])*'
    |`(?:\\.|[^`\\])*`)|(?P<num>0[xX][0-9a-fA-F]+|(?:\d+\.?\d*|\.\d+)(?:[eE][-+]?\d+)?)
    |(?P<name>[A-Za-z_$][\w$]*)|(?P<punct>===|!==|\.\.\.|=>|==|!=|<=|>=|&&|\|\||\?\?|\+\+|--
    |[-+*/%]=|\?\.|\S)""", re.S | re.X)
FLIP = {"===": "!==", "!==": "===", "&&": "||", "||": "&&", "<": "<=", "<=": "<", ">": ">=",
        ">=": ">", "+": "-", "-": "+", "*": "/", "+=": "-=", "-=": "+=", "!": "", "??": "||"}
# A line that is one whole statement, and not a declaration (whose loss only a linter
# needs to see) nor a module's import or export.
STATEMENT_AFTER = (";", "{", "}")
NOT_DROPPED = re.compile(r"^(const|let|var|import|export|function)\b|^\S+:|^[.)\]}?:+-]")


def tokens(text):
    return [(m.lastgroup, m.start(), m.end(), m.group()) for m in TOKEN.finditer(text)
            if m.lastgroup != "comment"]


def balanced(code):
    depth = 0
    for kind, _, _, t in tokens(code):
        if kind == "punct" and t in "([{":
            depth += 1
        elif kind == "punct" and t in ")]}":
            depth -= 1
            if depth < 0:
                return False
    return depth == 0


def sites(path):
    """Every change the sampler may make in the file: (kind, start, end, replacement)."""
    text = open(path, encoding="utf-8").read()
    toks, out = tokens(text), []
    # Names emscripten's compiler reads (a library function's dependencies, its
    # signature) and the module names of imports: a change there only breaks the build.
    fixed = [m.span() for m in re.finditer(r"__(?:deps|sig): *(?:\[[^\]]*\]|\S+)|\bfrom \S+", text)]
    for i, (kind, start, end, t) in enumerate(toks):
        if kind == "punct" and t in FLIP:
            out.append(("operator", start, end, FLIP[t]))
        elif kind == "name" and t in ("true", "false"):
            out.append(("boolean", start, end, "false" if t == "true" else "true"))
        elif kind == "num":
            value = int(t, 0) if re.fullmatch(r"0[xX].*|\d+", t) else float(t)
            out.append(("number", start, end, str({0: 1, 1: 0}.get(value, value + 1))))
        elif kind == "str" and t[0] != "`" and t[1:-1] != "use strict" and "@" not in t \
                and not any(a <= start < b for a, b in fixed):
            body = t[1:-1]
            garbled = body[::-1] if body[::-1] != body else body + "x"
            out.append(("text", start, end, t[0] + garbled + t[0]))
        elif kind == "name" and t == "if" and toks[i + 1][3] == "(":
            depth = 0
            for j in range(i + 1, len(toks)):
                depth += {"(": 1, ")": -1}.get(toks[j][3], 0) if toks[j][0] == "punct" else 0
                if depth == 0:
                    break
            inner = text[toks[i + 1][2]:toks[j][1]]
            out.append(("condition", toks[i + 1][2], toks[j][1], "!(" + inner + ")"))
    previous = "{"
    offset = 0
    for line in text.split("\n"):
        code = re.sub(r"//.*", "", line).strip()
        if code.endswith(";") and previous.endswith(STATEMENT_AFTER) and \
                not NOT_DROPPED.match(code) and balanced(code) and code != "\"use strict\";":
            out.append(("statement", offset, offset + len(line), ""))
        if code and not code.startswith(("*", "/*")):
            previous = code
        offset += len(line) + 1
    return text, out


def sample(seed, count):
    """`count` changes, the five files in turn, a kind of change chosen evenly among
    those the file offers, then a place of that kind: (file, kind, start, end, new)."""
    rng, chosen, taken = random.Random(seed), [], set()
    pools = []
    for _, paths in FILES:
        pool = {}
        for p in paths:
            for kind, start, end, new in sites(p)[1]:
                pool.setdefault(kind, []).append((p, kind, start, end, new))
        pools.append(pool)
    while len(chosen) < count:
        pool = pools[len(chosen) % len(FILES)]
        kind = rng.choice(sorted(pool))
        site = rng.choice(pool[kind])
        if site[:4] not in taken:
            taken.add(site[:4])
            chosen.append(site)
    return chosen


def describe(site):
    path, kind, start, end, new = site
    text = open(path, encoding="utf-8").read()
    line_start = text.rfind("\n", 0, start) + 1
    line_end = text.find("\n", end)
    before = text[line_start:line_end]
    after = text[line_start:start] + new + text[end:line_end]
    return "%s:%d" % (os.path.relpath(path, ROOT), text.count("\n", 0, start) + 1), kind, \
        before.strip(), after.strip()


def copy_tree(dest):
    """The repository's files (tracked, and new ones not ignored) in a folder of its own,
    where a change, its build and its browsers stay apart from the others'."""
    names = subprocess.run(["git", "ls-files", "-z", "-co", "--exclude-standard"], cwd=ROOT,
                           check=True, capture_output=True).stdout.decode().split("\0")
    for name in filter(None, names):
        if os.path.isfile(os.path.join(ROOT, name)) and not name.startswith("build/"):
            os.makedirs(os.path.dirname(os.path.join(dest, name)), exist_ok=True)
            shutil.copy2(os.path.join(ROOT, name), os.path.join(dest, name))


def run(cmd, cwd, timeout=None, env=None):
    """(exit status or None on timeout, output); the command's process group is ended
    on a timeout, browsers and all."""
    p = subprocess.Popen(cmd, cwd=cwd, stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                         start_new_session=True, env=dict(os.environ, **(env or {})))
    try:
        out = p.communicate(timeout=timeout)[0]
        return p.returncode, out.decode(errors="replace")
    except subprocess.TimeoutExpired:
        os.killpg(p.pid, signal.SIGKILL)
        return None, p.communicate()[0].decode(errors="replace")


def outputs(tree):
    h = hashlib.sha256()
    for name in OUTPUTS:
        with open(os.path.join(tree, name), "rb") as f:
            h.update(f.read())
    return h.hexdigest()


def build(tree):
    status, out = run(["bash", "scripts/build-web", "build/web-ci"], tree)
    return outputs(tree) if status == 0 else None


def test(tree, args, timeout=None):
    """(passed, seconds, the first test that failed and how): the web group's tests on
    the site just built, as tests/web/run-in-ci runs them once it has built it."""
    t = time.monotonic()
    env = {"MARROWBY_WEB_SITE": "build/web-ci", "MARROWBY_WEB_TEST": "build/web-cmake/test"}
    xvfb = [] if os.environ.get("DISPLAY") else ["bash", "scripts/with-xvfb"]
    status, out = run(xvfb + ["/usr/bin/python3", "tests/web/test_browser.py", "--failfast"]
                      + args, tree, timeout, env)
    seconds = time.monotonic() - t
    if status is None:
        return False, seconds, "timed out after %d s" % seconds
    failed = re.search(r"^(FAIL|ERROR): (\S+) \((?:__main__\.)?([^)]+)\)", out, re.M)
    reason = re.findall(r"^\w*(?:Error|Exception)\b.*$", out, re.M)
    how = "%s %s" % (failed[3], (reason or [""])[-1][:160]) if failed else out[-300:]
    return status == 0, seconds, None if status == 0 else how


def mutant(tree, site, clean, args, timeout):
    path = os.path.join(tree, os.path.relpath(site[0], ROOT))
    with open(path, encoding="utf-8") as f:
        original = f.read()
    _, _, start, end, new = site
    try:
        with open(path, "w", encoding="utf-8") as f:
            f.write(original[:start] + new + original[end:])
        built = build(tree)
        if built is None:
            return "does not build", ""
        if built == clean:
            return "no change to the built site", ""
        passed, seconds, how = test(tree, args, timeout)
        return ("survived", "%.0f s" % seconds) if passed else ("caught", how)
    finally:
        with open(path, "w", encoding="utf-8") as f:
            f.write(original)


def main():
    ap = argparse.ArgumentParser(description=__doc__)
    ap.add_argument("--seed", type=int, default=1)
    ap.add_argument("--count", type=int, default=30)
    ap.add_argument("--jobs", type=int, default=1, help="changes tried side by side")
    ap.add_argument("--list", action="store_true", help="print the sample and stop")
    ap.add_argument("--only", help="try only these of the sample: numbers, comma-separated")
    ap.add_argument("--chromium", action="store_true", help="run the web group's Chromium "
                    "tests only (its classes that other engines' subclass)")
    ap.add_argument("tests", nargs="*", help="the web group's tests to run (unittest "
                    "arguments, as tests/web/run-in-ci takes them); all by default")
    a = ap.parse_args()
    chosen = sample(a.seed, a.count)
    numbers = [int(n) for n in a.only.split(",")] if a.only else range(1, a.count + 1)
    chosen = [chosen[n - 1] for n in numbers]
    rows = [describe(s) for s in chosen]
    if a.chromium:  # "Name.test" matches Name's tests, not NameInFirefox's
        with open(os.path.join(ROOT, "tests", "web", "test_browser.py")) as f:
            a.tests += sum((["-k", c + ".test"] for c in
                            re.findall(r"^class (\w+)\(", f.read(), re.M)), [])
    if a.list:
        for n, (where, kind, before, after) in zip(numbers, rows):
            print("%2d %s %s\n     %s\n  -> %s" % (n, where, kind, before, after))
        return 0
    trees = [os.path.join(WORK, "tree-%d" % j) for j in range(a.jobs)]
    for tree in trees:
        shutil.rmtree(tree, ignore_errors=True)
        copy_tree(tree)
    clean = [build(tree) for tree in trees]
    passed, seconds, how = test(trees[0], a.tests)
    if not passed or None in clean or len(set(clean)) > 1:
        print("the unchanged page does not build or pass its tests: %s" % how, file=sys.stderr)
        return 1
    # A change that hangs the tests is caught: the group never passes.
    timeout = max(600, 3 * seconds)
    free = list(range(a.jobs))
    results = [None] * len(chosen)

    def one(i):
        j = free.pop()
        try:
            results[i] = mutant(trees[j], chosen[i], clean[j], a.tests, timeout)
        finally:
            free.append(j)
        print("%2d %-32s %s" % (numbers[i], rows[i][0], results[i][0]), file=sys.stderr,
              flush=True)

    with concurrent.futures.ThreadPoolExecutor(a.jobs) as pool:
        list(pool.map(one, range(len(chosen))))
    caught = sum(r[0] == "caught" for r in results)
    survived = sum(r[0] == "survived" for r in results)
    lines = ["seed %d, %d changes, the unchanged group in %.0f s: %d caught, %d survived (%.2f),"
             " %d with no change to the built site, %d that do not build"
             % (a.seed, len(chosen), seconds, caught, survived,
                caught / max(1, caught + survived),
                sum(r[0].startswith("no change") for r in results),
                sum(r[0] == "does not build" for r in results)), "",
             "| # | where | change | before | after | result |", "|---|---|---|---|---|---|"]
    for i, (where, kind, before, after), (result, how) in zip(numbers, rows, results):
        cell = lambda s: "`%s`" % s.replace("|", "\\|").replace("`", "'")  # noqa: E731
        lines.append("| %d | %s | %s | %s | %s | %s%s |" % (
            i, where, kind, cell(before), cell(after), result,
            ": " + how.replace("\n", " ") if how else ""))
    report = os.path.join(WORK, "seed-%d.md" % a.seed)
    with open(report, "w") as f:
        f.write("\n".join(lines) + "\n")
    print("\n".join(lines))
    print("\n(also in %s)" % os.path.relpath(report, ROOT), file=sys.stderr)
    return 0


if __name__ == "__main__":
    sys.exit(main())
