"""What a host sees of the built bundle, through our own VST3 host tool.

Run by ctest with the host tool, the bundle and the preset tool as arguments.
"""
import os
import re
import subprocess
import sys
import tempfile
import unittest
import struct

HOST, BUNDLE, PRESETS = sys.argv[1:4]

EXPECTED_PARAMETERS = (
    [f"Partial {k} Level" for k in range(1, 17)]
    + ["Frame B Source", "Scan Position", "Scan LFO Rate", "Scan LFO Depth", "Scan Env Amount",
       "Spectral Decay", "Bit Depth", "Velocity -> Decay", "Amp Attack", "Amp Decay", "Amp Sustain",
       "Amp Release", "Mod Attack", "Mod Decay", "Mod Sustain", "Mod Release", "Output Level"]
)


def run(*args, check=True):
    result = subprocess.run([HOST, *args], capture_output=True, text=True, timeout=120)
    if check and result.returncode != 0:
        raise AssertionError(f"kestrune-host {' '.join(args)} failed:\n{result.stdout}\n{result.stderr}")
    return result


def info(*extra):
    fields, params = {}, []
    for line in run("info", BUNDLE, *extra).stdout.splitlines():
        m = re.match(r'param (\d+): "(.*)" label="(.*)" default=(\S+) value=(\S+) text="(.*)" steps=(\d+)$', line)
        if m:
            params.append({"index": int(m[1]), "name": m[2], "label": m[3], "default": float(m[4]),
                           "value": float(m[5]), "text": m[6]})
        elif ": " in line:
            key, value = line.split(": ", 1)
            fields[key] = value
    return fields, params


def read_wav_header(path):
    """The fmt chunk's fields and the frame count of a RIFF/WAVE file."""
    with open(path, "rb") as f:
        data = f.read()
    assert data[:4] == b"RIFF" and data[8:12] == b"WAVE", "not a WAV file"
    pos, fmt, frames = 12, None, None
    while pos + 8 <= len(data):
        chunk, size = data[pos:pos + 4], struct.unpack_from("<I", data, pos + 4)[0]
        if chunk == b"fmt ":
            tag, channels, rate, _, block_align, bits = struct.unpack_from("<HHIIHH", data, pos + 8)
            if tag == 0xFFFE:  # extensible: the real format is the sub-format's first two bytes
                tag = struct.unpack_from("<H", data, pos + 8 + 24)[0]
            fmt = {"format": tag, "channels": channels, "rate": rate, "bits": bits, "align": block_align}
        elif chunk == b"data":
            frames = size // fmt["align"]
        pos += 8 + size + (size & 1)
    return fmt, frames


class HostView(unittest.TestCase):
    def test_identity_and_processing_properties(self):
        fields, _ = info()
        expected = {"name": "Kestrune", "vendor": "Tamsivel Audio", "version": "1.4.1",
                    "category": "Instrument|Synth", "format": "VST3", "instrument": "yes",
                    "accepts-midi": "yes", "produces-midi": "no", "latency-samples": "0",
                    "tail-seconds": "5", "has-editor": "yes"}
        for key, value in expected.items():
            self.assertEqual(fields.get(key), value, key)

    def test_buses_have_no_input_and_a_stereo_or_mono_output(self):
        fields, _ = info()
        self.assertEqual(fields["input-buses"], "0")
        self.assertEqual(fields["output-buses"], "1")
        self.assertEqual(fields["output-bus 0"], '"Output" channels 2 enabled yes')
        self.assertEqual(fields["mono-output"], "supported")
        self.assertEqual(fields["stereo-output"], "supported")
        self.assertEqual(fields["surround-output"], "refused")

    def test_exactly_the_thirty_three_parameters_then_bypass(self):
        _, params = info()
        names = [p["name"] for p in params]
        self.assertEqual(names, EXPECTED_PARAMETERS + ["Bypass"])
        labels = {p["name"]: p["label"] for p in params}
        self.assertEqual(labels["Scan LFO Rate"], "Hz")
        self.assertEqual(labels["Output Level"], "dB")
        self.assertEqual([p["text"] for p in params if p["name"] in ("Frame B Source", "Bit Depth")], ["Saw", "Off"])

    def test_state_saved_by_one_instance_restores_in_another(self):
        with tempfile.TemporaryDirectory() as tmp:
            state = os.path.join(tmp, "state.bin")
            _, changed = info("--set", "3=0.25", "--set", "16=1", "--set", "32=0.5", "--set", "24=0.7",
                              "--save-state", state)
            _, restored = info("--load-state", state)
            self.assertEqual([(p["name"], p["text"]) for p in restored], [(p["name"], p["text"]) for p in changed])
            by_name = {p["name"]: p["text"] for p in restored}
            self.assertEqual(by_name["Frame B Source"], "Odd")
            self.assertEqual(by_name["Partial 4 Level"], "0.2500")

    def test_a_lesson_state_from_the_engine_loads_into_the_bundle(self):
        with tempfile.TemporaryDirectory() as tmp:
            state = os.path.join(tmp, "bells.bin")
            subprocess.run([PRESETS, "Lo-Fi Bells", state], check=True, timeout=60)
            _, params = info("--processor-state", state)
            by_name = {p["name"]: p["text"] for p in params}
            self.assertEqual(by_name["Bit Depth"], "8")
            self.assertEqual(by_name["Partial 13 Level"], "0.2500")
            self.assertEqual(by_name["Amp Decay"], "1.5000")

    def test_render_writes_a_wav_of_the_phrase_at_the_chosen_rate(self):
        with tempfile.TemporaryDirectory() as tmp:
            for rate, block, channels in ((44100, 64, 2), (96000, 512, 1)):
                out = os.path.join(tmp, f"r{rate}.wav")
                result = run("render", BUNDLE, "--out", out, "--rate", str(rate), "--block", str(block),
                             "--channels", str(channels), "--tail", "0.5", "--quiet")
                self.assertRegex(result.stdout, r"peak .* dBFS, RMS .* dBFS")
                fmt, frames = read_wav_header(out)
                self.assertEqual(fmt["format"], 3, "IEEE float")
                self.assertEqual(fmt["rate"], rate)
                self.assertEqual(fmt["channels"], channels)
                self.assertEqual(fmt["bits"], 32)
                self.assertEqual(frames, int(re.search(r": (\d+) samples", result.stdout)[1]))

    def test_bad_arguments_are_refused(self):
        for args in (["info"], ["play", BUNDLE], ["info", BUNDLE, "--set", "3=2"],
                     ["render", BUNDLE], ["info", BUNDLE, "--set", "99=0.5"],
                     ["info", "/nonexistent/Nothing.vst3"]):
            self.assertNotEqual(run(*args, check=False).returncode, 0, args)


if __name__ == "__main__":
    unittest.main(argv=[sys.argv[0]], verbosity=2)
