"""Hosts ask whether a plug-in has an editor by making a view and releasing it without attaching it;
our host tool does it through the framework's hasEditor(), in `info` and before opening the window in
`editor`. On a display such a view must start no browser helper: only a window that is shown does.

Run by ctest on a private X server (run-under-xvfb) with the host tool and the bundle as arguments.
"""
import os
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from recorded_helper_starts import RecordedHelperStarts  # noqa: E402

HOST, BUNDLE = sys.argv[1:3]


class UnattachedView(unittest.TestCase):
    def setUp(self):
        folder = tempfile.TemporaryDirectory()
        self.addCleanup(folder.cleanup)
        self.recorded = RecordedHelperStarts(BUNDLE, folder.name)

    def run_host(self, *arguments):
        result = subprocess.run([HOST, *arguments], capture_output=True, text=True, timeout=120,
                                env=self.recorded.environment())
        self.assertEqual(result.returncode, 0, f"kestrune-host {' '.join(arguments)}:\n{result.stdout}\n{result.stderr}")
        return result.stdout

    def test_info_tells_of_the_editor_without_starting_a_helper(self):
        self.assertIn("has-editor: yes", self.run_host("info", self.recorded.bundle).splitlines())
        self.assertEqual(self.recorded.starts(), [], "asking whether there is an editor started a browser helper")

    def test_the_editor_window_starts_exactly_one_helper(self):
        self.run_host("editor", self.recorded.bundle, "--seconds", "1", "--silent")
        self.assertEqual(len(self.recorded.starts()), 1, "only the window that is shown starts a helper")


if __name__ == "__main__":
    unittest.main(argv=[sys.argv[0]], verbosity=2)
