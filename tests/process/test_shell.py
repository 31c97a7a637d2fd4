"""The application shell as a process: window, keys, closing, silent audio failures,
the music playing in a loop, and what a system that cannot run the demo is told."""
import os
import re
import signal
import struct
import subprocess
import sys
import time
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "lib"))
import harness  # noqa: E402


def window_geometry(win):
    out = subprocess.run(["xwininfo", "-id", win], capture_output=True, text=True,
                         check=True).stdout
    fields = {}
    for line in out.splitlines():
        line = line.strip()
        if ":" in line:
            k, v = line.split(":", 1)
            fields[k.strip()] = v.strip()
    title = out.split('"', 1)[1].rsplit('"', 1)[0]
    return title, int(fields["Width"]), int(fields["Height"])


def make_tone(path, seconds):
    """A short Ogg Vorbis tone, so the loop comes round within the test."""
    subprocess.run(["ffmpeg", "-loglevel", "error", "-y", "-f", "lavfi", "-i",
                    f"sine=frequency=440:duration={seconds}", "-ac", "2", "-ar", "44100",
                    "-c:a", "libvorbis", path], check=True)


def xvfb_without_glx(case):
    """The display name of an X server of the case's own that offers no OpenGL."""
    read, write = os.pipe()
    server = subprocess.Popen(["Xvfb", "-displayfd", str(write), "-extension", "GLX",
                               "-nolisten", "tcp", "-screen", "0", "640x480x24"],
                              pass_fds=(write,), stderr=subprocess.DEVNULL)
    os.close(write)
    case.addCleanup(server.wait)
    case.addCleanup(server.kill)
    with os.fdopen(read) as f:
        return ":" + f.readline().strip()  # written once the server takes clients


