"""The node daemons, one per namespace.

A daemon is started through `ip netns exec`, which enters the namespace and
then becomes the daemon, so the process id is the daemon's. It runs in a
session of its own (a lab that is interrupted does not take it along) and
writes its log to the lab directory. A process is known by its id and its
start time, so that a recycled id is never signalled.
"""

import os
import signal
import subprocess
import time

import yaml

from . import commands


def start_ticks(pid):
    """The process's start time in clock ticks, or None when it is gone."""
    try:
        with open(f"/proc/{pid}/stat", encoding="ascii") as f:
            fields = f.read().rsplit(")", 1)[1].split()
        if fields[0] == "Z":
            return None
        return int(fields[19])
    except (FileNotFoundError, ProcessLookupError, IndexError, ValueError):
        return None


def alive(record):
    return record is not None and start_ticks(record["pid"]) == record["start"]


class Daemons:
    """Starts and ends the daemons of one lab, recording each in its state."""

    def __init__(self, state, plan, daemon):
        self.state = state
        self.plan = plan
        self.daemon = daemon
        self.children = {}  # node -> Popen, for the processes this run started

    def node_file_path(self, i):
        return os.path.join(self.plan.lab_dir, f"node-{i}.yaml")

    def log_path(self, i):
        return os.path.join(self.plan.lab_dir, f"node-{i}.log")

    def write_node_file(self, i):
        with open(self.node_file_path(i), "w", encoding="utf-8") as f:
            yaml.safe_dump(self.plan.node_file(i), f, sort_keys=False)

    def start(self, i):
        ns = self.plan.ns(i)
        self.write_node_file(i)
        sock = self.plan.control(i)[len("ipc://"):]
        if os.path.exists(sock):
            os.unlink(sock)
        with open(self.log_path(i), "ab") as log:
            proc = subprocess.Popen(commands.in_netns(ns, [self.daemon, "-c", self.node_file_path(i)]),
                                    stdin=subprocess.DEVNULL, stdout=log, stderr=log,
                                    start_new_session=True)
        self.children[i] = proc
        ticks = None
        for _ in range(100):  # the kernel has the entry at once; a few tries at most
            ticks = start_ticks(proc.pid)
            if ticks is not None or proc.poll() is not None:
                break
            time.sleep(0.001)
        self.state.set_process(i, proc.pid, ticks, ns)

    def record(self, i):
        return self.state.data["processes"].get(str(i))

    def running(self, i):
        rec = self.record(i)
        if rec is None:
            return False
        child = self.children.get(i)
        if child is not None and child.poll() is not None:
            return False
        return alive(rec)

    def end(self, i, sig, wait_s=10.0):
        """Sends sig to node i's daemon and waits until it is gone (SIGKILL
        once wait_s has passed). Returns the exit status when known."""
        rec = self.record(i)
        status = None
        if rec is not None:
            status = end_process(rec, sig, wait_s, self.children.get(i))
        self.children.pop(i, None)
        self.state.drop_process(i)
        return status


def end_process(rec, sig, wait_s, child=None):
    """Ends one recorded process: sig, then SIGKILL after wait_s; every wait bounded."""
    if not alive(rec):
        return child.poll() if child is not None else None
    try:
        os.kill(rec["pid"], sig)
    except ProcessLookupError:
        return None
    deadline = time.monotonic() + wait_s
    while time.monotonic() < deadline:
        if child is not None:
            try:
                return child.wait(timeout=0.02)
            except subprocess.TimeoutExpired:
                continue
        if not alive(rec):
            return None
        time.sleep(0.02)
    try:
        os.kill(rec["pid"], signal.SIGKILL)
    except ProcessLookupError:
        pass
    if child is not None:
        try:
            return child.wait(timeout=5)
        except subprocess.TimeoutExpired:
            return None
    return None


def end_all(records, sig, wait_s):
    """Ends many recorded processes at once: sig to all, one shared wait,
    then SIGKILL to whatever is left."""
    live = [r for r in records if alive(r)]
    for r in live:
        try:
            os.kill(r["pid"], sig)
        except ProcessLookupError:
            pass
    deadline = time.monotonic() + wait_s
    while live and time.monotonic() < deadline:
        time.sleep(0.05)
        live = [r for r in live if alive(r)]
    for r in live:
        try:
            os.kill(r["pid"], signal.SIGKILL)
        except ProcessLookupError:
            pass
    deadline = time.monotonic() + 5.0
    while live and time.monotonic() < deadline:
        time.sleep(0.02)
        live = [r for r in live if alive(r)]
    return live
