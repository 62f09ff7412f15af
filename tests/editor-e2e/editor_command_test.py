"""`kestrune-host editor` as a user runs it: the plug-in's window in each interface language, a
screenshot of each once its page has painted, and nothing left running afterwards.

Run by ctest on a private X server (run-under-xvfb) with the host tool, the bundle and the folder
for the screenshots as arguments.
"""
import os
import queue
import signal
import struct
import subprocess
import sys
import tempfile
import threading
import time
import unittest
import uuid

HOST, BUNDLE, SCREENSHOTS = sys.argv[1:4]
LANGUAGES = ("en", "fr", "zh-Hans")


def processor_state(language):
    """The plug-in's own state bytes (the framework's binary XML) holding only the language."""
    text = f'<?xml version="1.0" encoding="UTF-8"?>\n<PARAMETERS uiLanguage="{language}"/>'.encode()
    return struct.pack("<II", 0x21324356, len(text)) + text + b"\0"


def processes_marked(token):
    """Pids of living processes whose environment carries the token."""
    found = []
    for entry in os.listdir("/proc"):
        if not entry.isdigit() or int(entry) == os.getpid():
            continue
        try:
            with open(f"/proc/{entry}/environ", "rb") as f:
                if token.encode() in f.read():
                    found.append(int(entry))
        except OSError:
            pass
    return found


def read_line(stream, timeout):
    """The next line of a child's output, or "" when none comes in time."""
    lines = queue.Queue()
    threading.Thread(target=lambda: lines.put(stream.readline()), daemon=True).start()
    try:
        return lines.get(timeout=timeout)
    except queue.Empty:
        return ""


def image_info(path, *arguments):
    return subprocess.run(["convert", path, *arguments, "info:"], capture_output=True, text=True,
                          check=True, timeout=60).stdout.strip()


def differing_pixels(a, b):
    result = subprocess.run(["compare", "-metric", "AE", "-fuzz", "4%", a, b, "null:"],
                            capture_output=True, text=True, timeout=60)
    return float(result.stderr.split()[0])