class Shell(unittest.TestCase):
    def start(self, workdir, **kw):
        demo = harness.Demo(workdir, **kw)
        self.addCleanup(demo.finish)
        win = demo.window()
        self.assertIsNotNone(win, "no window appeared; stderr: %r" % demo.stderr())
        return demo, win

    def test_window_keys_and_escape(self):
        demo, win = self.start(harness.make_workdir())
        self.assertEqual(window_geometry(win), ("marrowby &c &c", 1280, 720))
        time.sleep(0.3 * harness.SLOWDOWN)  # the keyboard callback is registered by the first tick
        for key in ("a", "A", "q", "space", "Return"):
            demo.key(win, key)
        time.sleep(0.5 * harness.SLOWDOWN)
        self.assertIsNone(demo.proc.poll(), "a key other than Escape ended the demo")
        self.assertEqual(harness.escape(demo, win), 0)
        self.assertEqual(demo.stderr(), b"")

    def test_closing_the_window_ends_the_demo(self):
        demo, win = self.start(harness.make_workdir())
        time.sleep(0.3 * harness.SLOWDOWN)
        demo.close_window(win)
        self.assertEqual(demo.wait(10), 0)
        self.assertEqual(demo.stderr(), b"")

    def test_audio_failures_are_silent(self):
        cases = [
            ("music file missing", dict(omit=("marrowby.ogg",)), "dummy"),
            ("music file not Ogg", dict(replace={"marrowby.ogg": b"not music"}), "dummy"),
            ("no such audio driver", {}, "no-such-driver"),
            ("default driver, no sound card", {}, None),
        ]
        for name, files, audio in cases:
            with self.subTest(name):
                win, status, err = harness.run_until_escape(harness.make_workdir(**files),
                                                            settle=0.5, audio=audio)
                self.assertIsNotNone(win, "no window; stderr: %r" % err)
                self.assertEqual(status, 0)
                self.assertEqual(err, b"")

    def test_ctrl_c_and_kill_end_the_demo(self):
        # Each signal ends the demo by its default action, whether the music plays,
        # has no file, or has no driver: starting the audio must not swallow them.
        harness.linux_only("death by a POSIX signal (the Windows group checks Ctrl+C)")
        for sig in (signal.SIGINT, signal.SIGTERM):
            for name, files, audio in [("music playing", {}, "dummy"),
                                       ("no music file", dict(omit=("marrowby.ogg",)), "dummy"),
                                       ("no audio driver", {}, "no-such-driver")]:
                with self.subTest(signal=sig.name, case=name):
                    demo, win = self.start(harness.make_workdir(**files), audio=audio)
                    time.sleep(0.3 * harness.SLOWDOWN)
                    demo.proc.send_signal(sig)
                    self.assertEqual(demo.wait(5), -sig, "the demo did not end by the signal")
                    self.assertEqual(demo.stderr(), b"")

    def test_music_plays_and_loops(self):
        work = harness.make_workdir(omit=("marrowby.ogg",))
        make_tone(os.path.join(work, "marrowby.ogg"), 1.0)
        raw = os.path.join(work, "out.raw")
        demo, win = self.start(work, audio="disk", env={"SDL_DISKAUDIOFILE": raw})
        # The disk driver writes at about real time: 3 s of output hold the 1 s
        # tone at least twice over.
        deadline = time.monotonic() + 20 * harness.SLOWDOWN
        while time.monotonic() < deadline:
            if os.path.exists(raw) and os.path.getsize(raw) >= 3 * 44100 * 4:
                break
            time.sleep(0.1)
        self.assertEqual(harness.escape(demo, win), 0)
        with open(raw, "rb") as f:
            data = f.read()
        frames = len(data) // 4
        self.assertGreaterEqual(frames, 3 * 44100, "less than 3 s of audio written")
        left = struct.unpack("<%dh" % (frames * 2), data[:frames * 4])[0::2]
        # Loud in every 100 ms window after the start-up (a stopped or unlooped
        # stream would fall silent after the first second).
        start = next(i for i, v in enumerate(left) if abs(v) > 1000)
        win_len = 4410
        for w in range(start, start + 3 * 44100 - win_len, win_len):
            peak = max(abs(v) for v in left[w:w + win_len])
            self.assertGreater(peak, 1000, "silence at %.2f s" % (w / 44100))

    def test_below_opengl_2_0_one_sentence_ends_start_up_before_any_frame_or_music(self):
        for version in ("1.1", "1.4", "1.5"):
            with self.subTest(version=version):
                d = harness.make_workdir()
                audio = os.path.join(d, "audio.raw")
                env = {harness.GL_VERSION: version, "SDL_DISKAUDIOFILE": audio}
                status, err = harness.run_to_exit(d, timeout=30, audio="disk", env=env)
                self.assertEqual(status, 255, err)
                self.assertRegex(err.decode(), harness.TOO_OLD % re.escape(version))
                self.assertFalse(os.path.exists(audio), "the audio device was opened")
                if harness.WRAPPER:
                    continue
                # Traced: GL is only asked questions, nothing is made, drawn or swapped.
                trace, wrapper, tenv = harness.tracer(d)
                self.assertEqual(harness.run_to_exit(d, 30, env=dict(env, **tenv),
                                                     wrapper=wrapper)[0], 255)
                calls = [c[1] for c in harness.traced_calls(trace)]
                self.assertIn("glGetString", calls)
                self.assertEqual([c for c in calls if not c.startswith(("glGet", "glX"))], [])

    def test_opengl_2_0_and_2_1_are_enough(self):
        for version in ("2.0", "2.1"):
            with self.subTest(version=version):
                win, status, err = harness.run_until_escape(harness.make_workdir(),
                                                            env={harness.GL_VERSION: version})
                self.assertIsNotNone(win, err)
                self.assertEqual((status, err), (0, b""))

    def test_an_x_server_the_demo_cannot_use_is_named_in_one_line(self):
        harness.linux_only("X11 itself (Wine needs a display to start)")
        no_glx = xvfb_without_glx(self)
        for env, line in (
                ({"DISPLAY": ""},
                 "no X display (DISPLAY is empty): the demo needs X11 or Xwayland"),
                ({"DISPLAY": "", "WAYLAND_DISPLAY": "wayland-0"},
                 "this Wayland session has no Xwayland (DISPLAY is empty): the demo needs it"),
                ({"DISPLAY": no_glx},
                 f"the X display '{no_glx}' offers no OpenGL (GLX): the demo needs OpenGL 2.0")):
            with self.subTest(line):
                status, err = harness.run_to_exit(harness.make_workdir(), env=env)
                self.assertEqual((status, err.decode()), (1, f"marrowby: {line}\n"))


if __name__ == "__main__":
    unittest.main()
