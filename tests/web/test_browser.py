"""The web build in real browsers: the shipped page (draws, console, music, Escape)
and the page's messages when the demo cannot run in Chromium (headless), Firefox ESR
and WebKitGTK (these two on the X display); the test build (matrices bit for bit
against tests/model, the frame against the reference picture) in Chromium.
MARROWBY_WEB_SITE is the built site, MARROWBY_WEB_TEST the test build's files."""
import base64
import contextlib
import gzip
import io
import itertools
import json
import os
import pathlib
import re
import shutil
import sys
import tempfile
import unittest
import urllib.parse

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "lib"))
import harness  # noqa: E402 (it puts the model and the browser driver on the path)
from browser import Browser, site_files  # noqa: E402
from constants import cpp_constant  # noqa: E402
import picture  # noqa: E402
import scene_model as sm  # noqa: E402
from fmodel import bits  # noqa: E402
with contextlib.redirect_stdout(io.StringIO()):  # it prints its table on import
    from scene_expectations import fnv1a, frame_hash  # noqa: E402

SITE = os.environ["MARROWBY_WEB_SITE"]
ONE_FILE = SITE + ".html"  # the page in one file, which scripts/build-web leaves beside the site
TEST_BUILD = os.environ["MARROWBY_WEB_TEST"]
GL_TRIANGLE_FAN = 6
FRAME_DRAWS = cpp_constant("kFrameDraws")
# The reference frame's clocks, as the page's test hook takes them.
REFERENCE = "[%r, %r, %r]" % tuple(cpp_constant(n) for n in
                                   ("kReferenceSpin", "kReferenceTilt", "kReferenceScroll"))
WIDTH, HEIGHT = cpp_constant("kWindowWidth"), cpp_constant("kWindowHeight")
# The page's state as it keeps it (web/site/page/state.js), and every state it has
# been in since it loaded, as the watch script saw them.
STATE = "document.documentElement.dataset.state"
STATES = "__watch.states"


def site_copy(replace_from=None):
    """A temporary copy of the site, with the files of `replace_from`."""
    d = tempfile.mkdtemp(prefix="marrowby-site-")
    for name in os.listdir(SITE):
        shutil.copy(os.path.join(SITE, name), d)
    for name in os.listdir(replace_from) if replace_from else []:
        shutil.copy(os.path.join(replace_from, name), d)
    return d


def in_engines(*engines):
    """The class runs in Chromium as it is, and in `engines` as subclasses named after
    them (ShippedPageInFirefox, ...)."""
    def add(cls):
        cls.engine = "chromium"
        for engine in engines:
            name = "%sIn%s" % (cls.__name__, engine.capitalize())
            globals()[name] = type(name, (cls,), {"engine": engine})
        return cls
    return add


in_every_engine = in_engines("firefox", "webkit")


def one_browser():
    """A class's setUpClass and tearDownClass for one browser of its engine, shared by
    its tests, each of which serves the site afresh on an origin of its own."""
    return (classmethod(lambda cls: setattr(cls, "b", Browser(SITE, engine=cls.engine))),
            classmethod(lambda cls: cls.b.close()))


