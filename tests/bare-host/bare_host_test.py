"""The plug-in's window in kestrune_bare_host, a VST3 host without the framework that keeps Xlib's
default X error handling (any X error ends it) and serves the plug-in through its run loop, as
GTK-based hosts do.

Run by ctest on a private X server (run-under-xvfb), one scenario per test:
    bare_host_test.py HOST BUNDLE [--window-manager openbox] [--run-loop lax] Scenarios.test_name
With --window-manager openbox, openbox runs on that display before the host starts. With
--run-loop lax the host serves the plug-in as hosts with a lax run loop do (--lax-run-loop).

Every scenario shows the page, drags a drawbar with the real pointer and checks that the drag
reached the controller, and ends with what any host needs: status 0, no X error on the host's
standard error, no note from the host (nothing it could not survive), no run loop registration
left once every view is removed, no helper left as the host's child once the module is unloaded (running or
unreaped), and no helper or WebKit process left from the host.
"""
import argparse
import collections
import os
import queue
import signal
import subprocess
import sys
import tempfile
import threading
import time
import unittest
import uuid

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from processes import living_processes  # noqa: E402
from recorded_helper_starts import RecordedHelperStarts  # noqa: E402

parser = argparse.ArgumentParser()
parser.add_argument("host")
parser.add_argument("bundle")
parser.add_argument("--window-manager", choices=("none", "openbox"), default="none")
parser.add_argument("--run-loop", choices=("strict", "lax"), default="strict")
ARGS, TEST_NAMES = parser.parse_known_args()

DESIGN_WIDTH, DESIGN_HEIGHT = 860, 930
PARCHMENT = (245, 230, 211)
WHITE, BLACK = (255, 255, 255), (0, 0, 0)
DRAGGED_HARMONIC = 3  # its level is the parameter at index harmonic - 1
ORGAN_LESSON = (381, 719)  # the lesson's button, in the page's design frame
MARK = "KESTRUNE_BARE_HOST_RUN"
BROWSER_PROCESS_NAMES = ("kestrune-webvie", "WebKitWebProces", "WebKitNetworkPr")  # /proc cuts names at 15
CLOSE_BOUND_MS = 3000  # a hang check, not a speed test
FIRST_SIZES = {"1024x768": (627, 678), "800x600": (516, 558)}
# The plug-in gives up after three quick deaths in a row (each within 5 s of the helper's start). The
# first kill may not be a quick death, nor, on a loaded machine, a later one.
CRASH_LOOP_FEWEST_KILLS = 3
CRASH_LOOP_MOST_KILLS = 8
COMEBACK_SECONDS = 60  # a lost helper is replaced at once; on a loaded machine it can take seconds to appear


def drawbar_point(harmonic, level):
    """Where a level lies on a drawbar's track, in the page's design frame (level 0 at the bottom)."""
    return 44 + 49 * (harmonic - 1) + 17, 99 + 168 * (1 - level)


def wait_until(condition, timeout, interval=0.1):
    """The condition's first true answer, or its last answer once the time is up."""
    deadline = time.monotonic() + timeout
    while True:
        answer = condition()
        if answer or time.monotonic() > deadline:
            return answer
        time.sleep(interval)


def left_after(find, timeout):
    """What find() still answers once the time is up, or its first empty answer."""
    deadline = time.monotonic() + timeout
    while (found := find()) and time.monotonic() < deadline:
        time.sleep(0.1)
    return found


def descendants(root):
    """pid → name of the living processes below root."""
    processes = living_processes()
    children = collections.defaultdict(list)
    for pid, (_, parent) in processes.items():
        children[parent].append(pid)
    found, todo = {}, [root]
    while todo:
        for child in children[todo.pop()]:
            found[child] = processes[child][0]
            todo.append(child)
    return found


def processes_marked(token):
    """Pids of living processes whose environment carries the token."""
    found = []
    for pid in living_processes():
        if pid == os.getpid():
            continue
        try:
            with open(f"/proc/{pid}/environ", "rb") as f:
                if token.encode() in f.read():
                    found.append(pid)
        except OSError:
            pass
    return found


