"""Runs the real marrowby binary as a process under the X server named by DISPLAY,
in a fresh temporary working directory holding the data files (or replacements).

The test script starts Xvfb; every case gets its own directory, so cases can
remove, replace or break files without touching data/.
"""
import io
import os
import pickle
import random
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import time
import unittest

# The tests' one import path is this folder (tests/lib); the Python model, the
# browser driver and the program's constants (tools/constants: numbers read from the
# C++ headers), which live beside what they serve, join it here.
_HERE = os.path.dirname(os.path.abspath(__file__))
for _path in (os.path.join(_HERE, "..", "model"),
              os.path.join(_HERE, "..", "..", "tools", "browser"),
              os.path.join(_HERE, "..", "..", "tools", "constants")):
    if _path not in sys.path:
        sys.path.append(_path)
from constants import cpp_constant  # noqa: E402

BIN = os.environ.get("MARROWBY_BIN", "")
DATA = os.environ.get("MARROWBY_DATA", "")
BUILD = os.environ.get("MARROWBY_BUILD", "")
# The data files, named once in data/files.txt; the images in the order the program
# loads them into its textures 1, 2, ...
with open(os.path.join(_HERE, "..", "..", "data", "files.txt"), encoding="ascii") as _f:
    DATA_FILES = _f.read().split()
IMAGE_FILES = [f for f in DATA_FILES if f.endswith(".tga")]
TITLE = cpp_constant("kWindowTitle")
# The title as xdotool's --name matches it: a whole-name regular expression.
TITLE_PATTERN = "^%s$" % re.sub(r"([.\[\]()*+?{}|^$\\])", r"\\\1", TITLE)
# The names the program looks up in its shader program, in its order.
SHADER_INPUTS = ["vertex", "vnormal", "texcoords", "modelview", "normalview", "projection",
                 "texture"]
# Mesa offers the OpenGL version this names, through Wine's GL too; below 2.0 the demo
# says so in one line, TOO_OLD % the version (a regular expression).
GL_VERSION = "MESA_GL_VERSION_OVERRIDE"
TOO_OLD = ("^marrowby: this system offers OpenGL %s[^\n]* \\(renderer: [^\n]+\\) and the "
           "demo needs OpenGL 2\\.0: install the graphics card's driver, or enable 3D "
           "acceleration in a virtual machine\n$")
# A program that runs BIN, such as "wine" for the Windows build; its stderr's CR LF
# line ends (text mode, the platform's convention) are then read as LF.
WRAPPER = os.environ.get("MARROWBY_WRAPPER", "").split()
# MARROWBY_EMULATED=1: the wrapper is an emulator (qemu-user) of a Linux program for
# another processor, which meets pipes and signals as here; host tracers see qemu.
EMULATED = os.environ.get("MARROWBY_EMULATED") == "1"
# Every wait for the program stretches by MARROWBY_SLOWDOWN, as slow as it runs there.
SLOWDOWN = float(os.environ.get("MARROWBY_SLOWDOWN", "1"))


def linux_only(what):
    """Skips the calling case when BIN runs through MARROWBY_WRAPPER: `what` (a Linux
    tool or kind of file) does not reach a program for another platform."""
    if WRAPPER and not EMULATED:
        raise unittest.SkipTest(f"needs {what}, which only the Linux program meets")


def native_only(what):
    """Skips the calling case when any MARROWBY_WRAPPER runs BIN: `what` traces it."""
    if WRAPPER:
        raise unittest.SkipTest(f"needs {what}, which would trace the wrapper")


def _as_from_a_terminal():
    # A process started in the background by a script or CI runner inherits SIGINT
    # ignored; from a terminal both signals arrive with their default action.
    signal.signal(signal.SIGINT, signal.SIG_DFL)
    signal.signal(signal.SIGTERM, signal.SIG_DFL)


def make_workdir(omit=(), replace=None):
    """A temporary directory with the data files; `omit` names files left out,
    `replace` maps names to bytes (or None to leave the name free for the caller)."""
    d = tempfile.mkdtemp(prefix="marrowby-")
    replace = replace or {}
    for name in DATA_FILES:
        if name in omit or name in replace:
            continue
        shutil.copy(os.path.join(DATA, name), os.path.join(d, name))
    for name, content in replace.items():
        if content is not None:
            with open(os.path.join(d, name), "wb") as f:
                f.write(content)
    return d