@in_every_engine
class ShippedPage(unittest.TestCase):
    """One browser on the shipped page; each test starts from the page running, and
    one that needs it untouched (no click, no key yet) has it loaded again."""
    disk = False
    one_file = False  # from disk, the page in one file alone in a folder, not the site

    @classmethod
    def setUpClass(cls):
        cls.site = SITE
        if cls.one_file:
            cls.site = shutil.copy(ONE_FILE, tempfile.mkdtemp(prefix="marrowby-one-file-"))
        elif cls.disk:
            cls.site = site_copy()
        cls.b = Browser(cls.site, engine=cls.engine, disk=cls.disk)
        cls.loaded = False

    @classmethod
    def tearDownClass(cls):
        cls.b.close()
        cls.disk and shutil.rmtree(os.path.dirname(cls.site) if cls.one_file else cls.site)

    def running(self, untouched=False):
        b = self.b
        if not self.loaded or not b.js("return %s === 'running' && !(arguments[0] &&"
                                       " __watch.inputs)" % STATE, untouched):
            b.driver.get(b.url)
            type(self).loaded = True
        self.assertTrue(b.wait("%s === 'running' && __watch.frames.length >= 10" % STATE))
        b.watch_exit()

    def playing(self):
        """Clicks for the music and waits for its one source to start; the sources."""
        self.running()
        self.b.click()
        s = self.b.wait("window.__watch.sources.filter(s => s.started).length &&"
                        " window.__watch.sources", timeout=30)
        self.assertEqual([x["started"] for x in s or []], [True], s)
        return s

    def test_1_loads_and_draws_every_quad_of_a_frame_without_errors(self):
        self.running(untouched=True)
        self.assertEqual(self.b.js("return document.activeElement.id"), "canvas")  # for the keys
        self.assertEqual(self.b.driver.title, harness.TITLE)
        self.assertEqual(self.b.errors(), [])
        w = self.b.js("return window.__watch")
        self.assertEqual(set(w["frames"]), {FRAME_DRAWS}, "no frames, or other than %d draws" % FRAME_DRAWS)
        self.assertEqual(list(w["modes"]), [str(GL_TRIANGLE_FAN)])
        self.assertEqual(w["errors"], [])
        self.assertEqual(w["states"], ["loading", "running"])
        size = self.b.js("const c = document.getElementById('canvas'), r = c.getBoundingClientRect();"
                         "return [c.width, c.height, r.width, r.height]")
        self.assertEqual(size[:2], [WIDTH, HEIGHT])
        self.assertAlmostEqual(size[2] / size[3], 16 / 9, delta=0.01)
        if self.disk:  # no manifest or preload; the page in one file names no other file
            links, files = self.b.js("return [document.querySelectorAll('link[rel=manifest],"
                                     " link[rel=preload]').length, [...document.querySelectorAll("
                                     "'[src], [href]')].map(e => e.src || e.href).filter(u =>"
                                     " !/^(data|blob):/.test(u))]")
            self.assertEqual([links, files if self.one_file else []], [0, []])
        # The downloads' progress as last told before the demo showed: every byte.
        total = sum(os.path.getsize(os.path.join(SITE, f)) for f in site_files("kept")
                    if f.endswith(".gz"))
        kb = (total + 500) // 1000
        self.assertEqual(self.b.js("return [progress.value, progress.max, message.textContent]"),
                         [total, total, "Loading the demo… %d of %d kB" % (kb, kb)])

    def test_2_music_waits_for_a_click_then_loops_from_one_source(self):
        self.running(untouched=True)
        self.assertTrue(self.b.wait("Module.state.settled", timeout=30))
        self.assertEqual(self.b.js("return [window.__watch.sources, Module.state.music,"
                                   " sound.hidden]"), [[], "asks", False])
        s = self.playing()
        self.assertTrue(s[0]["loop"])
        self.assertAlmostEqual(s[0]["duration"], 24 * 4 * 60 / 108, delta=0.05)  # 53.3 s
        # Whole frames at the rate it was decoded at: the loop was not resampled on the way.
        self.assertEqual(s[0]["frames"], s[0]["rate"] * 24 * 4 * 60 / 108)
        self.assertFalse(self.b.js("return performance.getEntries().some(e => e.name.endsWith("
                                   "'vorbis.wasm.gz'))"), "the page's own decoder was fetched")

    def test_2a_its_audio_context_runs(self):
        if self.b.silent:
            self.skipTest(self.b.silent)
        self.playing()
        self.assertEqual(self.b.wait("window.__watch.audioState === 'running' && 'running'", 10),
                         "running", self.b.js("return window.__watch.audioState"))

    def test_3_escape_ends_the_runtime_the_drawing_and_the_music(self):
        self.playing()
        self.b.escape()
        self.assertEqual(self.b.wait("window.__watch.exitStatus !== null"
                                     " && [window.__watch.exitStatus]"), [0])
        frames = self.b.js("return window.__watch.frames.length")
        self.b.click()  # it would ask for the music again
        self.assertTrue(self.b.frames(10))  # ten chances to draw, none taken
        self.assertEqual(self.b.js("return window.__watch.frames.length"), frames)
        self.assertEqual([s["stopped"] for s in self.b.js("return window.__watch.sources")],
                         [True])
        self.assertEqual(self.b.js("return [message.textContent, pause.hidden, still.hidden, %s,"
                                   " Module.state.music]" % STATE),
                         ["The demo has ended.", True, True, "ended", "ended"])
        self.assertEqual(self.b.errors(), [])


@in_every_engine
class FromDisk(ShippedPage):
    """The same, the site's files opened from disk as a file:// URL, with no server."""
    disk = True


@in_every_engine
class OneFileFromDisk(FromDisk):
    """The same, the page in one file alone in a folder."""
    one_file = True


