"""The capture tool as a process: raw frames that repeat exactly, videos that decode
with the asked length, size, rate and music, animated pictures, a frame at 2160p, the
release's video and pictures made twice, and the errors it reports (missing data,
ffmpeg missing or failing, bad options, too little memory or disk) with a non-zero status."""
import filecmp
import hashlib
import json
import os
import pathlib
import shutil
import stat
import struct
import subprocess
import tempfile
import sys
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "lib"))
from harness import DATA_FILES  # noqa: E402
from constants import cpp_constant  # noqa: E402
import picture  # noqa: E402

BIN = os.environ["CAPTURE_BIN"]
DATA = os.environ["MARROWBY_DATA"]
ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
WIDTH, HEIGHT = cpp_constant("kWindowWidth"), cpp_constant("kWindowHeight")
FRAME_BYTES = WIDTH * HEIGHT * 3


def workdir(omit=(), replace=None):
    """A temporary folder holding data/ with the seven files, less `omit`, with
    `replace` mapping names to new contents."""
    d = tempfile.mkdtemp(prefix="capture-")
    os.mkdir(os.path.join(d, "data"))
    replace = replace or {}
    for name in DATA_FILES:
        target = os.path.join(d, "data", name)
        if name in replace:
            with open(target, "wb") as f:
                f.write(replace[name])
        elif name not in omit:
            shutil.copy(os.path.join(DATA, name), target)
    return d


def capture(cwd, *args, env=None, wrap=()):
    e = dict(os.environ)
    e.update(env or {})
    p = subprocess.run([*wrap, BIN, *args], cwd=cwd, env=e, stdout=subprocess.PIPE,
                       stderr=subprocess.PIPE, timeout=300)
    return p.returncode, p.stdout, p.stderr.decode(errors="replace")


def frame_hashes(raw):
    return [hashlib.sha256(raw[i:i + FRAME_BYTES]).hexdigest()
            for i in range(0, len(raw), FRAME_BYTES)]


def probe(path):
    out = subprocess.run(
        ["ffprobe", "-v", "error", "-count_frames", "-of", "json", "-show_entries",
         "stream=codec_type,codec_name,profile,pix_fmt,width,height,r_frame_rate,"
         "nb_read_frames,bit_rate:format=duration", path], stdout=subprocess.PIPE,
        check=True).stdout
    info = json.loads(out)
    streams = {s["codec_type"]: s for s in info["streams"]}
    return streams, float(info["format"]["duration"])


def fake_ffmpeg(folder, script):
    """A folder for PATH holding an `ffmpeg` that runs the given shell lines."""
    path = os.path.join(folder, "ffmpeg")
    with open(path, "w") as f:
        f.write("#!/bin/sh\n" + script + "\n")
    os.chmod(path, stat.S_IRWXU)
    return folder


class RawFrames(unittest.TestCase):
    def test_two_captures_of_the_same_ticks_are_identical(self):
        d = workdir()
        status, _, err = capture(d, "--raw", "a.rgb", "--frames", "12")
        self.assertEqual(status, 0, err)
        with open(os.path.join(d, "a.rgb"), "rb") as f:
            first = f.read()
        # The second one to standard output: the same bytes whichever way they go.
        status, second, err = capture(d, "--raw", "-", "--frames", "12")
        self.assertEqual(status, 0, err)
        self.assertEqual(len(first), 12 * FRAME_BYTES)
        self.assertEqual(frame_hashes(first), frame_hashes(second))
        # Every frame at 60 per second is at least one tick on: all differ.
        self.assertEqual(len(set(frame_hashes(first))), 12)

    def test_raw_frames_need_neither_the_music_nor_ffmpeg(self):
        d = workdir(omit=["marrowby.ogg"])
        status, out, err = capture(d, "--raw", "-", "--frames", "1",
                                   env={"PATH": tempfile.mkdtemp()})
        self.assertEqual(status, 0, err)
        self.assertEqual(len(out), FRAME_BYTES)


