"""A test copy of the bundle whose browser helper notes each of its starts (helper-start-recorder)."""
import os
import shutil

RECORDER = os.path.join(os.path.dirname(os.path.abspath(__file__)), "helper-start-recorder")
STARTS_VARIABLE = "KESTRUNE_HELPER_STARTS"


class RecordedHelperStarts:
    """The copy lives in folder; a host run with environment() appends each helper's pid to the record."""

    def __init__(self, bundle, folder):
        self.bundle = os.path.join(folder, os.path.basename(bundle.rstrip("/")))
        shutil.copytree(bundle, self.bundle, symlinks=True)
        helper = os.path.join(self.bundle, "Contents", "x86_64-linux", "kestrune-webview-helper")
        os.rename(helper, helper + ".real")
        shutil.copy2(RECORDER, helper)
        self.record = os.path.join(folder, "helper-starts")

    def environment(self):
        return {**os.environ, STARTS_VARIABLE: self.record}

    def starts(self):
        """The pids of the helpers started so far."""
        try:
            with open(self.record) as f:
                return [int(line) for line in f.read().split()]
        except FileNotFoundError:
            return []
