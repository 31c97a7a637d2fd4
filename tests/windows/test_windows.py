"""The Windows program under Wine (tests/windows/run-in-ci builds it and starts Xvfb):
unit tests, the reference frame, the user's folder, Ctrl+C, and the shared process
tests on the real marrowby.exe; then on scaled displays under Debian 13's Wine 10 in
a minimal root (MARROWBY_WINE10_ROOT). The Wine prefixes live only as long as this run."""
import glob
import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import unittest
from unittest import mock

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
BUILD = os.path.abspath(os.environ["MARROWBY_WINDOWS_BUILD"])
DIST = os.path.abspath(os.environ["MARROWBY_WINDOWS_DIST"])
PREFIX_DIR = tempfile.mkdtemp(prefix="marrowby-wine-")
os.environ.update({
    "WINEPREFIX": os.path.join(PREFIX_DIR, "prefix"), "WINEDEBUG": "-all",
    # Wine's own ALSA driver would print on the demo's stderr without a sound card;
    # the .NET and HTML engines are never needed and their installers only cost time.
    "WINEDLLOVERRIDES": "winealsa.drv=d;mscoree,mshtml=", "MARROWBY_WRAPPER": "wine",
    "MARROWBY_BIN": os.path.join(DIST, "marrowby.exe"),
    "MARROWBY_DATA": os.path.join(ROOT, "data"), "MARROWBY_BUILD": BUILD})
# The process group's cases, run again on the Windows program.
sys.path[:0] = [os.path.join(ROOT, "tests", "lib"), os.path.join(ROOT, "tests", "process")]
import harness  # noqa: E402
import pefile  # noqa: E402
import picture  # noqa: E402
import test_shaders  # noqa: E402
import test_shell  # noqa: E402
import test_textures  # noqa: E402


def wine(*args):
    return subprocess.run(["wine"] + list(args), capture_output=True, timeout=300)


