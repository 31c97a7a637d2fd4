"""The application shell as a process: window, keys, closing, silent audio failures,
the music playing in a loop, and what a system that cannot run the demo is told."""
import os
import re
import signal
import struct
import subprocess
import sys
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


class Shell(unittest.TestCase):
    def start(self, workdir, **kw):
        """The demo started in `workdir`, once its window shows a moving picture."""
        demo = harness.Demo(workdir, **kw)
        self.addCleanup(demo.finish)
        win = demo.window()
        self.assertIsNotNone(win, "no window appeared; stderr: %r" % demo.stderr())
        self.assertTrue(demo.moving(win), "the picture never moved; stderr: %r" % demo.stderr())
        return demo, win

    def test_window_keys_and_escape(self):
        demo, win = self.start(harness.make_workdir())
        self.assertEqual(window_geometry(win), (harness.TITLE, 1280, 720))
        for key in ("a", "A", "q", "space", "Return"):
            demo.key(win, key)
        # Frames drawn after these keys have been read: GLUT reads what has arrived
        # before it draws again.
        self.assertTrue(demo.moving(win), "a key other than Escape ended the demo")
        self.assertEqual(harness.escape(demo, win), 0)
        self.assertEqual(demo.stderr(), b"")

    def test_closing_the_window_ends_the_demo(self):
        demo, win = self.start(harness.make_workdir())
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
                                                            audio=audio)
                self.assertIsNotNone(win, "no window; stderr: %r" % err)
                self.assertEqual((status, err), (0, b""))

    def test_ctrl_c_and_kill_end_the_demo(self):
        # Each signal ends the demo by its default action, whether the music plays,
        # has no file, or has no driver: starting the audio, done by the first frame,
        # must not swallow them.
        harness.linux_only("death by a POSIX signal (the Windows group checks Ctrl+C)")
        for sig in (signal.SIGINT, signal.SIGTERM):
            for name, files, audio in [("music playing", {}, "dummy"),
                                       ("no music file", dict(omit=("marrowby.ogg",)), "dummy"),
                                       ("no audio driver", {}, "no-such-driver")]:
                with self.subTest(signal=sig.name, case=name):
                    demo, win = self.start(harness.make_workdir(**files), audio=audio)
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
        harness.poll(lambda: os.path.exists(raw) and os.path.getsize(raw) >= 3 * 44100 * 4)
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
                env = {harness.GL_VERSION: version, "SDL_DISKAUDIOFILE": d + "/audio.raw"}
                status, err = harness.run_to_exit(d, audio="disk", env=env)
                self.assertEqual(status, 255, err)
                self.assertRegex(err.decode(), harness.TOO_OLD % re.escape(version))
                self.assertFalse(os.path.exists(d + "/audio.raw"), "the audio device opened")
                if not harness.WRAPPER:  # traced: GL is asked, nothing is made or drawn
                    calls = {c[1] for c in harness.trace_demo(d, None, env)[1]}
                    self.assertEqual({c for c in calls if not c.startswith(("glX", "glGet"))},
                                     set())

    def test_opengl_2_0_and_2_1_are_enough(self):
        for version in ("2.0", "2.1"):
            win, status, err = harness.run_until_escape(harness.make_workdir(),
                                                        env={harness.GL_VERSION: version})
            self.assertEqual((win is not None, status, err), (True, 0, b""), version)

    def test_no_x_display_is_named_in_one_line(self):
        harness.linux_only("X11 itself (Wine needs a display to start)")
        for wayland, line in (
                ("", "no X display (DISPLAY is empty): the demo needs X11 or Xwayland"),
                ("wayland-0", "this Wayland session has no Xwayland (DISPLAY is empty): "
                              "the demo needs it")):
            status, err = harness.run_to_exit(harness.make_workdir(),
                                              env={"DISPLAY": "", "WAYLAND_DISPLAY": wayland})
            self.assertEqual((status, err.decode()), (1, f"marrowby: {line}\n"))


if __name__ == "__main__":
    unittest.main()
