"""Hostile saved states loaded through the built bundle, the way a host hands a project's state back.

Each state goes to the plug-in's component through our host tool, after a parameter change that the state
must not undo. The process must live, and a state that cannot be read must leave every parameter as it was.
Run by ctest with the host tool, the bundle and the preset tool as arguments.
"""
import os
import re
import struct
import subprocess
import sys
import tempfile
import unittest

HOST, BUNDLE, PRESETS = sys.argv[1:4]
MAGIC = b"JUCEPrivateData"
PREVIOUS = ["--set", "3=0.25"]  # Partial 4 Level


def values(*args):
    result = subprocess.run([HOST, "info", BUNDLE, *PREVIOUS, *args], capture_output=True, text=True, timeout=120)
    if result.returncode != 0:
        raise AssertionError(f"the host tool ended with {result.returncode}:\n{result.stdout}\n{result.stderr}")
    params = re.findall(r'^param \d+: "(.*)" label=".*" default=\S+ value=(\S+) text="(.*)" steps=\d+$',
                        result.stdout, re.M)
    if len(params) != 34:
        raise AssertionError(f"expected 34 parameters, got:\n{result.stdout}")
    return {name: (value, text) for name, value, text in params}


def trailer(private_data=b"", size=None):
    """The wrapper's trailer: a zero, the private data, its size and the magic text."""
    size = len(private_data) if size is None else size
    return struct.pack("<q", 0) + private_data + struct.pack("<Q", size) + MAGIC


def processor_state(xml):
    text = xml.encode()
    return b"VC2!" + struct.pack("<I", len(text)) + text + b"\0"


class HostileStates(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.tmp = tempfile.TemporaryDirectory()
        bells = os.path.join(cls.tmp.name, "bells.state")
        subprocess.run([PRESETS, "Lo-Fi Bells", bells], check=True, timeout=60)
        with open(bells, "rb") as f:
            cls.bells = f.read()
        cls.previous = values()
        cls.loaded = values("--processor-state", cls.write("good", cls.bells + trailer()))
        assert cls.previous["Partial 4 Level"][1] == "0.2500"
        assert cls.loaded["Bit Depth"][1] == "8" and cls.loaded != cls.previous

    @classmethod
    def tearDownClass(cls):
        cls.tmp.cleanup()

    @classmethod
    def write(cls, name, data):
        path = os.path.join(cls.tmp.name, name)
        with open(path, "wb") as f:
            f.write(data)
        return path

    def after_loading(self, name, data):
        return values("--processor-state", self.write(name, data))

    def test_trailer_sizes_that_do_not_fit_change_nothing(self):
        state = self.bells + trailer()
        fits = len(state) - len(trailer())  # the largest size the bytes can hold
        for size in (0x7FFFFFFF, 0xFFFFFFFF, 0xFFFFFFFFFFFFFFFF, fits + 1, fits + 8, len(state)):
            with self.subTest(size=hex(size)):
                self.assertEqual(self.after_loading("size", self.bells + trailer(size=size)), self.previous)

    def test_a_trailer_alone_changes_nothing(self):
        for size in (0, 1, 0x7FFFFFFF):
            with self.subTest(size=size):
                self.assertEqual(self.after_loading("alone", struct.pack("<Q", size) + MAGIC), self.previous)

    def test_hostile_private_data_changes_nothing_but_the_bypass(self):
        nested = b"".join(b"a\0\0\1\1" for _ in range(200))  # type, no properties, one child, ...
        huge_child_count = b"JUCEPrivateData\0\0" + b"\4\xff\xff\xff\x7f" + b"a\0\0\0"
        for name, private in (("nested", nested), ("huge child count", huge_child_count),
                              ("junk", bytes(range(256)) * 4)):
            with self.subTest(private_data=name):
                after = self.after_loading("private", self.bells + trailer(private))
                after.pop("Bypass")
                expected = dict(self.loaded)
                expected.pop("Bypass")
                self.assertEqual(after, expected)

    def test_deep_nesting_changes_nothing(self):
        for depth in (9, 40000):
            xml = ('<?xml version="1.0" encoding="UTF-8"?> <PARAMETERS uiLanguage="fr">'
                   + "<PARAM>" * depth + "</PARAM>" * depth + '<PARAM id="partial4" value="1"/></PARAMETERS>')
            for name, data in (("bare", processor_state(xml)), ("with trailer", processor_state(xml) + trailer())):
                with self.subTest(depth=depth, state=name):
                    self.assertEqual(self.after_loading("deep", data), self.previous)

    def test_truncated_states_change_nothing_until_only_the_trailer_is_cut(self):
        state = self.bells + trailer()
        for length in (1, 8, 9, 12, len(self.bells) // 2, len(self.bells) - 2):
            with self.subTest(length=length):
                self.assertEqual(self.after_loading("cut", state[:length]), self.previous)
        for length in (len(self.bells), len(state) - 1):
            with self.subTest(length=length):
                self.assertEqual(self.after_loading("cut", state[:length]), self.loaded)


if __name__ == "__main__":
    unittest.main(argv=[sys.argv[0]], verbosity=2)
