"""Times the plug-in's window as a host drives it, through kestrune_bare_host (see bench/editor-lifecycle):

- probe: a view made, asked whether it takes an X11 window, and released without being attached, as hosts
  ask whether a plug-in has an editor (Ardour when it first opens the window, the framework's hasEditor);
- attached() to the page drawn: from the host's call of attached() until the window's pixels show the page
  (the host looks every 10 ms, serving the plug-in's run loop in between);
- close: removed(), the view released and the window destroyed, on the host's thread, with the helper
  well and with the helper stopped (SIGSTOP) so that it cannot quit;
- the helper gone: from the close's answer until the helper asked to quit has ended and been reaped (its
  /proc entry gone, looked at every 2 ms).

With "xsettings" an XSETTINGS manager (xsettingsd) serves the theme's name first, as every desktop session's
settings daemon does; without one the framework asks gsettings for it once per process and waits up to 200 ms.

    editor_lifecycle_bench.py HOST BUNDLE ROUNDS strict|lax [xsettings]
"""
import os
import shutil
import signal
import statistics
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tests", "support"))
from processes import living_processes  # noqa: E402

HOST, BUNDLE, ROUNDS, RUN_LOOP = sys.argv[1], sys.argv[2], int(sys.argv[3]), sys.argv[4]
XSETTINGS = len(sys.argv) > 5 and sys.argv[5] == "xsettings"
HELPER_NAME = "kestrune-webvie"  # /proc cuts names at 15


class Host:
    def __init__(self):
        mode = ["--lax-run-loop"] if RUN_LOOP == "lax" else []
        self.process = subprocess.Popen([HOST, *mode, BUNDLE], stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                        text=True)
        self.answer_to("ready")

    def answer_to(self, waiting_for):
        for line in self.process.stdout:
            line = line.rstrip("\n")
            if line.startswith("note:"):
                sys.exit(f"the host noted: {line}")
            if line == waiting_for or line.startswith(("ok", "error")):
                return line
        sys.exit(f"the host ended waiting for '{waiting_for}'")

    def ok(self, command):
        self.process.stdin.write(command + "\n")
        self.process.stdin.flush()
        answer = self.answer_to(command)
        if not answer.startswith(f"ok {command.split()[0]}"):
            sys.exit(f"'{command}' was answered '{answer}'")
        return answer.split()[2:]

    def helpers(self):
        return [pid for pid, (name, parent) in living_processes().items()
                if name == HELPER_NAME and parent == self.process.pid]

    def quit(self):
        self.ok("quit")
        self.process.wait(timeout=60)


def summary(name, values):
    values = [float(v) for v in values]
    if not values:
        return
    print(f"{name:46} median {statistics.median(values):8.1f} ms   min {min(values):8.1f}   max {max(values):8.1f}"
          f"   ({len(values)})")


def start_xsettings():
    if shutil.which("xsettingsd") is None:
        sys.exit("xsettings needs xsettingsd (apt-get install xsettingsd)")
    with tempfile.NamedTemporaryFile("w", suffix=".conf", delete=False) as conf:
        conf.write('Net/ThemeName "Adwaita"\n')
    manager = subprocess.Popen(["xsettingsd", "-c", conf.name], stderr=subprocess.DEVNULL)
    time.sleep(0.5)
    os.remove(conf.name)  # read at its start
    return manager


def main():
    manager = start_xsettings() if XSETTINGS else None
    started = time.monotonic()
    host = Host()
    probes = [host.ok("probe")[0] for _ in range(ROUNDS)]
    first_page, pages, closes, stuck_closes, gone = [], [], [], [], []
    for round_ in range(ROUNDS):
        earlier = host.helpers()  # a stopped one may not have been killed yet
        host.ok("open")
        (page,) = host.ok("page")
        (first_page if round_ == 0 else pages).append(page)
        time.sleep(1)  # the page settles
        stuck = round_ % 2 == 1
        (helper,) = [pid for pid in host.helpers() if pid not in earlier]
        if stuck:
            os.kill(helper, signal.SIGSTOP)  # it cannot quit
        (took,) = host.ok("close")
        (stuck_closes if stuck else closes).append(took)
        if not stuck:
            closed = time.monotonic()
            while os.path.exists(f"/proc/{helper}") and time.monotonic() - closed < 10:
                time.sleep(0.002)
            gone.append(1000 * (time.monotonic() - closed))
    host.quit()
    if manager:
        manager.terminate()

    print(f"kestrune_bare_host, {RUN_LOOP} run loop, {ROUNDS} rounds ({time.monotonic() - started:.0f} s)"
          f"{', with an XSETTINGS manager' if XSETTINGS else ''}")
    summary("first probe (the process's first view)", probes[:1])
    summary("later probes", probes[1:])
    summary("attached() to the page drawn, first window", first_page)
    summary("attached() to the page drawn, later windows", pages)
    summary("close, helper well", closes)
    summary("close, helper stopped (cannot quit)", stuck_closes)
    summary("the helper gone after a close", gone)


main()