class Demo:
    """One running marrowby process: start it, find its window, drive it, end it."""

    def __init__(self, workdir, env=None, audio="dummy", wrapper=(), program=None):
        """Starts BIN (or `program`, a Linux command run as it is) in `workdir`."""
        self.workdir = workdir
        e = dict(os.environ)
        if audio is None:
            e.pop("SDL_AUDIODRIVER", None)
        else:
            e["SDL_AUDIODRIVER"] = audio
        e.update(env or {})
        self.stderr_path = os.path.join(workdir, ".stderr")
        self.stdout_path = os.path.join(workdir, ".stdout")
        self._err = open(self.stderr_path, "wb")
        self._out = open(self.stdout_path, "wb")
        self.started = time.monotonic()
        # Under a wrapper (a tracer, Wine) the window belongs to another process.
        self.by_pid = not wrapper and (program or not WRAPPER)
        command = [program] if program else WRAPPER + [BIN]
        self.proc = subprocess.Popen(list(wrapper) + command, cwd=workdir, env=e,
                                     stdin=subprocess.DEVNULL, stdout=self._out,
                                     stderr=self._err, preexec_fn=_as_from_a_terminal)

    def window(self, timeout=20.0, pattern=TITLE_PATTERN):
        """The window id of the demo's window (or another of its windows whose title
        matches `pattern`), waiting until it is mapped; None if the process ended first
        or the time ran out."""
        deadline = time.monotonic() + timeout * SLOWDOWN
        while time.monotonic() < deadline:
            if self.proc.poll() is not None:
                return None
            pid = ["--pid", str(self.proc.pid)] if self.by_pid else []
            r = subprocess.run(["xdotool", "search", "--onlyvisible"] + pid +
                               ["--name", pattern], capture_output=True, text=True)
            ids = r.stdout.split()
            if ids:
                return ids[0]
            time.sleep(0.05)
        return None

    def moving(self, win, changes=3, timeout=20.0):
        """True once the window's picture, as the screen shows it, has changed
        `changes` times; False if the process ended or the time ran out first. The
        frames before the first tick all stand at the clocks 0, so only the window's
        first contents and the first frame can make the first two changes: a third
        is a frame after a tick, which has registered the keyboard callback."""
        deadline = time.monotonic() + timeout * SLOWDOWN
        last, seen = None, 0
        while seen < changes:
            if self.proc.poll() is not None or time.monotonic() > deadline:
                return False
            # From the screen (-screen): Mesa's window on Xvfb reads back black itself.
            shot = subprocess.run(["import", "-silent", "-screen", "-window", win, "-depth", "8",
                                   "rgb:-"], capture_output=True).stdout
            if shot and last is not None and shot != last:
                seen += 1
            last = shot or last
        return True

    def key(self, win, name):
        # Not checked: after Escape the window is gone before xdotool sends the
        # key's release, and xdotool reports that as a failure.
        subprocess.run(["xdotool", "key", "--window", win, name],
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)

    def close_window(self, win):
        subprocess.run([os.path.join(BUILD, "tests", "close_window"), win], check=True)

    def wait(self, timeout=20.0):
        """The exit status, or None when the process is still running after `timeout`."""
        try:
            return self.proc.wait(timeout=timeout * SLOWDOWN)
        except subprocess.TimeoutExpired:
            return None

    def kill(self):
        if self.proc.poll() is None:
            self.proc.send_signal(signal.SIGKILL)
            self.proc.wait()

    def stderr(self):
        self._err.flush()
        with open(self.stderr_path, "rb") as f:
            err = f.read()
        return err.replace(b"\r\n", b"\n") if WRAPPER else err

    def stdout(self):
        self._out.flush()
        with open(self.stdout_path, "rb") as f:
            return f.read()

    def finish(self):
        self.kill()
        self._err.close()
        self._out.close()


def run_to_exit(workdir, timeout=20.0, **kw):
    """Runs the demo until it ends by itself; returns (status, stderr bytes).
    A demo still running after `timeout` is killed and reported as status None."""
    d = Demo(workdir, **kw)
    status = d.wait(timeout)
    err = d.stderr()
    d.finish()
    return status, err


def run_until_escape(workdir, timeout=20.0, until=None, **kw):
    """Runs the demo until its window shows and its picture moves (and, given `until`,
    until that returns true), then ends it with Escape; returns (window id or None,
    exit status, stderr bytes). The status is None when the picture never moved or
    `until` never held (the demo ended or hung first), or Escape did not end it."""
    d = Demo(workdir, **kw)
    try:
        win = d.window(timeout)
        status = None
        if win is not None and d.moving(win, timeout=timeout) and poll(until, timeout):
            status = escape(d, win)
        return win, status, d.stderr()
    finally:
        d.finish()


def poll(condition, timeout=20.0):
    """True once `condition()` holds (at once when it is None); False after `timeout`."""
    deadline = time.monotonic() + timeout * SLOWDOWN
    while condition is not None and not condition():
        if time.monotonic() > deadline:
            return False
        time.sleep(0.1)
    return True