class Videos(unittest.TestCase):
    def check_video(self, name, args, codecs, rate, frames, seconds):
        d = workdir()
        status, _, err = capture(d, "-o", name, *args)
        self.assertEqual(status, 0, err)
        self.assertIn("frame %d of %d" % (frames, frames), err)  # the progress line
        streams, duration = probe(os.path.join(d, name))
        v, a = streams["video"], streams.get("audio")
        self.assertEqual(v["codec_name"], codecs[0])
        self.assertEqual((v["width"], v["height"]), (WIDTH, HEIGHT))
        self.assertEqual(v["r_frame_rate"], rate)
        self.assertEqual(int(v["nb_read_frames"]), frames)
        self.assertIsNotNone(a, "no audio stream")
        self.assertEqual(a["codec_name"], codecs[1])
        self.assertAlmostEqual(duration, seconds, delta=0.03)

    def test_mp4_is_h264_and_aac_of_the_asked_length_and_rate(self):
        self.check_video("out.mp4", ["-d", "0.5", "-r", "30"], ("h264", "aac"), "30/1", 15, 0.5)

    def test_webm_is_vp9_and_opus(self):
        self.check_video("out.webm", ["-d", "0.4", "--fps", "25"], ("vp9", "opus"), "25/1", 10,
                         0.4)

    def test_the_music_loops_to_the_end_of_a_longer_video(self):
        d = workdir(omit=["marrowby.ogg"])
        subprocess.run(["ffmpeg", "-v", "error", "-f", "lavfi", "-i",
                        "sine=frequency=440:duration=0.3", "-ac", "2", "-c:a", "libvorbis",
                        os.path.join(d, "data", "marrowby.ogg")], check=True)
        status, _, err = capture(d, "-o", "long.mp4", "-d", "1.2", "-r", "10")
        self.assertEqual(status, 0, err)
        pcm = subprocess.run(["ffmpeg", "-v", "error", "-i", os.path.join(d, "long.mp4"),
                              "-map", "0:a", "-ac", "1", "-ar", "44100", "-f", "s16le", "-"],
                             stdout=subprocess.PIPE, check=True).stdout
        samples = struct.unpack("<%dh" % (len(pcm) // 2), pcm)
        self.assertAlmostEqual(len(samples) / 44100, 1.2, delta=0.05)
        # The tone sounds after its own 0.3 s have run out four times.
        tail = samples[int(0.95 * 44100):int(1.15 * 44100)]
        rms = (sum(s * s for s in tail) / len(tail)) ** 0.5
        self.assertGreater(rms, 1000)


class Pictures(unittest.TestCase):
    def test_webp_loops_forever_a_frame_every_few_ticks(self):
        d = workdir()
        status, _, err = capture(d, "-o", "demo.webp", "-d", "0.5", "-w", "320")
        self.assertEqual(status, 0, err)
        with open(os.path.join(d, "demo.webp"), "rb") as f:
            data = f.read()
        self.assertEqual((data[:4], data[8:12]), (b"RIFF", b"WEBP"))
        chunks, i = [], 12
        while i + 8 <= len(data):
            tag, size = data[i:i + 4], struct.unpack("<I", data[i + 4:i + 8])[0]
            chunks.append((tag, data[i + 8:i + 8 + size]))
            i += 8 + size + (size & 1)
        canvas = [body for tag, body in chunks if tag == b"VP8X"][0]
        self.assertEqual((int.from_bytes(canvas[4:7], "little") + 1,
                          int.from_bytes(canvas[7:10], "little") + 1), (320, 180))
        anim = [body for tag, body in chunks if tag == b"ANIM"][0]
        self.assertEqual(struct.unpack("<H", anim[4:6])[0], 0)  # loop count: forever
        durations = [int.from_bytes(body[12:15], "little") for tag, body in chunks
                     if tag == b"ANMF"]
        # 0.5 s at the default rate, a frame every kPictureTicks ticks (45 ms of 15 ms
        # ticks: 11 frames).
        frame_ms = cpp_constant("kPictureTicks") * cpp_constant("kTickMilliseconds")
        self.assertEqual(durations, [frame_ms] * round(500 / frame_ms))

    def test_gif(self):
        d = workdir()
        status, _, err = capture(d, "-o", "demo.gif", "--frames", "6", "-w", "240")
        self.assertEqual(status, 0, err)
        streams, _ = probe(os.path.join(d, "demo.gif"))
        self.assertEqual((streams["video"]["width"], streams["video"]["height"]), (240, 135))
        self.assertEqual(int(streams["video"]["nb_read_frames"]), 6)


class Sizes(unittest.TestCase):
    def test_the_release_video_and_pictures_made_twice_are_the_same(self):
        version = pathlib.Path(ROOT, "VERSION").read_text().split()[0]
        video, shot = f"marrowby-{version}-1080p60.mp4", f"marrowby-{version}-screenshot.png"
        runs = [tempfile.mkdtemp(prefix="release-media-") for _ in range(2)]
        for d in runs:  # SHA256SUMS as scripts/package left it, and an older screenshot's
            pathlib.Path(d, "SHA256SUMS").write_text(f"{'0' * 64}  a.zip\n{'1' * 64}  {shot}\n")
            subprocess.run(["bash", os.path.join(ROOT, "scripts", "release-media"), "--length",
                            "2", "--docs", os.path.join(d, "docs"), d], check=True,
                           env=dict(os.environ, MARROWBY_CAPTURE=BIN), stdout=subprocess.PIPE)
        for name in video, shot, "docs/screenshot.png", "docs/demo.webp":
            self.assertTrue(filecmp.cmp(*(os.path.join(d, name) for d in runs), False), name)
        streams, _ = probe(os.path.join(runs[0], video))
        v = streams["video"]
        self.assertEqual((v["codec_name"], v["profile"], v["pix_fmt"], v["width"], v["height"],
                          v["r_frame_rate"], v["nb_read_frames"], streams["audio"]["codec_name"]),
                         ("h264", "High", "yuv420p", 1920, 1080, "60/1", "120", "aac"))
        self.assertGreaterEqual(int(v["bit_rate"]), 6000000)
        data = pathlib.Path(runs[0], video).read_bytes()
        self.assertLess(data.index(b"moov"), data.index(b"mdat"))  # +faststart
        _, raw, _ = capture(runs[0], "--raw", "-", "-n", "1", "-s", "1920x1080", "--data", DATA,
                            "--tick", str(cpp_constant("kStillTick")))
        png = subprocess.run(["ffmpeg", "-v", "error", "-i", os.path.join(runs[0], shot), "-f",
                              "rawvideo", "-pix_fmt", "rgb24", "-"], stdout=subprocess.PIPE).stdout
        self.assertTrue(png == raw)  # the still at its tick
        sums = pathlib.Path(runs[0], "SHA256SUMS").read_text().split()[1::2]
        self.assertEqual(sums, ["a.zip", video, shot])
        self.assertEqual(subprocess.run(["sha256sum", "--check", "--ignore-missing", "--quiet",
                                         "SHA256SUMS"], cwd=runs[0]).returncode, 0)

    def test_the_reference_frame_at_2160p_is_the_reference_at_its_pixel_centres(self):
        # Every third pixel from the second is at a centre of the window's pixels, where
        # the window's frame is sampled. (Scaled down, a 1920x1080 frame averages across
        # edges that the window's does not: 1.6% of pixels or more beyond the slack.)
        raw = os.path.join(tempfile.mkdtemp(prefix="capture-"), "frame.rgb")
        w, h = WIDTH * 3, HEIGHT * 3
        subprocess.run([os.environ["DRAW_FRAME_BIN"], DATA, raw, str(w), str(h)], check=True)
        data = pathlib.Path(raw).read_bytes()
        rows = [data[y * w * 3:(y + 1) * w * 3] for y in range(1, h, 3)]
        small = b"".join(bytes(b for px in zip(r[3::9], r[4::9], r[5::9]) for b in px)
                         for r in rows)
        self.assertTrue(*picture.compare(small)[:2])


class Errors(unittest.TestCase):
    def assertRefused(self, result, *words, status=1):
        code, _, err = result
        self.assertEqual(code, status, err)
        self.assertTrue(any(line.startswith("capture: ") for line in err.splitlines()), err)
        for w in words:
            self.assertIn(w, err)

    def test_each_missing_data_file_is_named(self):
        for name in DATA_FILES:
            d = workdir(omit=[name])
            self.assertRefused(capture(d, "-o", "out.mp4", "-d", "1"), name)
            self.assertFalse(os.path.exists(os.path.join(d, "out.mp4")))
        self.assertRefused(capture(tempfile.mkdtemp(), "-o", "out.mp4"), "--data")

    def test_an_image_the_program_would_skip_stops_the_capture(self):
        d = workdir(replace={"texture3.tga": b"not an image"})
        self.assertRefused(capture(d, "-o", "out.mp4", "-d", "1"), "texture3.tga")
        self.assertFalse(os.path.exists(os.path.join(d, "out.mp4")))

    def test_a_shader_that_does_not_compile_stops_the_capture(self):
        d = workdir(replace={"simple.frag": b"void main() { nonsense }\n"})
        code, _, err = capture(d, "--raw", "out.rgb", "-n", "1")
        self.assertNotEqual(code, 0)
        self.assertIn("Shader compile error: simple.frag", err)

    def test_missing_ffmpeg(self):
        d = workdir()
        self.assertRefused(capture(d, "-o", "out.mp4", env={"PATH": tempfile.mkdtemp()}),
                           "ffmpeg not found")

    def test_a_failing_ffmpeg_is_a_failure(self):
        d = workdir()
        for script in ["exit 3", "cat >/dev/null; exit 1", "kill -TERM $$"]:
            path = fake_ffmpeg(tempfile.mkdtemp(), script)
            self.assertRefused(capture(d, "-o", "out.mp4", "-n", "3", env={"PATH": path}),
                               "ffmpeg failed")
        # Reading only part of the frames and claiming success is no success either.
        path = fake_ffmpeg(tempfile.mkdtemp(), "head -c 100 >/dev/null; exit 0")
        self.assertRefused(capture(d, "-o", "out.mp4", "-n", "3", env={"PATH": path}),
                           "before the last frame")

    def test_an_output_that_cannot_be_written(self):
        d = workdir()
        self.assertRefused(capture(d, "-o", "no/such/folder/out.mp4"), "no/such/folder")
        self.assertRefused(capture(d, "--raw", "no/such/folder/out.rgb"), "no/such/folder")
        self.assertRefused(capture(d, "-o", "out.avi"), ".mp4", ".webp")

    def test_bad_options(self):
        d = workdir()
        for args in [["--fps", "0"], ["--fps", "sixty"], ["-r", "1001"], ["-d", "-1"],
                     ["-d", "0"], ["--duration", "1.1234567"], ["-n", "0"], ["-w", "1281"],
                     ["-d", "1", "-n", "5"], ["--raw", "-", "-o", "a.mp4"], ["--bogus"],
                     ["--fps"], ["extra"], ["--size", "1920x1081"], ["-s", "3856x2169"],
                     ["-s", "656x369", "-o", "a.mp4"], ["-s", "640x360", "-w", "641"],
                     ["-o", "a.mp4", "--tick", "5"], ["-o", "a.png", "-n", "2"]]:
            code, _, err = capture(d, *args)
            self.assertEqual(code, 2, args)
            self.assertEqual(len(err.splitlines()), 1, args)
            self.assertIn("capture --help", err, args)

    def test_too_little_memory_or_disk_is_said_before_anything_starts(self):
        if os.geteuid() != 0 or subprocess.run(["unshare", "-m", "true"]).returncode != 0:
            self.skipTest("needs root and mount namespaces")
        d = workdir()
        pathlib.Path(d, "meminfo").write_text("MemTotal: 4000000 kB\nMemAvailable: 1000000 kB\n")
        os.mkdir(os.path.join(d, "small"))
        # A private mount namespace shows the tool less memory, or a small disk.
        for mount, args, words in [
                ("mount --bind meminfo /proc/meminfo", ["-s", "3840x2160"], ["3840x2", "memory"]),
                ("mount -t tmpfs -o size=8m tmpfs small",
                 ["--raw", "small/out.rgb", "-n", "2", "-s", "1920x1080"], ["12 MB", "8 MB"])]:
            wrap = ["unshare", "-m", "sh", "-c", mount + ' && exec "$@"', "sh"]
            code, _, err = capture(d, *args, wrap=wrap)
            self.assertEqual((code, len(err.splitlines())), (1, 1), err)  # before drawing
            for w in words:
                self.assertIn(w, err)
            self.assertEqual(os.listdir(os.path.join(d, "small")), [])

    def test_help(self):
        code, out, _ = capture(tempfile.mkdtemp(), "--help")
        self.assertEqual(code, 0)
        self.assertIn(b"usage: capture", out)


if __name__ == "__main__":
    unittest.main()