class UnderWine(unittest.TestCase):
    def test_bit_exact_unit_tests_pass(self):
        r = wine(os.path.join(BUILD, "tests", "unit_tests.exe"))
        self.assertEqual(r.returncode, 0, r.stdout[-3000:] + r.stderr)
        # The projection's tan comes from msvcrt.dll here: its cases must have run.
        self.assertIn(b"[       OK ] Mat4Perspective.", r.stdout)

    def test_reference_frame_matches_the_linux_reference(self):
        out = os.path.join(PREFIX_DIR, "frame.rgb")
        # Wine's drive Z: is the Unix root.
        r = wine(os.path.join(BUILD, "tests", "draw_frame.exe"),
                 *("Z:" + p.replace("/", "\\") for p in (harness.DATA, out)))
        self.assertEqual(r.returncode, 0, r.stderr[-2000:])
        ok, differing, worst, mean = picture.compare(open(out, "rb").read())
        print(f"\npicture under Wine: {differing} pixels differ by more than "
              f"{picture.CHANNEL_SLACK}, worst {worst}, mean {mean:.4f}", file=sys.stderr)
        self.assertTrue(ok, (differing, worst, mean))

    def test_folder_holds_one_console_exe_needing_only_windows_dlls(self):
        version = open(os.path.join(ROOT, "VERSION")).readline().strip()
        self.assertEqual(os.path.basename(DIST), "marrowby-" + version)
        self.assertEqual(sorted(os.listdir(DIST)), sorted(harness.DATA_FILES + [
            "marrowby.exe", "README.txt", "LICENSE.txt", "THIRD-PARTY-NOTICES.txt"]))
        dump = subprocess.run(["x86_64-w64-mingw32-objdump", "-p", harness.BIN],
                              capture_output=True, text=True, check=True).stdout
        self.assertIn("(Windows CUI)", dump)  # a console program: stderr reaches cmd
        dlls = [line.split(":")[1].strip().lower() for line in dump.splitlines()
                if "DLL Name:" in line]
        system = {os.path.basename(p).lower() for p in glob.glob(os.path.join(
            os.environ["WINEPREFIX"], "drive_c", "windows", "system32", "*.dll"))}
        self.assertIn("opengl32.dll", dlls)
        self.assertEqual([d for d in dlls if d not in system], [])

    def test_exe_shows_its_icon_and_version_and_keeps_its_hardening(self):
        pe = pefile.PE(harness.BIN)
        for flag in ("HIGH_ENTROPY_VA", "DYNAMIC_BASE", "NX_COMPAT"):
            bit = pefile.DLL_CHARACTERISTICS["IMAGE_DLLCHARACTERISTICS_" + flag]
            self.assertTrue(pe.OPTIONAL_HEADER.DllCharacteristics & bit, flag)
        version = open(os.path.join(ROOT, "VERSION")).readline().strip()
        strings = {k.decode(): v.decode() for info in pe.FileInfo[0]
                   if hasattr(info, "StringTable")
                   for table in info.StringTable for k, v in table.entries.items()}
        self.assertEqual([strings.get(k) for k in ("ProductName", "ProductVersion",
                                                    "FileVersion", "OriginalFilename")],
                         ["marrowby", version, version, "marrowby.exe"])
        self.assertIn("marrowby developers", strings["LegalCopyright"])
        fixed = pe.VS_FIXEDFILEINFO[0]
        self.assertEqual("%d.%d.%d" % (fixed.FileVersionMS >> 16, fixed.FileVersionMS & 0xFFFF,
                                       fixed.FileVersionLS >> 16), version)
        # The icon group that freeglut looks up by name, and its images' sides (0: 256).
        groups = next(e for e in pe.DIRECTORY_ENTRY_RESOURCE.entries
                      if e.id == pefile.RESOURCE_TYPE["RT_GROUP_ICON"])
        glut = next(e for e in groups.directory.entries if str(e.name) == "GLUT_ICON")
        entry = glut.directory.entries[0].data.struct
        data = pe.get_data(entry.OffsetToData, entry.Size)
        self.assertEqual([data[6 + 14 * i] for i in range(data[4])], [16, 32, 48, 0])
        # The manifest as committed, with the id (1) that a program's start-up reads.
        manifest = next(e for e in pe.DIRECTORY_ENTRY_RESOURCE.entries if e.id == 24).directory
        entry = manifest.entries[0].directory.entries[0].data.struct
        data = pe.get_data(entry.OffsetToData, entry.Size)
        self.assertEqual((manifest.entries[0].id, data), (1, open(os.path.join(
            ROOT, "packaging", "windows", "marrowby.exe.manifest"), "rb").read()))

    def test_ctrl_c_in_the_console_ends_the_program(self):
        # Wine delivers SIGINT as the console's Ctrl+C. SDL's audio start-up would
        # otherwise catch it and make it a quit event that nobody reads.
        demo = harness.Demo(harness.make_workdir())
        self.addCleanup(demo.finish)
        win = demo.window()
        self.assertIsNotNone(win, demo.stderr())
        # The music starts before the first frame.
        self.assertTrue(demo.moving(win), "the picture never moved; stderr %r" % demo.stderr())
        demo.proc.send_signal(signal.SIGINT)
        self.assertIsNotNone(demo.wait(10), "still running 10 s after Ctrl+C")
        self.assertEqual(demo.stderr(), b"")


class DoubleClicked(unittest.TestCase):
    """marrowby.exe alone on a console of its own, as Explorer starts it: Wine's `start`
    makes one, and runs it in its own folder (a copy beside the data). Wine's message
    box trace (+msgbox) gives a box's text."""

    def test_a_fatal_failure_shows_its_message_in_a_box_until_dismissed(self):
        for files, env, shown in (
                ({}, {harness.GL_VERSION: "1.4"}, harness.TOO_OLD % "1\\.4"),
                (dict(omit=["simple.frag"]), {},
                 "^marrowby: cannot read simple.frag from the folder the demo was started in$"),
                (dict(replace={"simple.vert": test_shaders.CompileAndLink.BROKEN_VERT}), {},
                 "^Shader compile error: simple.vert\n.*error"),
                (dict(omit=["texture.tga"]), {}, None)):  # not fatal: no box, the demo goes on
            work = harness.make_workdir(**files)
            with self.subTest(shown), mock.patch.multiple(harness, BIN=shutil.copy(
                    harness.BIN, work), WRAPPER=["wine", "start", "/wait", "/unix"]):
                demo = harness.Demo(work, env=dict(env, WINEDEBUG="-all,+msgbox"))
                self.addCleanup(demo.finish)
                win = demo.window(pattern="^marrowby$" if shown else harness.TITLE_PATTERN)
                self.assertIsNotNone(win, demo.stderr())
                demo.close_window(win)  # the box's close button, or the demo's
                self.assertEqual(demo.wait(), 255 if shown else 0)
                boxes = re.findall(rb'MSGBOX_OnInit L"(.*)"', demo.stderr())
                self.assertEqual(len(boxes), 1 if shown else 0)
                for text in boxes:
                    self.assertRegex(text.decode().replace("\\n", "\n"), shown)


