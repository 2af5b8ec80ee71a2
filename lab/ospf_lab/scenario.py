"""The file's events in real seconds, and the episodes they start.

Time 0 is when the last daemon was started. Each event is applied at its
time; as in the simulator, one episode is the start and one each event
(an event that falls while the network is still unsettled joins the open
episode), and an episode ends when a poll finds the network converged.
"""

import signal
import time

from . import faults
from .control import ControlError
from .observe import Network


class Run:
    def __init__(self, plan, state, daemons, poll_s=0.1, log=None, on_converged=None):
        self.plan = plan
        self.state = state
        self.daemons = daemons
        self.poll_s = poll_s
        self.log = log or (lambda text: None)
        # Called with the network each time an episode ends; what it
        # returns is kept as the episode's "route_check".
        self.on_converged = on_converged
        running = {i: plan.runs(i) for i in range(len(plan.nodes))}
        links_up = [l not in state.data.get("links_down", []) for l in range(len(plan.links))]
        self.net = Network(plan, running, links_up)
        self.t0 = time.monotonic()
        self.episodes = []
        self.executed = []
        self.not_applied = []
        self.exit_status = {}  # node -> exit status of its stops
        self.retired_packets = {}  # packets of daemons that have ended, by kind
        self.poll_ms = []  # how long each poll took: the resolution of the times

    def now_ms(self):
        return int((time.monotonic() - self.t0) * 1000)

    def disturbed(self, cause):
        if self.episodes and self.episodes[-1]["converged_ms"] is None:
            self.episodes[-1]["cause"] += "; " + cause
            return
        self.episodes.append({"cause": cause, "disturbed_ms": self.now_ms(), "converged_ms": None})

    def poll(self):
        began = time.monotonic()
        ok, why, statuses = self.net.check()
        self.poll_ms.append((time.monotonic() - began) * 1000)
        for i, st in statuses.items():
            if st is not None:
                self.last_status[i] = st
        if ok and self.episodes and self.episodes[-1]["converged_ms"] is None:
            self.episodes[-1]["converged_ms"] = self.now_ms()
            ep = self.episodes[-1]
            self.log(f"converged {(ep['converged_ms'] - ep['disturbed_ms']) / 1000:.1f} s after "
                     f"{ep['cause']}")
            if self.on_converged is not None:
                try:
                    ep["route_check"] = self.on_converged(self.net)
                except ControlError as e:
                    ep["route_check"] = {"passed": False, "failures": [str(e)]}
        self.last_why = why
        return ok

    def converged(self):
        return bool(self.episodes) and self.episodes[-1]["converged_ms"] is not None

    def _set_cut(self, l, down):
        link = self.plan.links[l]
        for end in (link["a"], link["b"]):
            faults.set_link(self.plan.ns(self.plan.index[end]), l, down=down)
        self.net.links_up[l] = not down
        gone = set(self.state.data.get("links_down", []))
        if down:
            gone.add(l)
        else:
            gone.discard(l)
        self.state.data["links_down"] = sorted(gone)
        self.state.save()

    def _retire(self, i):
        st = self.last_status.pop(i, None)
        for kind, n in ((st or {}).get("packets", {}).get("sent", {})).items():
            self.retired_packets[kind] = self.retired_packets.get(kind, 0) + n

    def apply(self, e):
        """Applies one event now; returns its text as the simulator writes it."""
        kind = e["kind"]
        text = kind + (f" {e['node']}" if e["node"] else "") + (f" {e['peer']}" if e["peer"] else "")
        idx = self.plan.index
        if kind in ("link-down", "link-up"):
            l = next((l for l, lk in enumerate(self.plan.links)
                      if {lk["a"], lk["b"]} == {e["node"], e["peer"]}), None)
            if l is None:
                text += " (no such link: ignored)"
            else:
                self._set_cut(l, kind == "link-down")
        elif kind in ("stop", "crash"):
            i = idx.get(e["node"])
            if i is None or not self.plan.runs(i) or not self.net.running[i]:
                text += " (not running: ignored)"
            else:
                self._retire(i)
                sig = signal.SIGTERM if kind == "stop" else signal.SIGKILL
                self.exit_status.setdefault(e["node"], []).append(self.daemons.end(i, sig))
                self.net.running[i] = False
        elif kind == "start":
            i = idx.get(e["node"])
            if i is None or not self.plan.runs(i) or self.net.running[i]:
                text += " (already running or no plug-in: ignored)"
            else:
                self.daemons.start(i)
                self.net.running[i] = True
        elif kind == "group":
            text += f" {e['index']} {e['value']}"
            self.not_applied.append(f"{text}: not applicable: the daemon takes no group message")
        elif kind == "faults":
            loss = e["faults"]["loss"]
            if not e["node"]:
                text += " *"
                targets = range(len(self.plan.links))
            else:
                targets = [l for l, lk in enumerate(self.plan.links)
                           if {lk["a"], lk["b"]} == {e["node"], e["peer"]}]
            for l in targets:
                lk = self.plan.links[l]
                for end in (lk["a"], lk["b"]):
                    faults.set_link(self.plan.ns(idx[end]), l, loss=loss)
        self.executed.append({"at_ms": self.now_ms(), "event": text})
        self.log(f"{self.now_ms() / 1000:7.1f} s  {text}")
        self.disturbed(text)
        return text

    def run(self, settle_s, cold_limit_s):
        """The start, every event at its time, then until settled or
        settle_s after the last event. Every wait is bounded."""
        self.last_status = {}
        self.last_why = ""
        self.disturbed("start")
        for e in self.plan.events:
            due = e["at_s"]
            while time.monotonic() - self.t0 < due:
                if not self.converged():
                    self.poll()
                time.sleep(min(self.poll_s, max(0.0, due - (time.monotonic() - self.t0))))
            self.apply(e)
        if not self.plan.events:
            settle_s = max(settle_s, cold_limit_s)
        deadline = time.monotonic() + settle_s
        while not self.converged() and time.monotonic() < deadline:
            self.poll()
            time.sleep(self.poll_s)
        return self.converged()

    def packets_sent(self):
        total = dict(self.retired_packets)
        for st in self.last_status.values():
            for kind, n in st.get("packets", {}).get("sent", {}).items():
                total[kind] = total.get(kind, 0) + n
        return total