def windows_of(pid):
    """The viewable X windows a process has marked as its own (_NET_WM_PID)."""
    result = subprocess.run(["xdotool", "search", "--onlyvisible", "--pid", str(pid)], capture_output=True, text=True,
                            timeout=30)
    return [int(w) for w in result.stdout.split()]


def xdotool(*arguments, timeout=30):
    subprocess.run(["xdotool", *map(str, arguments)], check=True, timeout=timeout)


class Capture:
    """A window's pixels as the X server has them."""

    def __init__(self, window):
        self.width = self.height = 0
        self.colours = collections.Counter()
        try:
            result = subprocess.run(["import", "-silent", "-window", str(window), "-depth", "8", "ppm:-"],
                                    capture_output=True, timeout=10)
        except subprocess.TimeoutExpired:
            return
        if result.returncode != 0:
            return
        # Binary PPM: "P6", width, height and maximum, each after white space, then RGB bytes.
        fields, position = [], 0
        data = result.stdout
        while len(fields) < 4:
            while data[position:position + 1].isspace():
                position += 1
            end = position
            while not data[end:end + 1].isspace():
                end += 1
            fields.append(data[position:end])
            position = end
        pixels = data[position + 1:]
        self.width, self.height = int(fields[1]), int(fields[2])
        self.colours = collections.Counter(pixels[i:i + 3] for i in range(0, len(pixels) - 2, 3))

    def share(self, colour, tolerance=11):
        total = sum(self.colours.values())
        near = sum(n for rgb, n in self.colours.items()
                   if all(abs(a - b) <= tolerance for a, b in zip(rgb, colour)))
        return near / total if total else 0.0

    def shows_page(self):
        return len(self.colours) > 500 and self.share(PARCHMENT) > 0.25

    def shows_message(self):
        """The plug-in's own words where the page would be: black text on white."""
        return self.share(PARCHMENT) < 0.05 and self.share(WHITE) > 0.8 and self.share(BLACK, tolerance=100) > 0.0002

    def __str__(self):
        return (f"{self.width} x {self.height}, {len(self.colours)} colours, "
                f"{self.share(PARCHMENT):.2f} of it parchment, {self.share(WHITE):.2f} white, "
                f"{self.share(BLACK, tolerance=100):.4f} dark")


