"""The state file: what one lab made, written before each thing is made.

A namespace is recorded before `ip netns add`, a daemon as soon as it has a
process id, so that `down` finds everything even when the lab itself died
half way. The file is replaced whole (write, then rename), never edited in
place.
"""

import json
import os
import shutil

RUN_ROOT = os.environ.get("OSPF_LAB_RUN_DIR", "/run/ospf-lab")


def lab_dir(lab):
    return os.path.join(RUN_ROOT, lab)


class State:
    def __init__(self, lab, data=None):
        self.lab = lab
        self.dir = lab_dir(lab)
        self.path = os.path.join(self.dir, "state.json")
        self.data = data if data is not None else {
            "lab": lab, "namespaces": [], "processes": {}, "up": False}

    @staticmethod
    def load(lab):
        """The lab's state, or None when it has none."""
        path = os.path.join(lab_dir(lab), "state.json")
        try:
            with open(path, encoding="utf-8") as f:
                return State(lab, json.load(f))
        except FileNotFoundError:
            return None

    @staticmethod
    def labs():
        """Names of the labs that have a state directory."""
        try:
            return sorted(d for d in os.listdir(RUN_ROOT)
                          if os.path.isfile(os.path.join(RUN_ROOT, d, "state.json")))
        except FileNotFoundError:
            return []

    def save(self):
        os.makedirs(self.dir, mode=0o700, exist_ok=True)
        tmp = self.path + ".new"
        with open(tmp, "w", encoding="utf-8") as f:
            json.dump(self.data, f, indent=1)
            f.flush()
            os.fsync(f.fileno())
        os.replace(tmp, self.path)

    def add_namespace(self, ns):
        if ns not in self.data["namespaces"]:
            self.data["namespaces"].append(ns)
            self.save()

    def set_process(self, node, pid, start_ticks, ns):
        self.data["processes"][str(node)] = {"pid": pid, "start": start_ticks, "ns": ns}
        self.save()

    def drop_process(self, node):
        if self.data["processes"].pop(str(node), None) is not None:
            self.save()

    def remove(self):
        shutil.rmtree(self.dir, ignore_errors=True)