class EditorCommand(unittest.TestCase):
    shots = {}

    @classmethod
    def setUpClass(cls):
        os.makedirs(SCREENSHOTS, exist_ok=True)
        cls.scratch = tempfile.TemporaryDirectory()
        cls.runs = {}
        for language in LANGUAGES:
            state = os.path.join(cls.scratch.name, f"{language}.state")
            with open(state, "wb") as f:
                f.write(processor_state(language))
            shot = os.path.join(SCREENSHOTS, f"editor-{language}.png")
            if os.path.exists(shot):
                os.remove(shot)
            token = f"KESTRUNE_E2E_RUN={uuid.uuid4()}"
            key, value = token.split("=")
            result = subprocess.run(
                [HOST, "editor", BUNDLE, "--processor-state", state, "--screenshot", shot, "--seconds", "0"],
                capture_output=True, text=True, timeout=150, env={**os.environ, key: value})
            cls.runs[language] = (result, shot, token)

    @classmethod
    def tearDownClass(cls):
        cls.scratch.cleanup()

    def test_each_language_opens_saves_a_full_page_screenshot_and_closes(self):
        for language in LANGUAGES:
            with self.subTest(language=language):
                result, shot, _ = self.runs[language]
                self.assertEqual(result.returncode, 0, result.stderr)
                self.assertIn(f"screenshot: {shot} (860 x 930)", result.stdout)
                self.assertEqual(image_info(shot, "-format", "%w x %h"), "860 x 930")
                # The page lays out over the whole window: its lower right quarter (lessons and
                # keyboard) is drawn, not one empty colour.
                colours = int(image_info(shot, "-crop", "430x465+430+465", "-format", "%k"))
                self.assertGreater(colours, 100)

    def test_the_languages_differ_on_the_page(self):
        shots = {language: self.runs[language][1] for language in LANGUAGES}
        for a, b in (("en", "fr"), ("en", "zh-Hans"), ("fr", "zh-Hans")):
            with self.subTest(pair=(a, b)):
                self.assertGreater(differing_pixels(shots[a], shots[b]), 5000)

    def test_nothing_the_editor_started_is_left_running(self):
        for language in LANGUAGES:
            with self.subTest(language=language):
                token = self.runs[language][2].split("=")[1]
                deadline = time.monotonic() + 20
                while processes_marked(token) and time.monotonic() < deadline:
                    time.sleep(0.2)
                self.assertEqual(processes_marked(token), [])

    def test_it_plays_to_the_default_sound_device_or_says_there_is_none(self):
        # An ALSA setup of its own: the system's configuration with the null device as default.
        config = os.path.join(self.scratch.name, "asound.conf")
        with open(config, "w") as f:
            f.write("</usr/share/alsa/alsa.conf>\npcm.!default { type null }\n")
        no_card = {**os.environ, "ALSA_CONFIG_PATH": os.path.join(self.scratch.name, "missing.conf")}
        cases = [
            ([], {**os.environ, "ALSA_CONFIG_PATH": config}, "sound: the default ALSA device\n"),
            ([], no_card, "sound: no ALSA playback device ("),
            (["--silent"], no_card, None),
        ]
        for arguments, env, line in cases:
            with self.subTest(arguments=arguments, line=line):
                result = subprocess.run([HOST, "editor", BUNDLE, "--seconds", "1", *arguments], capture_output=True,
                                        text=True, timeout=120, env=env)
                self.assertEqual(result.returncode, 0, result.stderr)
                if line is None:
                    self.assertNotIn("sound:", result.stdout)
                else:
                    self.assertIn(line, result.stdout)
                self.assertEqual(result.stderr, "")

    def test_without_a_time_limit_it_stays_open_until_told_to_stop(self):
        for stop in (signal.SIGTERM, signal.SIGINT):
            with self.subTest(signal=stop.name):
                token = str(uuid.uuid4())
                shot = os.path.join(self.scratch.name, "open.png")
                host = subprocess.Popen([HOST, "editor", BUNDLE, "--silent", "--screenshot", shot],
                                        stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True,
                                        env={**os.environ, "KESTRUNE_E2E_RUN": token})
                try:
                    self.assertTrue(read_line(host.stdout, 120).startswith("screenshot: "))
                    time.sleep(0.5)
                    self.assertIsNone(host.poll(), "the window closed by itself")
                    host.send_signal(stop)
                    self.assertEqual(host.wait(timeout=60), 0, host.stderr.read())
                finally:
                    host.kill()
                    host.wait()
                deadline = time.monotonic() + 20
                while processes_marked(token) and time.monotonic() < deadline:
                    time.sleep(0.2)
                self.assertEqual(processes_marked(token), [])

    def test_refusals_are_clear(self):
        nowhere = {**os.environ, "DISPLAY": ":9999"}  # no X server answers there
        cases = [
            (["--seconds", "1"], nowhere, 1, 'cannot open the X display ":9999"'),
            (["--seconds", "soon"], os.environ, 2, "--seconds must lie between 0 and 86400"),
            (["--seconds", "-1"], os.environ, 2, "--seconds must lie between 0 and 86400"),
            (["--screenshot"], os.environ, 2, "--screenshot needs a value"),
            (["--silent", "--screenshot", "/nonexistent/editor.png"], os.environ, 1, "cannot write /nonexistent/"),
        ]
        for arguments, env, code, message in cases:
            with self.subTest(arguments=arguments):
                result = subprocess.run([HOST, "editor", BUNDLE, *arguments], capture_output=True, text=True,
                                        timeout=60, env=env)
                self.assertEqual(result.returncode, code, result.stderr)
                self.assertIn(message, result.stderr)


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1], verbosity=2)