class BareHost:
    """kestrune_bare_host with the bundle (or another), driven through its standard input."""

    def __init__(self, bundle=None, environment=None):
        self.token = str(uuid.uuid4())
        mode = ["--lax-run-loop"] if ARGS.run_loop == "lax" else []
        self.process = subprocess.Popen([ARGS.host, *mode, bundle or ARGS.bundle], stdin=subprocess.PIPE,
                                        stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True,
                                        env={**(environment or os.environ), MARK: self.token})
        self.lines = queue.Queue()
        self.events = []  # every line that is not an answer, in order
        self.error_text = []
        self.windows = {}
        self.readers = [threading.Thread(target=self._read_lines, daemon=True),
                        threading.Thread(target=self._read_errors, daemon=True)]
        for reader in self.readers:
            reader.start()
        self._next_line(time.monotonic() + 120, "ready")

    def _read_lines(self):
        for line in self.process.stdout:
            self.lines.put(line.rstrip("\n"))
        self.lines.put(None)

    def _read_errors(self):
        for line in self.process.stderr:
            self.error_text.append(line)

    def stderr(self):
        return "".join(self.error_text)

    def _ended(self, waiting_for):
        self.process.wait(timeout=30)
        for reader in self.readers:
            reader.join(timeout=10)
        return AssertionError(f"the host ended with status {self.process.returncode} waiting for "
                              f"'{waiting_for}'; its standard error:\n{self.stderr()}")

    def _next_line(self, deadline, waiting_for):
        try:
            line = self.lines.get(timeout=max(0.0, deadline - time.monotonic()))
        except queue.Empty:
            raise AssertionError(f"no answer to '{waiting_for}' in time; standard error:\n{self.stderr()}")
        if line is None:
            self.lines.put(None)
            raise self._ended(waiting_for)
        return line

    def send(self, command, timeout=60):
        """The host's answer to the command; lines before it are kept as events."""
        try:
            self.process.stdin.write(command + "\n")
            self.process.stdin.flush()
        except BrokenPipeError:
            raise self._ended(command)
        deadline = time.monotonic() + timeout
        while True:
            line = self._next_line(deadline, command)
            if line.startswith(("ok", "error")):
                return line
            self.events.append(line)

    def ok(self, command, timeout=60):
        """The fields after "ok <command>", failing on any other answer."""
        answer = self.send(command, timeout)
        if not answer.startswith(f"ok {command.split()[0]}"):
            raise AssertionError(f"'{command}' was answered '{answer}'; standard error:\n{self.stderr()}")
        return [int(f) if f.lstrip("-").isdigit() else f for f in answer.split()[2:]]

    def open(self, instance=0):
        window, width, height = self.ok(f"open {instance}")
        self.windows[instance] = window
        return width, height

    def parameter(self, index, instance=0):
        """(id, normalised value) of a parameter, as the controller has it."""
        fields = self.send(f"param {index} {instance}").split()
        if fields[:2] != ["ok", "param"]:
            raise AssertionError(" ".join(fields))
        return int(fields[3]), float(fields[4])

    def take_events(self):
        """Moves lines that came without a command into the events; their count."""
        while True:
            try:
                line = self.lines.get_nowait()
            except queue.Empty:
                return len(self.events)
            if line is None:
                self.lines.put(None)
                return len(self.events)
            self.events.append(line)

    def notes(self):
        """The host's notes so far: what it could not have survived as the host it plays."""
        self.take_events()
        return [e for e in self.events if e.startswith("note:")]

    def assert_running(self, waiting_for):
        if self.process.poll() is not None:
            raise self._ended(waiting_for)

    def browser_processes(self):
        self.assert_running("its browser processes")
        return {pid: name for pid, name in descendants(self.process.pid).items() if name in BROWSER_PROCESS_NAMES}

    def helpers(self):
        return [pid for pid, name in self.browser_processes().items() if name == BROWSER_PROCESS_NAMES[0]]

    def finish(self, command="quit", timeout=60):
        """Sends quit (or exit) and closes the input; the host's status."""
        try:
            self.process.stdin.write(command + "\n")
            self.process.stdin.close()
        except BrokenPipeError:
            pass
        try:
            self.process.wait(timeout=timeout)
        except subprocess.TimeoutExpired:
            self.process.kill()
            self.process.wait()
            raise AssertionError(f"the host did not end within {timeout} s of '{command}'")
        for reader in self.readers:
            reader.join(timeout=10)
        self.take_events()
        return self.process.returncode

    def kill(self):
        if self.process.poll() is None:
            self.process.kill()
            self.process.wait()
        for stream in (self.process.stdin, self.process.stdout, self.process.stderr):
            try:
                stream.close()
            except OSError:
                pass