# Debian 12's Wine 8 treats every program as DPI-aware; Wine 10 stretches one whose
# manifest does not say it is, as Windows does.
@unittest.skipUnless(os.environ.get("MARROWBY_WINE10_ROOT"), "no Wine 10 root (needs root)")
class OnAScaledDisplay(unittest.TestCase):
    def test_window_keeps_1280x720_and_the_picture_at_96_144_and_192_dpi(self):
        wine10 = [os.path.join(ROOT, "scripts", "in-linux-root"), os.environ[
            "MARROWBY_WINE10_ROOT"], "env", "WINEPREFIX=" + PREFIX_DIR + "/10", "WINEARCH=win64"]
        work = harness.make_workdir()  # in /tmp, which the root sees
        for path in (harness.BIN, os.path.join(BUILD, "tests", "draw_frame.exe")):
            shutil.copy(path, work)
        # The real program, then the reference frame in a window that the program's own
        # start-up code makes, with the same manifest; the scale is read as a server starts.
        for dpi, exe in ((d, e) for d in (96, 144, 192) for e in ("marrowby", "draw_frame")):
            with self.subTest(dpi=dpi, exe=exe):
                subprocess.run(wine10 + ["sh", "-c", "wineserver -k; wine reg add 'HKCU\\Control "
                                f"Panel\\Desktop' /v LogPixels /t REG_DWORD /d {dpi} /f && "
                                "wineserver -w"], cwd=work, capture_output=True, check=True)
                with mock.patch.multiple(harness, WRAPPER=wine10 + ["wine"], BIN=exe + ".exe"):
                    demo = harness.Demo(work)
                self.addCleanup(demo.finish)
                win = demo.window(timeout=60)
                self.assertEqual(test_shell.window_geometry(win), (harness.TITLE, 1280, 720))
                if exe == "marrowby":
                    self.assertTrue(demo.moving(win, timeout=60), "the picture never moved")
                else:
                    self.assertTrue(harness.poll(lambda: picture.compare(subprocess.run(
                        ["import", "-silent", "-window", win, "-depth", "8", "rgb:-"],
                        capture_output=True, check=True).stdout)[0], 60), "not the picture")
                self.assertEqual((harness.escape(demo, win), demo.stderr()), (0, b""))


def main():
    loader = unittest.defaultTestLoader
    suite = unittest.TestSuite(loader.loadTestsFromModule(m) for m in (
        sys.modules[__name__], test_shell, test_shaders, test_textures))
    try:
        subprocess.run(["wineboot", "-i"], check=True, capture_output=True, timeout=300)
        subprocess.run(["wineserver", "-w"], check=True, timeout=300)
        result = unittest.TextTestRunner(verbosity=2).run(suite)
    finally:
        subprocess.run(["wineserver", "-k"], capture_output=True)
        shutil.rmtree(PREFIX_DIR, True)
    failed = len(result.failures) + len(result.errors) + len(result.unexpectedSuccesses)
    passed = result.testsRun - failed - len(result.skipped)
    print(f"windows: {passed} passed, {failed} failed, {len(result.skipped)} skipped")
    return 0 if failed == 0 else 1


if __name__ == "__main__":
    sys.exit(main())
