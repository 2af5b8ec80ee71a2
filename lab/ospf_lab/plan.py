"""The declared network as the lab builds it.

`ospf-sim plan FILE` reads the topology file (so generated shapes, defaults
and derived link types are the simulator's own), and this module lays it
out: node i runs in namespace LAB-i; link l is a veth pair named l<l> at
both ends, with the two usable addresses of the l-th /30 of 10.200.0.0/13.
Every namespace has a stack of its own, so two labs may use the same
addresses and interface names without meeting.
"""

import ipaddress
import json
import re

from . import commands

PORT = 7100
LINK_BASE = ipaddress.IPv4Address("10.200.0.0")
MAX_LINKS = (1 << 19) // 4  # the /30s of 10.200.0.0/13
LAB_NAME = re.compile(r"^[a-z0-9][a-z0-9-]{0,23}$")

# What the kernel can do with each of the file's per-link faults.
NOT_APPLICABLE = {
    "corrupt": "TCP's checksums drop a corrupted segment and it is sent again, so the nodes never "
               "see corruption",
    "duplicate": "TCP delivers each byte once, so the nodes never see duplicates",
    "reorder": "TCP delivers in order, so the nodes never see reordering",
}
NO_DELAY = ("this kernel has no netem, so the lab cannot delay a link (a user-space emulator "
            "such as VDE's wirefilter would need taps and switches in place of the veth pairs)")


class PlanError(Exception):
    pass


def check_lab_name(name):
    if not LAB_NAME.match(name):
        raise PlanError(f"lab name '{name}': 1-24 characters of a-z, 0-9 and '-', "
                        "starting with a letter or digit")


def link_addresses(index):
    """The two ends' addresses of link `index`."""
    if index >= MAX_LINKS:
        raise PlanError(f"{index + 1} links: the lab addresses at most {MAX_LINKS}")
    net = int(LINK_BASE) + 4 * index
    return str(ipaddress.IPv4Address(net + 1)), str(ipaddress.IPv4Address(net + 2))


class Plan:
    """Nodes, links and events of one topology file, laid out for a lab."""

    def __init__(self, lab, doc, lab_dir):
        check_lab_name(lab)
        self.lab = lab
        self.lab_dir = lab_dir
        self.doc = doc
        self.nodes = doc["nodes"]
        self.links = doc["links"]
        self.events = doc["events"]
        self.seed = doc.get("seed")
        self.index = {n["name"]: i for i, n in enumerate(self.nodes)}
        self.node_links = [[] for _ in self.nodes]
        for l, link in enumerate(self.links):
            link_addresses(l)
            self.node_links[self.index[link["a"]]].append(l)
            self.node_links[self.index[link["b"]]].append(l)

    def ns(self, i):
        return f"{self.lab}-{i}"

    def ifname(self, l):
        return f"l{l}"

    def runs(self, i):
        """Whether node i gets a daemon. A proxied node is a device without
        the plug-in, which the lab has no program to stand in for."""
        return self.nodes[i]["config"] is not None

    def links_of(self, i):
        return self.node_links[i]

    def far_end(self, l, i):
        link = self.links[l]
        return self.index[link["b"]] if self.index[link["a"]] == i else self.index[link["a"]]

    def address(self, l, i):
        a, b = link_addresses(l)
        return a if self.index[self.links[l]["a"]] == i else b

    def control(self, i):
        return f"ipc://{self.lab_dir}/node-{i}.ctl"

    def node_file(self, i):
        """The daemon's node file: the node's host configuration, where it
        listens, its control endpoint, and a peer for every link whose far
        end runs a daemon, reached at the far end's address on that link."""
        cfg = dict(self.nodes[i]["config"])
        cfg["listen"] = f"tcp://0.0.0.0:{PORT}"
        cfg["control"] = self.control(i)
        peers = []
        for l in self.links_of(i):
            j = self.far_end(l, i)
            if not self.runs(j):
                continue
            link = self.links[l]
            mine = "a" if self.index[link["a"]] == i else "b"
            peers.append({"name": self.nodes[j]["name"],
                          "endpoint": f"tcp://{self.address(l, j)}:{PORT}",
                          "role": link[f"{mine}_sees"],
                          "type": link[f"{mine}_type"]})
        cfg["peers"] = peers
        return cfg

    def fault_notes(self):
        """What of the file's faults the lab leaves out, one line each."""
        notes = []
        seen = set()

        def note(key, text):
            if key not in seen:
                seen.add(key)
                notes.append(f"{key}: not applicable: {text}")

        faults = [lk["faults"] for lk in self.links] + [e["faults"] for e in self.events
                                                        if e["kind"] == "faults"]
        for f in faults:
            for key, why in NOT_APPLICABLE.items():
                if f[key] > 0:
                    note(key, why)
            if f["delay_s"] > 0 or f["jitter_s"] > 0:
                if "delay" not in seen:
                    seen.add("delay")
                    notes.append(f"delay/jitter: left out: {NO_DELAY}")
        for i, n in enumerate(self.nodes):
            if not self.runs(i):
                note("proxied", f"{n['name']} and any other proxied device: no daemon runs for a "
                                "device without the plug-in; its links stay down")
        return notes


def load(sim, topology_file, lab, lab_dir, max_dests=200):
    """The plan of a topology file, read by the simulator itself."""
    argv = [sim, "plan", "--max-dests", str(max_dests)]
    argv += ["--example"] if topology_file is None else [topology_file]
    try:
        doc = json.loads(commands.run(argv, timeout=60))
    except commands.CommandError as e:
        raise PlanError(str(e)) from e
    return Plan(lab, doc, lab_dir)