class Scenarios(unittest.TestCase):
    maxDiff = None  # every note the host printed
    def setUp(self):
        if ARGS.window_manager == "openbox":
            self.start_openbox()

    def start_openbox(self):
        folder = tempfile.mkdtemp()
        started = os.path.join(folder, "started")
        openbox = subprocess.Popen(["openbox", "--sm-disable", "--startup", f"touch {started}"],
                                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)

        def stop():
            openbox.terminate()
            openbox.wait(timeout=30)
            os.remove(started)
            os.rmdir(folder)

        self.addCleanup(stop)
        self.assertTrue(wait_until(lambda: os.path.exists(started), 30), "openbox did not start")

    def start_host(self, bundle=None, environment=None):
        host = BareHost(bundle, environment)
        self.addCleanup(host.kill)
        return host

    def start_host_recording_helper_starts(self):
        folder = tempfile.TemporaryDirectory()
        self.addCleanup(folder.cleanup)
        recorded = RecordedHelperStarts(ARGS.bundle, folder.name)
        return self.start_host(recorded.bundle, recorded.environment()), recorded

    # What every scenario checks.

    def assert_page_shown(self, host, instance=0, size=None):
        """Waits for the page to be drawn over the instance's window."""
        window = host.windows[instance]

        def page():
            host.assert_running("the page")
            return (capture := Capture(window)).shows_page() and capture

        capture = wait_until(page, 60, interval=0.2)
        if not capture:
            self.fail(f"the page is not drawn in window {window}: {Capture(window)}")
        if size is not None:
            self.assertEqual((capture.width, capture.height), tuple(size))
        return capture

    def assert_drag_reaches_controller(self, host, instance=0):
        """Drags the drawbar with the pointer: the controller's value follows inside one gesture."""
        index = DRAGGED_HARMONIC - 1
        parameter_id, before = host.parameter(index, instance)
        target = 0.25 if before > 0.5 else 0.75
        x, y, width, height = host.ok(f"geometry {instance}")

        def on_screen(level):
            px, py = drawbar_point(DRAGGED_HARMONIC, level)
            return x + round(px * width / DESIGN_WIDTH), y + round(py * height / DESIGN_HEIGHT)

        mark = host.take_events()
        xdotool("mousemove", x + 2, y + 2, "mousemove", "--sync", *on_screen(0.5), "mousedown", "1",
                "mousemove", "--sync", *on_screen((0.5 + target) / 2), "mousemove", "--sync", *on_screen(target),
                "mouseup", "1")

        def edits():
            host.take_events()
            prefix = f"edit {instance} "
            return [e[len(prefix):].split()[0] for e in host.events[mark:]
                    if e.startswith(prefix) and e.split()[3] == str(parameter_id)]

        def reached():
            return abs(host.parameter(index, instance)[1] - target) < 0.04 and "end" in edits()

        wait_until(reached, 30, interval=0.2)
        value = host.parameter(index, instance)[1]
        self.assertAlmostEqual(value, target, delta=0.04,
                               msg=f"drawbar {DRAGGED_HARMONIC} of instance {instance} was dragged to {target}")
        gesture = edits()
        self.assertGreater(len(gesture), 2, gesture)
        self.assertEqual((gesture[0], gesture[-1]), ("begin", "end"), gesture)
        self.assertEqual(set(gesture[1:-1]), {"perform"}, gesture)

    def close(self, host, instance=0):
        (milliseconds,) = host.ok(f"close {instance}")
        self.assertLess(milliseconds, CLOSE_BOUND_MS, "closing the window took too long")
        del host.windows[instance]
        if not host.windows:
            self.assertEqual(host.ok("registrations"), [0, 0],
                             "run loop registrations left once every view was removed; the host's notes: " +
                             "; ".join(host.notes()))

    def assert_browser_gone(self, host):
        left = left_after(host.browser_processes, 20)
        self.assertFalse(left, f"still running with every window closed: {left}")

    def assert_clean_end(self, host, command="quit"):
        status = host.finish(command)
        errors = host.stderr()
        for word in ("X Error", "BadWindow", "BadAtom", "BadDrawable", "BadMatch"):
            self.assertNotIn(word, errors)
        self.assertEqual(host.notes(), [])
        self.assertEqual(status, 0, errors)
        if command == "quit":
            self.assertIn("ok quit", host.events, "the host did not finish unloading the plug-in")
            # Once the module is unloaded nothing could reap a helper, or stop it. (The framework itself leaves
            # a gsettings child unreaped when it takes over 200 ms to answer: not ours to judge here.)
            helpers_left = [e for e in host.events if e.startswith("left ") and e.split()[3] == BROWSER_PROCESS_NAMES[0]]
            self.assertEqual(helpers_left, [], "helpers left once the module was unloaded")
        left = left_after(lambda: processes_marked(host.token), 20)
        names = living_processes()
        self.assertFalse(left, "processes of the host are still running: " +
                         ", ".join(f"{pid} {names.get(pid, ('?',))[0]}" for pid in left))

    def close_and_end(self, host, instance=0):
        """Closes the last open window, checks that its browser is gone, and quits cleanly."""
        self.close(host, instance)
        self.assert_browser_gone(host)
        self.assert_clean_end(host)

    def open_with_page(self, host, instance=0):
        size = host.open(instance)
        self.assert_page_shown(host, instance, size=size)
        self.assert_drag_reaches_controller(host, instance)
        return size

    def kill_helper(self, host, wait, otherwise=lambda: None, interval=0.02):
        """SIGKILLs the instance's helper; the helper the plug-in starts next within wait seconds, else the
        first answer otherwise() gives meanwhile, or None."""
        (helper,) = host.helpers()
        os.kill(helper, signal.SIGKILL)

        def outcome():
            successors = [p for p in host.helpers() if p != helper]
            return successors[0] if successors else otherwise()

        return wait_until(outcome, wait, interval=interval)

    def kill_helper_and_wait_for_next(self, host):
        """SIGKILLs the instance's helper; the page comes back through a helper the plug-in starts."""
        successor = self.kill_helper(host, 30)
        self.assertTrue(successor, "no helper was started after the helper was killed")

        # Drawn in the new helper's own window, not left over from the old one.
        def page():
            host.assert_running("the new helper's page")
            return any(Capture(w).shows_page() for w in windows_of(successor))

        shown = wait_until(page, 60, interval=0.2)
        self.assertTrue(shown, f"the page of the new helper {successor} is not drawn")
        self.assertEqual(host.notes(), [], "the host noted something while the helper was replaced")
        return successor

    # The scenarios.

    def test_open_resize_hide_show_close_and_reopen(self):
        host = self.start_host()
        width, height = self.open_with_page(host)
        self.assertEqual((width, height), (DESIGN_WIDTH, DESIGN_HEIGHT))

        smaller = host.ok(f"resize {round(DESIGN_WIDTH * 0.8)} {round(DESIGN_HEIGHT * 0.8)}")
        self.assertAlmostEqual(smaller[0] / smaller[1], DESIGN_WIDTH / DESIGN_HEIGHT, delta=0.005)
        self.assertAlmostEqual(smaller[0], DESIGN_WIDTH * 0.8, delta=4)
        self.assertEqual(host.ok("size"), smaller)
        self.assert_page_shown(host, size=smaller)
        self.assert_drag_reaches_controller(host)

        host.ok("hide")
        host.ok("show")
        self.assert_page_shown(host, size=smaller)
        self.assert_drag_reaches_controller(host)

        self.close(host)
        self.assert_browser_gone(host)
        self.open_with_page(host)
        self.close_and_end(host)

    def test_open_and_close_ten_times(self):
        host = self.start_host()
        for opening in range(1, 11):
            print(f"opening {opening} of 10", file=sys.stderr)
            size = host.open()
            self.assert_page_shown(host, size=size)
            if opening in (1, 10):
                self.assert_drag_reaches_controller(host)
            self.close(host)
            self.assert_browser_gone(host)
        self.assert_clean_end(host)

    def test_two_instances_close_in_either_order(self):
        host = self.start_host()
        self.assertEqual(host.ok("load"), [1])
        for first, second in ((0, 1), (1, 0)):
            print(f"instance {first} closed first", file=sys.stderr)
            self.open_with_page(host, 0)
            self.open_with_page(host, 1)
            self.assertEqual(len(host.helpers()), 2, host.browser_processes())
            self.close(host, first)
            self.assertTrue(wait_until(lambda: len(host.helpers()) == 1, 20), host.browser_processes())
            self.assert_drag_reaches_controller(host, second)
            self.close(host, second)
            self.assert_browser_gone(host)
        self.assert_clean_end(host)

    def test_helper_killed_then_window_closed(self):
        host = self.start_host()
        self.open_with_page(host)
        (helper,) = host.helpers()
        os.kill(helper, signal.SIGKILL)
        self.assertTrue(wait_until(lambda: helper not in living_processes(), 20))
        host.ok("sync")
        self.close_and_end(host)

    def helper_killed_comes_back(self, rounds, seconds_apart):
        host = self.start_host()
        self.open_with_page(host)
        killed_at = 0.0
        for round_ in range(1, rounds + 1):
            # Later only if the page and the drag took longer to come back.
            wait_until(lambda: time.monotonic() - killed_at >= seconds_apart, seconds_apart)
            print(f"kill {round_} of {rounds}", file=sys.stderr)
            killed_at = time.monotonic()
            self.kill_helper_and_wait_for_next(host)
            self.assert_page_shown(host)
            self.assert_drag_reaches_controller(host)
        self.close_and_end(host)

    def test_helper_killed_comes_back_by_itself(self):
        self.helper_killed_comes_back(1, 0)

    def test_helper_killed_twenty_times_comes_back_each_time(self):
        # Over 5 s apart, so that no death counts towards a crash loop.
        self.helper_killed_comes_back(20, 6)

    def test_helper_killed_twice_three_seconds_apart(self):
        # A browser lost again this soon after the previous loss must come back too.
        self.helper_killed_comes_back(2, 3)

    def test_crash_loop_gives_up_until_the_window_is_shown_again(self):
        host = self.start_host()
        self.open_with_page(host)
        window = host.windows[0]

        # After each kill either a new helper starts or the plug-in gives up and says so. How long a
        # new helper takes to appear depends on the machine's load, so the test waits for one of the
        # two rather than taking a slow start for giving up.
        def message():
            return "message" if Capture(window).shows_message() else None

        for kills in range(1, CRASH_LOOP_MOST_KILLS + 1):
            outcome = self.kill_helper(host, COMEBACK_SECONDS, otherwise=message, interval=0.05)
            self.assertTrue(outcome, f"after kill {kills} neither a new helper nor the plug-in's message came")
            if outcome == "message":
                break
        else:
            self.fail(f"a helper still came back after {kills} kills in a row, each as soon as it started")
        print(f"the plug-in gave up after kill {kills}", file=sys.stderr)
        self.assertGreaterEqual(kills, CRASH_LOOP_FEWEST_KILLS, "the plug-in gave up before a crash loop")
        self.assertEqual(host.helpers(), [])

        host.ok("hide")
        time.sleep(1)  # the plug-in looks every ~250 ms whether its window is viewable
        host.ok("show")
        self.assertTrue(wait_until(host.helpers, 30), "no helper was started when the window was shown again")
        self.assert_page_shown(host)
        self.assert_drag_reaches_controller(host)
        self.close_and_end(host)

    def test_quit_with_the_window_open(self):
        host = self.start_host()
        self.open_with_page(host)
        self.assert_clean_end(host, "quit")

    def test_exit_with_the_window_open_while_the_page_is_busy(self):
        host = self.start_host()
        self.open_with_page(host)
        x, y, width, height = host.ok("geometry")
        px, _ = drawbar_point(DRAGGED_HARMONIC, 0)
        moves = []
        for i in range(200):
            _, py = drawbar_point(DRAGGED_HARMONIC, 0.1 + 0.8 * (i % 2))
            moves += ["mousemove", x + round(px * width / DESIGN_WIDTH), y + round(py * height / DESIGN_HEIGHT),
                      "sleep", "0.02"]
        mark = host.take_events()
        drag = subprocess.Popen(["xdotool", *map(str, moves[:3]), "mousedown", "1", *map(str, moves), "mouseup", "1"])
        self.addCleanup(drag.wait)
        self.addCleanup(drag.kill)
        def busy():
            host.take_events()
            return any(e.startswith("edit 0 perform") for e in host.events[mark:])

        self.assertTrue(wait_until(busy, 30), "the drag never reached the controller")
        self.assertIsNone(drag.poll(), "the drag ended before the host was told to exit")
        self.assert_clean_end(host, "exit")

    def test_a_lesson_hands_the_host_one_edit_per_parameter(self):
        """A host may hand the plug-in's edits back to it later, out of order or with some lost: a lesson
        chosen on the page gives the host each parameter once, carrying the value the lesson leaves."""
        host = self.start_host()
        self.open_with_page(host)
        x, y, width, height = host.ok("geometry")
        mark = host.take_events()
        px, py = ORGAN_LESSON
        xdotool("mousemove", "--sync", x + round(px * width / DESIGN_WIDTH), y + round(py * height / DESIGN_HEIGHT),
                "click", "1")

        def performed():
            host.take_events()
            values = collections.defaultdict(list)
            for event in host.events[mark:]:
                fields = event.split()
                if fields[:3] == ["edit", "0", "perform"]:
                    values[int(fields[3])].append(float(fields[4]))
            return values

        # The lesson's edits have all come once no more come for a while.
        counts = []

        def settled():
            counts.append(sum(map(len, performed().values())))
            return len(counts) > 10 and counts[-1] > 0 and counts[-1] == counts[-11]

        self.assertTrue(wait_until(settled, 30, interval=0.15), "the lesson edited no parameter")
        values = performed()
        twice = {parameter: edits for parameter, edits in values.items() if len(edits) != 1}
        self.assertEqual(twice, {}, "parameters the host was handed more than one value for")
        (count,) = host.ok("params")
        controller = dict(host.parameter(index) for index in range(count))
        for parameter, (value,) in values.items():
            self.assertAlmostEqual(controller.get(parameter, -1), value, delta=1e-6, msg=f"parameter {parameter}")
        self.close_and_end(host)

    def test_views_released_unattached_start_no_helper(self):
        # Hosts ask whether there is an editor by making a view and releasing it unattached.
        host, recorded = self.start_host_recording_helper_starts()
        self.assertEqual(host.ok("load"), [1])
        for instance in (0, 1, 0):
            host.ok(f"probe {instance}")
        self.assertEqual(recorded.starts(), [], "a view that was never attached started a browser helper")

        # Probing another instance beside an open window starts nothing either, and the open window's page
        # lives on. (The framework's wrapper makes no second view of an instance whose editor is open.)
        host.open()
        (after_attached,) = host.ok("page")  # the host's own look at the page, which the lifecycle bench times
        self.assertGreater(float(after_attached), 0)
        self.assert_page_shown(host)
        self.assertEqual(len(recorded.starts()), 1)
        host.ok("probe 1")
        self.assertEqual(len(recorded.starts()), 1)
        self.assert_drag_reaches_controller(host)
        self.close_and_end(host)

    def test_closing_never_waits_for_a_stuck_helper(self):
        def close_with_a_stuck_helper(host):
            self.open_with_page(host)
            (helper,) = host.helpers()
            os.kill(helper, signal.SIGSTOP)  # it cannot quit, as a helper that hangs
            self.close(host)
            self.assertTrue(helper in living_processes(), "closing the window waited for the helper")
            return helper

        host = self.start_host()
        helper = close_with_a_stuck_helper(host)
        # Killed once its grace time is over, and reaped: no zombie left.
        self.assertTrue(wait_until(lambda: not os.path.exists(f"/proc/{helper}"), 20),
                        f"helper {helper} is still there: {living_processes().get(helper, 'a zombie')}")
        # Quitting at once unloads the module, which kills and reaps it: the host names any child left.
        close_with_a_stuck_helper(host)
        self.assert_clean_end(host)
        # A host that exits at once takes it along.
        host = self.start_host()
        close_with_a_stuck_helper(host)
        self.assert_clean_end(host, "exit")

    def test_first_size_follows_the_screen(self):
        screen = "x".join(os.environ.get("KESTRUNE_XVFB_SCREEN", "1024x768x24").split("x")[:2])
        host = self.start_host()
        self.assertEqual(self.open_with_page(host), FIRST_SIZES[screen])
        self.close_and_end(host)


if __name__ == "__main__":
    unittest.main(argv=[sys.argv[0], *TEST_NAMES], verbosity=2)