class DemoCase(unittest.TestCase):
    """A test case whose demos run in scratch folders of their own."""

    def workdir(self, **kw):
        d = make_workdir(**kw)
        self.addCleanup(shutil.rmtree, d, True)
        return d

    def runs(self, workdir, stderr=b""):
        """Asserts that the demo opens its window and keeps drawing, a moving picture,
        with exactly `stderr` printed, and that Escape then ends it with status 0."""
        win, status, err = run_until_escape(workdir, timeout=30)
        self.assertIsNotNone(win, "no window; stderr %r" % err[:400])
        self.assertEqual((status, err), (0, stderr))


def escape(demo, win, tries=10):
    """Presses Escape until the demo ends; its exit status, or None after `tries`
    presses 2 s apart. A key that arrives before the first tick has registered the
    keyboard callback is lost: wait for Demo.moving first where a lost key matters."""
    for _ in range(tries):
        demo.key(win, "Escape")
        status = demo.wait(2)
        if status is not None:
            return status
    return None


def trace_demo(workdir, changes=3, env=None):
    """Runs the demo under apitrace until its picture has changed `changes` times
    (Demo.moving: at least changes - 2 frames), ends it with Escape, and
    returns (exit status, calls): each call as (number, name, args dict, result),
    apitrace's own fake calls left out, values exact as `apitrace pickle` gives them.
    With `changes` None the demo is left to end by itself."""
    native_only("apitrace")
    trace = os.path.join(workdir, "run.trace")
    # In the sanitizer build apitrace's wrapper library loads before ASan's runtime.
    asan = os.environ.get("ASAN_OPTIONS", "detect_leaks=0") + ":verify_asan_link_order=0"
    demo = Demo(workdir, env=dict(env or {}, ASAN_OPTIONS=asan),
                wrapper=["apitrace", "trace", "--api", "gl", "-o", trace])
    try:
        if changes is None:
            status = demo.wait(30)
        else:
            win = demo.window(timeout=30)
            if win is None:
                raise AssertionError("no window; stderr: %r" % demo.stderr()[-400:])
            if not demo.moving(win, changes, timeout=60):
                raise AssertionError("the picture did not move; stderr: %r"
                                     % demo.stderr()[-400:])
            status = escape(demo, win)
    finally:
        demo.finish()
    out = subprocess.run(["apitrace", "pickle", "-s", trace], capture_output=True,
                         check=True).stdout
    import sys
    sys.path.insert(0, "/usr/lib/apitrace/scripts")
    import unpickle  # noqa: F401  (apitrace's pickles name its classes)
    calls = []
    f = io.BytesIO(out)
    while True:
        try:
            number, name, args, result, flags = pickle.load(f)
        except EOFError:
            break
        if not flags & 1:
            calls.append((number, name, dict(args), result))
    return status, calls


class OrderedLoader(unittest.TestLoader):
    """unittest's loader, with the classes and each class's tests in the order that
    MARROWBY_TEST_ORDER asks: unset or "name" (unittest's own), "reverse", or
    "shuffle" or "shuffle:SEED" (the seed is printed, to run the same order again).
    Each class's tests stay together, so that its fixture is made once.
        unittest.main(testLoader=harness.OrderedLoader())"""

    def __init__(self):
        super().__init__()
        self.order = os.environ.get("MARROWBY_TEST_ORDER", "name")
        if self.order == "shuffle":
            self.order = "shuffle:%d" % random.randrange(10**6)
        if self.order != "name":
            print("tests in %s order" % self.order, file=sys.stderr)

    def loadTestsFromModule(self, *args, **kw):
        return self._arranged(super().loadTestsFromModule(*args, **kw))

    def loadTestsFromNames(self, *args, **kw):
        return self._arranged(super().loadTestsFromNames(*args, **kw))

    def _arranged(self, suite):
        def tests(s):
            for t in s:
                yield from tests(t) if isinstance(t, unittest.TestSuite) else [t]
        by_class = {}
        for t in tests(suite):
            by_class.setdefault(type(t), []).append(t)
        groups = list(by_class.values())
        if self.order == "reverse":
            groups = [g[::-1] for g in groups[::-1]]
        elif self.order.startswith("shuffle:"):
            rng = random.Random(int(self.order.split(":", 1)[1]))
            rng.shuffle(groups)
            for g in groups:
                rng.shuffle(g)
        elif self.order != "name":
            raise ValueError("MARROWBY_TEST_ORDER: name, reverse, shuffle or shuffle:SEED")
        return unittest.TestSuite(t for g in groups for t in g)
