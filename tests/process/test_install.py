"""The installed layout: `cmake --install` puts the program and its data files
under share/marrowby and a launcher in bin that starts it there, from anywhere."""
import os
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "lib"))
import harness  # noqa: E402


class Install(unittest.TestCase):
    def test_launcher_runs_the_demo_in_its_data_folder(self):
        prefix = tempfile.mkdtemp(prefix="marrowby-prefix-")
        subprocess.run(["cmake", "--install", harness.BUILD, "--prefix", prefix],
                       check=True, stdout=subprocess.DEVNULL)
        share = os.path.join(prefix, "share", "marrowby")
        self.assertEqual(sorted(os.listdir(share)), sorted(harness.DATA_FILES + ["marrowby"]))
        for name in harness.DATA_FILES:
            with open(os.path.join(share, name), "rb") as a, \
                    open(os.path.join(harness.DATA, name), "rb") as b:
                self.assertEqual(a.read(), b.read(), name)

        # Started from an unrelated directory, through a symlink to the launcher.
        elsewhere = tempfile.mkdtemp(prefix="marrowby-cwd-")
        link = os.path.join(elsewhere, "run-it")
        os.symlink(os.path.join(prefix, "bin", "marrowby"), link)
        win, status, err = harness.run_until_escape(elsewhere, program=link)
        self.assertIsNotNone(win, "the installed demo opened no window")
        self.assertEqual(status, 0)
        self.assertEqual(err, b"", "the installed demo did not find its files")

if __name__ == "__main__":
    unittest.main()