class TestBuild(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.site = site_copy(replace_from=TEST_BUILD)
        cls.b = Browser(cls.site)
        cls.b.driver.get(cls.b.url)
        cls.b.wait("document.getElementById('veil').hidden && window.__watch.frames.length")

    @classmethod
    def tearDownClass(cls):
        cls.b.escape()
        cls.b.close()
        shutil.rmtree(cls.site)

    def test_matrices_are_bit_exact_in_webassembly(self):
        for ticks in (0, 1, 100, 1234, 100000):
            words = self.b.js("const p = Module.ccall('webTestFrameMatrices', 'number', ['number'],"
                              " [arguments[0]]) >> 2;"
                              "return Array.from(Module.HEAPU32.subarray(p, p + arguments[1] * 16));",
                              ticks, 2 * FRAME_DRAWS + 1)
            self.assertEqual(fnv1a(words[:-16]), frame_hash(ticks), "after %d ticks" % ticks)
            self.assertEqual(words[-16:], [bits(x) for x in sm.projection()])

    def test_the_clocks_never_run_ahead_of_the_ticks(self):
        # A tick comes no sooner than its time after the last: a busy machine makes
        # them fewer, never more. The spin clock says how many there were.
        spin = "return [Module.ccall('webTestSpin', 'number', [], []), performance.now()]"
        (s0, t0), _, (s1, t1) = self.b.js(spin), self.b.frames(10), self.b.js(spin)
        self.assertGreater(s1, s0)
        self.assertLessEqual((s1 - s0) / cpp_constant("kSpinStep"),
                             (t1 - t0) / cpp_constant("kTickMilliseconds") + 2)

    def test_frame_at_fixed_clocks_matches_the_reference(self):
        rgba = base64.b64decode(self.b.js(
            "const p = Module.ccall('webTestDrawAt', 'number', ['number', 'number', 'number'],"
            " " + REFERENCE + "); const px = Module.HEAPU8.subarray(p, p + arguments[0]);"
            "let s = ''; for (let i = 0; i < px.length; i += 0x8000)"
            " s += String.fromCharCode.apply(null, px.subarray(i, i + 0x8000));"
            "return btoa(s);", WIDTH * HEIGHT * 4))
        rgb, stride = bytearray(), WIDTH * 4
        for y in reversed(range(HEIGHT)):  # GL's rows run bottom to top
            row = bytearray(rgba[y * stride:(y + 1) * stride])
            del row[3::4]
            rgb += row
        ok, differing, worst, mean = picture.compare(bytes(rgb))
        print("\nweb picture: %d pixels over the slack, worst %d, mean %.3f"
              % (differing, worst, mean), file=sys.stderr)
        self.assertTrue(ok, "%d pixels differ by more than the slack" % differing)


# What the visitor meets when the demo fails (the music never started, or stopped),
# and when it runs without music.
LOAD = "The demo could not be loaded: "
DAMAGED = "arrived damaged or incomplete"
SHADERS = "The demo %s (status -1): its shaders could not be read or built. The browser's" \
    " console shows why."
SILENT = {"state": "running", "music": "none", "message": None, "shows": ["pause"], "sounding": 0}
FRAGMENT_SHADER = [f for f in harness.DATA_FILES if f.endswith(".frag")][0]


def failed(message, music="asks"):
    return {"state": "failed", "music": music, "message": message, "shows": ["restart"],
            "sounding": 0}


# The test build's frame at fixed clocks as an FNV-1a hash; what the page shows of it all.
FRAME = ("const p = Module.ccall('webTestDrawAt', 'number', ['number', 'number', 'number'],"
         " " + REFERENCE + "), px = Module.HEAPU8.subarray(p, p + %d);"
         "let h = 2166136261; for (const v of px) h = Math.imul(h ^ v, 16777619) >>> 0; return h"
         % (WIDTH * HEIGHT * 4))
PAGE = ("return [veil.hidden, sound.hidden, mute.hidden, mute.getAttribute('aria-pressed'),"
        " Module.state.music, __watch.sources.map(s => s.stopped), %s]" % STATE)
SETTLED = "veil.hidden && __watch.frames.length >= 5 && Module.state.settled"


@in_every_engine
class LostContext(unittest.TestCase):
    def test_lost_says_so_stops_drawing_and_restored_draws_the_same_frame_to_the_music(self):
        with opened(wait=SETTLED, engine=self.engine, replace_from=TEST_BUILD) as (b, _):
            b.click()
            self.assertTrue(b.wait("__watch.sources.filter(s => s.started).length"))
            page, frame = b.js(PAGE), b.js(FRAME)
            b.lose_context()
            self.assertIn("gone away for a moment", b.wait("!veil.hidden && message.textContent"))
            drawn = b.js("return __watch.frames.length")
            self.assertTrue(b.frames(10))  # ten chances to draw, none taken
            self.assertEqual(b.js("return [__watch.frames.length, sound.hidden, %s]" % STATE),
                             [drawn, True, "lost"])
            b.lose_context(restore=True)
            f = b.wait("veil.hidden && __watch.frames.length > %d && __watch.frames" % (drawn + 2))
            self.assertEqual([set(f[drawn:]), b.js("return __watch.errors"), b.js(FRAME),
                              b.js(PAGE), b.js("return " + STATES), b.errors()],
                             [{FRAME_DRAWS}, [], frame, page, ["loading", "running", "lost",
                                                               "running"], []])
            b.silent or self.assertEqual(b.js("return __watch.audioState"), "running")
            # Gone again, and back with a fragment shader that no longer builds: the demo
            # stops there, silent, says so and offers a fresh start; the picture stays away.
            b.js("FS.writeFile(arguments[0], 'not GLSL;')", FRAGMENT_SHADER)
            b.lose_context()
            b.lose_context(restore=True)
            self.assertTrue(b.wait("Module.state.phase === 'failed'"))
            drawn = b.js("return __watch.frames.length")
            self.assertTrue(b.frames(10))
            self.assertEqual([b.seen(), b.js("return [__watch.frames.length, Module.state.lost, %s,"
                                             " __watch.sources.map(s => s.stopped)]" % STATES)],
                             [failed(SHADERS % "stopped", "ended"), [drawn, True, ["loading", "running",
                              "lost", "running", "lost", "failed"], [True]]])


@in_every_engine
class PageMessages(unittest.TestCase):
    """What a visitor sees instead of a blank page: each on its own origin, in one browser."""
    setUpClass, tearDownClass = one_browser()

    def test_each_instead_of_a_blank_page(self):
        b = self.b
        # The fragment shader's first bytes in the package, overwritten in place.
        data = gzip.decompress(pathlib.Path(SITE, "marrowby.data.gz").read_bytes())
        at = data.index(b"#ifdef GL_ES")
        broken = gzip.compress(data[:at] + b"not GLSL;" + data[at + 9:])
        no_webgl2 = ("const g = HTMLCanvasElement.prototype.getContext;"
                     " HTMLCanvasElement.prototype.getContext = function (k, a) {"
                     " return k === 'webgl2' ? null : g.call(this, k, a); };")
        cannot = "This browser cannot show the demo: "
        for before, faults, message, restart in (
                (no_webgl2, {}, cannot + "it needs WebGL 2, which is not available here (it may"
                 " be turned off, or the graphics driver may be blocked).", False),
                ("delete window.DecompressionStream;", {}, cannot + "it is too old to unpack the"
                 " demo's compressed files (it needs DecompressionStream).", False),
                ("", {"marrowby.data.gz": 404}, LOAD + "marrowby.data.gz did not arrive (HTTP 404)",
                 True),
                ("", {"marrowby.data.gz": broken}, SHADERS % "could not start", True)):
            with self.subTest(message=message):
                b.driver.get(b.serve(SITE, before, faults))
                self.assertTrue(b.wait("%s === 'failed'" % STATE, 30))
                self.assertEqual(b.seen(), dict(failed(message), shows=["restart"][:restart]))


@contextlib.contextmanager
def opened(change=lambda d: None, wait="document.getElementById('veil').hidden", size=None,
           engine="chromium", replace_from=None, before=""):
    """A browser on a site copy altered by change(folder), a phone if `size`, opened if `wait`."""
    d = site_copy(replace_from)
    change(d)
    b = Browser(d, engine=engine, before=before)
    try:
        size and b.phone(*size)
        if wait:
            b.driver.get(b.url)
            b.wait(wait, 60)
        yield b, d
    finally:
        b.close()
        shutil.rmtree(d)


class SoundControlAndHiddenPage(unittest.TestCase):
    def test_off_on_by_tap_click_enter_and_space_remembered_and_silent_while_hidden(self):
        with opened(wait=SETTLED) as (b, _):
            b.click()  # the music starts at once: it is decoded already
            for press, off in ((lambda: b.click("mute", "touch"), True), (lambda: b.click("mute"),
                               False), (lambda: b.js("mute.focus()") or b.escape("\ue007"), True),
                               (lambda: b.escape(" "), False), (lambda: b.click("mute"), True)):
                press()
                self.assertEqual(b.js(PAGE + ".concat(Module.webMusic.gain.gain.value)"), [
                    True, True, False, str(off).lower(), "playing", [False], "running",
                    int(not off)])
            b.driver.refresh()
            b.wait(SETTLED)
            b.click()  # it would start the music at once
            self.assertEqual(b.js(PAGE + ".concat(__watch.inputs)"),
                             [True, True, False, "true", "asks", [], "running", 1])
            b.click("mute")
            self.assertTrue(b.wait("__watch.audioState === 'running'"))
            n = len(b.server.paths)
            b.look_away(until=lambda: "/__watch/suspended" in b.server.paths[n:])
            self.assertTrue(b.wait("__watch.times.at(-1) > performance.now() - 100"))
            self.assertEqual(b.js("return __watch.audioStates")[-2:],
                             [["suspended", True], ["running", False]])


class WhileItRuns(unittest.TestCase):
    """What a browser refuses a running demo, and an error the page did not expect."""
    # Storage refused, as with cookies blocked; the audio context's resume refused while
    # __refuse is set, as outside a gesture; a context refused altogether.
    NO_STORAGE = ("Object.defineProperty(window, 'localStorage', {get() {"
                  " throw new DOMException('refused', 'SecurityError'); }});"
                  "const resume = AudioContext.prototype.resume; AudioContext.prototype.resume ="
                  " function () { return window.__refuse ? Promise.reject(new DOMException("
                  "'refused', 'NotAllowedError')) : resume.call(this); };")
    NO_AUDIO = ("window.AudioContext = function () {"
                " throw new DOMException('refused', 'NotAllowedError'); };")

    def test_storage_refused_sound_interrupted_and_not_resumed_then_an_error(self):
        with opened(wait=SETTLED, before=self.NO_STORAGE) as (b, _):
            asks = {"state": "running", "music": "asks", "message": None,
                    "shows": ["sound", "mute", "pause"], "sounding": 0}
            playing = dict(asks, music="playing", shows=["mute", "pause"], sounding=1)
            self.assertEqual(b.seen(), asks)
            b.click("mute")  # off for this visit, with nowhere to keep it
            self.assertEqual([b.seen(), b.js("return mute.getAttribute('aria-pressed')")],
                             [dict(asks, shows=["mute", "pause"]), "true"])
            # On: a gesture, so the music starts. Each listener of the page's state hears of
            # each change once and in order, even of one made while they hear of another.
            b.js("window.__heard = []; Module.state.listen((was) => __heard.push(Object.keys(was)"
                 ".filter((k) => k !== 'now' && was[k] !== Module.state[k]).join()))")
            b.click("mute")
            self.assertTrue(b.wait("__watch.audioState === 'running'"))
            self.assertEqual([b.seen(), b.js("return __heard.filter(String)")],
                             [playing, ["muted", "music"]])
            # The system interrupts the sound and the browser will not resume it unasked:
            # the page asks again. The loop comes back where it was when the system gives
            # the sound back by itself, and when a click asks for it.
            for back in ("Module.webMusic.context.resume()", ""):
                b.js("window.__refuse = true; Module.webMusic.context.suspend()")
                self.assertEqual(b.wait("Module.state.music === 'asks' && __watch.audioState"),
                                 "suspended")
                self.assertEqual(b.seen(), dict(asks, sounding=1))
                b.js("window.__refuse = false;" + back)
                if not back:
                    b.click()
                self.assertTrue(b.wait("Module.state.music === 'playing' &&"
                                       " __watch.audioState === 'running'"))
                self.assertEqual(b.seen(), playing)
            # An error of the page's own, here in a listener of its state as the sound goes
            # off: the demo stops, silent and still, Escape leaves what the page said, and
            # Start again brings it back.
            b.js("Module.state.listen(() => { throw new Error('a fault of the page'); })")
            b.click("mute")
            self.assertTrue(b.wait("Module.state.phase === 'failed'") and b.frames(3))
            n = b.js("return __watch.frames.length")  # the last tick's frame is drawn by now
            self.assertTrue(b.frames(10))  # ten chances to draw, none taken
            seen = b.seen()
            self.assertRegex(seen["message"], "^The demo stopped with an error: .*a fault of")
            self.assertEqual([seen, b.js("return __watch.frames.length")],
                             [failed(seen["message"], "ended"), n])
            b.escape()
            self.assertTrue(b.wait("__watch.inputs === 5") and b.frames(3))
            self.assertEqual([b.seen(), b.js("return " + STATES)],
                             [seen, ["loading", "running", "failed"]])
            b.click("restart")
            self.assertTrue(b.wait("%s === 'running' && __watch.inputs === 0" % STATE))

    def test_audio_refused_or_absent_it_runs_silently(self):
        for before, said in ((self.NO_AUDIO, ["marrowby: the demo runs silently: refused"]),
                             ("delete window.AudioContext; delete window.webkitAudioContext;", [])):
            with self.subTest(said=said), opened(wait=SETTLED, before=before) as (b, _):
                b.click()
                self.assertTrue(b.frames(3))
                self.assertEqual([b.seen(), b.js("return [__watch.inputs, __watch.warnings]")],
                                 [SILENT, [1, said]])


MOVING = "[__watch.frames.length, pause.textContent, still.hidden, __watch.audioState, %s]" % STATE


class Pause(unittest.TestCase):
    def test_paused_still_and_silent_through_hiding_sound_and_lost_picture_then_plays(self):
        with opened(wait=SETTLED, replace_from=TEST_BUILD) as (b, _):
            b.click()
            b.wait("__watch.audioState === 'running'")
            b.click("pause")
            self.assertTrue(b.frames(3))  # a frame the last tick asked for is drawn by now
            n, shot = b.js("return __watch.frames.length"), b.picture()
            b.click("mute"), b.click("mute"), b.lose_context()
            # Away for longer than a moment, it offers a fresh start, until it comes back.
            self.assertEqual(b.wait("!restart.hidden && message.textContent"),
                             "The picture did not come back. Starting again brings it back.")
            b.lose_context(restore=True)
            self.assertTrue(b.wait("veil.hidden && __watch.frames.length > %d" % n))  # drawn again
            self.assertTrue(b.frames(10))
            paused = [n + 1, "Play", True, "suspended", "paused"]
            self.assertEqual([b.js("return " + MOVING), b.picture()], [paused, shot])
            b.look_away()  # no screenshot after: it may wait for a frame
            self.assertTrue(b.frames(10))
            self.assertEqual(b.js("return " + MOVING), paused)
            b.click("pause")
            self.assertTrue(b.wait("__watch.frames.length > %d && " % (n + 5) + MOVING))
            self.assertEqual(b.js("return " + MOVING)[1:], ["Pause", True, "running", "running"])
            self.assertEqual(b.js("return " + STATES), ["loading", "running", "paused", "lost",
                                                        "paused", "running"])

    def test_reduced_motion_starts_still_on_the_first_frame_play_starts_it_escape_ends_it(self):
        with opened(wait=None) as (b, _):
            b.driver.execute_cdp_cmd("Emulation.setEmulatedMedia", {"features": [
                {"name": "prefers-reduced-motion", "value": "reduce"}]})
            b.driver.get(b.url)
            b.wait("veil.hidden && Module.state.settled && __watch.firstFrameAt")
            b.click()  # would ask for sound
            self.assertTrue(b.frames(10))
            self.assertEqual(b.js("return " + MOVING + ".concat(__watch.inputs)"),
                             [0, "Play", False, None, "paused", 1])
            b.click("pause")
            self.assertTrue(b.wait("__watch.frames.length > 5 && __watch.audioState === 'running'"))
            self.assertEqual(b.js("return " + MOVING)[1:], ["Pause", True, "running", "running"])
            b.driver.refresh()
            b.wait("veil.hidden && __watch.firstFrameAt")
            b.watch_exit()
            b.escape()
            self.assertEqual(b.wait("__watch.exitStatus !== null && [__watch.exitStatus]"), [0])
            self.assertEqual(b.js("return " + STATES), ["loading", "paused", "ended"])


class PauseByKeyboardInWebkit(unittest.TestCase):
    def test_enter_on_the_control_pauses_and_plays(self):
        with opened(wait=SETTLED, engine="webkit") as (b, _):
            for now, state in (("Play", "paused"), ("Pause", "running")):
                b.js("pause.focus()")
                b.escape("\ue007")
                self.assertEqual(b.wait("pause.textContent === %r && %s" % (now, STATE)), state)
                self.assertTrue(b.frames(3))  # a frame the last tick asked for is drawn by now
                n = b.js("return __watch.frames.length")
                if state == "paused":
                    self.assertTrue(b.frames(10))
                    self.assertEqual(b.js("return __watch.frames.length"), n)
                else:
                    self.assertTrue(b.wait("__watch.frames.length > %d" % (n + 2)))


class VorbisFallback(unittest.TestCase):
    """Web Audio refusing the Ogg file, as Safari before 18.4 does."""

    refuse = ("window.__decode = BaseAudioContext.prototype.decodeAudioData;"
              " BaseAudioContext.prototype.decodeAudioData = () =>"
              " Promise.reject(new DOMException('no Ogg here', 'EncodingError'));")

    def test_decoded_by_the_page_plays_after_a_click_and_loops_as_the_browser_decodes_it(self):
        with opened(wait=SETTLED, before=self.refuse) as (b, _):
            b.click()
            s = b.wait("__watch.sources.filter(s => s.started)")
            self.assertEqual([(x["loop"], round(x["duration"], 2)) for x in s or []], [(1, 53.33)])
            b.js("const ours = Module.webMusic.buffer; fetch('marrowby.ogg').then(r =>"
                 " r.arrayBuffer()).then(d => __decode.call(new OfflineAudioContext(2, 1, 44100),"
                 " d)).then(theirs => { let worst = 0; for (const c of [0, 1]) { const a ="
                 " ours.getChannelData(c), b = theirs.getChannelData(c); for (let i = 0; i <"
                 " a.length; i++) worst = Math.max(worst, Math.abs(a[i] - b[i])); }"
                 " window.__same = [ours.length, theirs.length, worst]; })")
            n, m, worst = b.wait("window.__same")
            self.assertEqual(n, m)
            self.assertLess(worst, 1e-3)
            self.assertEqual(b.errors(), [])

    def test_the_decoder_kept_by_the_worker_once_fetched_plays_with_no_network(self):
        with opened(wait="navigator.serviceWorker.controller", before=self.refuse) as (b, _):
            b.driver.refresh()  # the decoder now comes through the worker, and plays
            self.assertTrue(b.wait(SETTLED))
            b.click()
            self.assertTrue(b.wait("__watch.sources.filter(s => s.started && s.loop).length"))
            self.assertTrue(b.wait("caches.match('vorbis.wasm.gz').then(r => !!r)"))
            b.stop_server()
            b.driver.refresh()
            b.wait(SETTLED)
            b.click()
            self.assertTrue(b.wait("__watch.sources.filter(s => s.started && s.loop).length"))


class FirstVisitOnSlow4G(unittest.TestCase):
    def test_bytes_before_the_first_frame(self):
        with opened(wait=None) as (b, _):
            ms, sent = b.first_visit("Slow 4G")
        print("\nSlow 4G: first frame %.2f s, %d bytes before" % (ms / 1e3, sent), file=sys.stderr)
        self.assertLessEqual(sent, 250000)


class InstalledAndOffline(unittest.TestCase):
    def test_installable_kept_replaced_by_a_new_release_and_playing_offline(self):
        kept = "caches.keys().then(k => %s && caches.open(k[0])).then(c => c && c.keys())" \
            ".then(r => r && r.length === " + str(len(site_files("kept"))) + ")"
        with opened(wait="navigator.serviceWorker.controller && " + kept % "k.length") as (b, d):
            self.assertEqual(b.driver.execute_cdp_cmd("Page.getInstallabilityErrors", {}),
                             {"installabilityErrors": []})
            sw = pathlib.Path(d, "sw.js")
            sw.write_text(re.sub("marrowby-[0-9a-f]{16}", "marrowby-next", sw.read_text()))
            # The new release tells the server when it takes over. The visitor looks at
            # another tab meanwhile: the page asks for the new release when it is hidden.
            sw.write_text(sw.read_text() + 'addEventListener("activate", () => fetch("?new"));')
            b.look_away(until=lambda: "/sw.js?new" in b.server.paths)
            self.assertTrue(b.wait(kept % "k.join() === 'marrowby-next'"))
            b.stop_server()
            # Offline, opened at its start URL, at one with a query string (as a link or an
            # app's launcher may add one) and by the page's own name.
            start = urllib.parse.urljoin(b.url, json.loads(
                pathlib.Path(d, "manifest.webmanifest").read_text())["start_url"])
            for url in (start, start + "?ref=x", start + "index.html"):
                b.driver.get(url)
                self.assertTrue(b.wait("__watch.frames.length >= 5 && Module.state.settled"), url)
            b.click()
            self.assertEqual(len(b.wait("window.__watch.sources.filter(s => s.started && s.loop)")
                                 or []), 1)
            self.assertEqual(b.errors(), [])
            # A file gone from the cache, offline: without the music the demo runs silently,
            # without its package it says it could not be loaded.
            forget = "caches.open(%r).then(c => c.delete(%%r))" % "marrowby-next"
            self.assertTrue(b.wait(forget % "marrowby.ogg"))
            b.driver.refresh()
            self.assertTrue(b.wait(SETTLED))
            b.click()
            self.assertTrue(b.frames(3))
            self.assertEqual(b.seen(), SILENT)
            self.assertTrue(b.wait(forget % "marrowby.data.gz"))
            b.driver.refresh()
            self.assertTrue(b.wait("Module.state.phase === 'failed'"))
            self.assertEqual(b.seen(), failed(LOAD + "marrowby.data.gz did not arrive (Failed to"
                                                     " fetch)"))


class Phone(unittest.TestCase):
    def test_everything_fits_upright_and_sideways_and_the_hints_speak_of_taps(self):
        for size, t in itertools.product(zip((360, 740, 390, 844), (740, 360, 844, 390)), (1, 0)):
            say = [["Click or press a key for sound", "Esc ends the demo"], ["Tap for sound", 0]][t]
            # An iPhone's size and touch: there the browser makes no element fullscreen.
            # Elsewhere the test stands in for the browser's fullscreen, which headless
            # Chromium does not enter.
            iphone = t and size[0] in (390, 844)
            with self.subTest(size=size, touch=t), opened(size=size + (t,), before=(
                    "delete Element.prototype.requestFullscreen;" if iphone else FAKE_FULLSCREEN)) \
                    as (b, _):
                self.assertEqual(b.js("return [...document.querySelectorAll('#bar > *')]"
                                      ".map(e => e.offsetWidth && e.textContent).slice(0, 3)"),
                                 say + [0 if iphone else "Fullscreen"])
                if not iphone:  # the stage fills the screen; the note on Escape shows a while
                    b.click("fullscreen")
                    self.assertEqual(b.js(FULLSCREEN, True), ["stage", bool(t)])
                    self.assertTrue(b.wait("note.hidden") if size[0] == 360 else
                                    b.js(FULLSCREEN, False)[1])
                sources = b.js("return __watch.sources.length")  # none yet on an iPhone
                for state in ("running", "ended"):
                    self.assertEqual(b.js(FITS), [], state)
                    b.escape()
                    b.wait("document.getElementById('restart').offsetWidth")
                self.assertEqual(b.js("return __watch.sources.length"), sources)  # Escape: none


FAKE_FULLSCREEN = ("Element.prototype.requestFullscreen = function () { window.__full = this.id;"
                   " return Promise.resolve(); };")
# Fullscreen entered (true) or left, as the browser tells it: what was asked to fill the
# screen, and whether the note is hidden.
FULLSCREEN = ("Object.defineProperty(document, 'fullscreenElement', {configurable: true,"
              " value: arguments[0] ? stage : null});"
              "document.dispatchEvent(new Event('fullscreenchange')); return [__full, note.hidden]")
# Nothing scrolls; all shown is in the window (the veil's in the picture); no bar item wraps.
FITS = """const out = [], d = document.documentElement, stage = document.getElementById('stage');
for (const e of document.querySelectorAll('#stage, #bar > *, #veil > *')) {
  const r = e.getBoundingClientRect(), box = e.closest('#veil') ? stage.getBoundingClientRect()
      : {left: 0, top: 0, right: innerWidth, bottom: innerHeight};
  if (e.offsetWidth && (r.left < box.left - .5 || r.top < box.top - .5 || r.right > box.right + .5
      || r.bottom > box.bottom + .5 || e.parentNode.id === 'bar' && r.height > 40))
    out.push(e.id || e.textContent);
}
return d.scrollWidth > innerWidth || d.scrollHeight > innerHeight ? ['scrolls'] : out;"""


# Each download failing as a host or a network fails it (tools/browser's Watched), and
# what the visitor is told: the program's files stop the demo before it starts; the
# music's and its decoder's leave it running silently, saying why in the console.
DOWNLOADS = [(name, fault, told) for name in ("marrowby.js.gz", "marrowby.wasm.gz",
                                              "marrowby.data.gz")
             for fault, told in ((404 if "js" in name else 503, "did not arrive (HTTP %s)"),
                                 ("drop", "was cut short%s"), ("short", DAMAGED),
                                 ("damage", DAMAGED))] + [
    ("marrowby.ogg", 404, "marrowby.ogg: HTTP 404"), ("marrowby.ogg", "drop", "marrowby.ogg: %s"),
    ("marrowby.ogg", b"\0" * 4096, "marrowby.ogg is no Ogg Vorbis file"),
    ("vorbis.wasm.gz", 404, "vorbis.wasm.gz: HTTP 404"),
    ("vorbis.wasm.gz", "drop", "vorbis.wasm.gz: %s")]
# What each engine says of a dropped connection, of the program's files and the music's.
DROPPED = {"chromium": (" (network error)", "Failed to fetch"), "webkit": ("", "cut short")}


@in_engines("webkit")
class Downloads(unittest.TestCase):
    setUpClass, tearDownClass = one_browser()

    def test_each_failing_as_hosts_and_networks_fail_them(self):
        b = self.b
        for name, fault, told in DOWNLOADS:
            # The engines differ in how a dropped connection ends a body (Chromium fails
            # the read, Firefox and WebKit end it as if whole); the rest is the page's own.
            if self.engine != "chromium" and fault != "drop":
                continue
            with self.subTest(name=name, fault=fault):
                before = VorbisFallback.refuse if name.startswith("vorbis") else ""
                b.driver.get(b.serve(SITE, before, {name: fault}))
                program = not told.startswith(name)
                if "%s" in told:
                    told %= fault if fault != "drop" else DROPPED[self.engine][not program]
                if program:
                    self.assertTrue(b.wait("%s === 'failed'" % STATE, 30))
                    self.assertEqual([b.seen(), b.js("return [__watch.firstFrameAt, typeof FS]")],
                                     [failed(LOAD + name + " " + told), [None, "undefined"]])
                    continue
                self.assertTrue(b.wait(SETTLED))
                b.click()  # it would ask for the music
                self.assertTrue(b.frames(3))
                self.assertEqual([b.seen(), b.js("return [__watch.inputs, __watch.warnings]")],
                                 [SILENT, [1, ["marrowby: the demo runs silently: " + told]]])
        if self.engine == "chromium":  # a host that sends the .gz files Content-Encoding: gzip
            b.driver.get(b.serve(SITE, VorbisFallback.refuse, {
                name: "encoded" for name in site_files() if name.endswith(".gz")}))
            self.assertTrue(b.wait(SETTLED))
            b.click()
            self.assertTrue(b.wait("__watch.sources.filter(s => s.started && s.loop).length"))


if __name__ == "__main__":
    unittest.main(verbosity=2, testLoader=harness.OrderedLoader())
