"""What the lab's tests share: a unique lab per test, the command line run
with a bound, and a teardown that removes the lab whatever happened."""

import json
import os
import signal
import subprocess
import tempfile
import time
import unittest
import uuid

HERE = os.path.dirname(os.path.abspath(__file__))
OSPF_LAB = os.path.join(os.path.dirname(HERE), "ospf-lab")
LISTENER = os.path.join(HERE, "listener.py")

from ospf_lab import netns, nodes  # noqa: E402
from ospf_lab.state import State  # noqa: E402


def run_lab(*args, timeout=120, check=True, **kw):
    done = subprocess.run([OSPF_LAB, *args], capture_output=True, text=True, timeout=timeout, **kw)
    if check and done.returncode != 0:
        raise AssertionError(f"ospf-lab {' '.join(args)}: exit {done.returncode}\n"
                             f"{done.stdout}\n{done.stderr}")
    return done


def can_connect(ns, addr, port=7100, timeout=1.0):
    """Whether a TCP connection from ns to addr:port is answered and echoes."""
    code = ("import socket,sys\n"
            f"s=socket.create_connection(('{addr}',{port}),timeout={timeout})\n"
            "s.sendall(b'ping'); sys.exit(0 if s.recv(4)==b'ping' else 1)\n")
    r = subprocess.run(["ip", "netns", "exec", ns, "/usr/bin/python3", "-c", code],
                       capture_output=True, timeout=timeout + 10)
    return r.returncode == 0


def leftovers(lab, pids):
    """What of the lab is still there: namespaces, processes, state, and
    links or tables in the caller's namespace."""
    found = [f"namespace {ns}" for ns in netns.of_lab(lab)]
    found += [f"process {p}" for p in pids if nodes.start_ticks(p) is not None]
    if os.path.exists(os.path.join("/run/ospf-lab", lab)):
        found.append("state directory")
    root_links = subprocess.run(["ip", "-j", "link", "show"], capture_output=True, text=True).stdout
    found += [f"link {l['ifname']} here" for l in json.loads(root_links or "[]")
              if l["ifname"].startswith("l") and l["ifname"][1:].split("@")[0].isdigit()]
    tables = subprocess.run(["nft", "list", "tables"], capture_output=True, text=True).stdout
    if "ospflab" in tables:
        found.append("nftables table here")
    return found


class LabCase(unittest.TestCase):
    """A unique lab name per test; down in teardown, also after a failure."""

    def setUp(self):
        self.lab = "t" + uuid.uuid4().hex[:10]
        self.tmp = tempfile.TemporaryDirectory()
        self.addCleanup(self.tmp.cleanup)
        self.addCleanup(self._remove_lab)

    def _remove_lab(self):
        run_lab("down", "--name", self.lab, check=False, timeout=120)
        for ns in netns.of_lab(self.lab):  # only if down itself failed
            netns.delete(ns)

    def topology(self, text):
        path = os.path.join(self.tmp.name, "net.yaml")
        with open(path, "w", encoding="utf-8") as f:
            f.write(text)
        return path

    def state(self):
        return State.load(self.lab)

    def pids(self):
        st = self.state()
        return [r["pid"] for r in st.data["processes"].values()] if st else []

    def wait_for(self, what, test, limit_s):
        deadline = time.monotonic() + limit_s
        while time.monotonic() < deadline:
            if test():
                return
            time.sleep(0.05)
        self.fail(f"not within {limit_s} s: {what}")


def kill(proc):
    if proc.poll() is None:
        proc.send_signal(signal.SIGKILL)
    proc.wait(timeout=10)
