"""What the lab sees of its nodes, read through their control endpoints.

A network has converged when every running node has exactly the
neighbours its live links give it (its peers' connections up, the
plug-in's neighbour table the same names, its own LSA linking to them),
every retransmission and request list is empty, and within each part of
the network that floods to itself every database is equal in names,
sequence numbers and checksums. The last two are the simulator's own
test, asked of the same management functions; the first is needed only
here, because a real node learns of a lost link a heartbeat later, and
until then its old database looks settled.
"""

import time

from .control import Control, ControlError

def table(answer):
    """A management answer's rows as lists, column by column position. The
    columns name their row key as "key" in the tools' view of a call and
    as "name" (repeats as "name#2") in the stand-in's plain table."""
    keys, seen = [], {}
    for c in answer.get("columns", []):
        if "key" in c:
            keys.append(c["key"])
            continue
        seen[c["name"]] = seen.get(c["name"], 0) + 1
        keys.append(c["name"] if seen[c["name"]] == 1 else f"{c['name']}#{seen[c['name']]}")
    return [[row.get(k) for k in keys] if isinstance(row, dict) else list(row)
            for row in answer.get("rows", [])]


def linked(row):
    """The names a GetTopo row's LSA links to: its parents and sub-routers,
    as text ("a#1,b#1,") or, in the tools' view, as lists."""
    names = set()
    for cell in row[4:6]:
        names.update(cell if isinstance(cell, list) else (cell or "").split(","))
    names.discard("")
    return names


def answer_of(reply):
    """The table of a mgmt reply: under "answer", or the reply itself."""
    return reply.get("answer", reply)


class Network:
    """The lab's view of which nodes run and which links are up, and the
    control clients of the running nodes."""

    def __init__(self, plan, running, links_up, timeout_ms=2000):
        self.plan = plan
        self.running = running      # node -> bool: its daemon runs
        self.links_up = links_up    # link -> bool: not cut
        self.controls = {i: Control(plan.control(i), timeout_ms) for i in range(len(plan.nodes))
                         if plan.runs(i)}

    def close(self):
        for c in self.controls.values():
            c.close()

    def link_active(self, l):
        link = self.plan.links[l]
        a, b = self.plan.index[link["a"]], self.plan.index[link["b"]]
        return self.links_up[l] and self.running[a] and self.running[b]

    def expected_neighbours(self, i):
        return {self.plan.nodes[self.plan.far_end(l, i)]["name"] for l in self.plan.links_of(i)
                if self.link_active(l)}

    def floods(self, l):
        """Whether LSAs flow over link l in version 2."""
        if not self.link_active(l):
            return False
        link = self.plan.links[l]
        for end in ("a", "b"):
            node = self.plan.nodes[self.plan.index[link[end]]]
            t = link[f"{end}_type"]
            k2 = node["config"]["plugin"]["args"].get("k2_join_topo", "0") != "0"
            if node["kind"] != "normal" or not (t == "o2" or (t in ("k2", "k2initiator") and k2)):
                return False
        return True

    def components(self):
        parent = list(range(len(self.plan.nodes)))

        def find(x):
            while parent[x] != x:
                parent[x] = parent[parent[x]]
                x = parent[x]
            return x

        for l, link in enumerate(self.plan.links):
            if self.floods(l):
                parent[find(self.plan.index[link["a"]])] = find(self.plan.index[link["b"]])
        return [find(i) for i in range(len(self.plan.nodes))]

    def live(self):
        return [i for i in self.controls if self.running[i]]

    def statuses(self):
        """node -> its status document (None when it did not answer)."""
        out = {}
        for i in self.live():
            try:
                out[i] = self.controls[i].status()
            except ControlError:
                out[i] = None
        return out

    def check(self):
        """(converged, why, statuses): why names the first difference found."""
        statuses = self.statuses()
        name = lambda i: self.plan.nodes[i]["name"]  # noqa: E731
        for i, st in statuses.items():
            if st is None:
                return False, f"{name(i)}: no status", statuses
            want = self.expected_neighbours(i)
            up = {p["name"] for p in st.get("peers", []) if p.get("state") == "up"}
            if up != want:
                return False, f"{name(i)}: peers up {sorted(up)}, links give {sorted(want)}", statuses
            nbrs = {n["name"] for n in st.get("neighbours", [])}
            if nbrs != want:
                return False, f"{name(i)}: neighbours {sorted(nbrs)}, links give {sorted(want)}", statuses
        try:
            for i in self.live():
                rows = table(answer_of(self.controls[i].mgmt("GetRetransNum")))
                if not rows or rows[0][0] != 0 or rows[0][1] != 0:
                    return False, f"{name(i)} still has LSAs or requests pending: {rows[:1]}", statuses
            comp = self.components()
            reference = {}
            for i in self.live():
                if self.plan.nodes[i]["kind"] != "normal":
                    continue
                full = table(answer_of(self.controls[i].mgmt("GetTopo")))
                # Its neighbour table and its own LSA are read apart: the
                # table can show a new neighbour before the LSA lists it.
                own = next((linked(r) for r in full if r[0] == name(i)), set())
                want = self.expected_neighbours(i)
                if own != want:
                    return False, (f"{name(i)}'s own LSA lists {sorted(own)}, links give "
                                   f"{sorted(want)}"), statuses
                rows = [tuple(r[:3]) for r in full]
                ref = reference.setdefault(comp[i], (i, rows))
                if ref[1] != rows:
                    return False, (f"{name(i)} holds {len(rows)} LSA(s) unlike {name(ref[0])}'s "
                                   f"{len(ref[1])}" if len(rows) != len(ref[1]) else
                                   f"{name(i)}'s database differs from {name(ref[0])}'s"), statuses
        except ControlError as e:
            return False, str(e), statuses
        return True, "", statuses

    def routes(self, destinations):
        """The oracle's input: who runs, which links are live, and every
        running normal node's answers for the destinations."""
        routes = {}
        for i in self.live():
            if self.plan.nodes[i]["kind"] != "normal":
                continue
            src = self.plan.nodes[i]["name"]
            routes[src] = {}
            for d in destinations:
                if d != src:
                    routes[src][d] = [list(h) for h in self.controls[i].route(d)]
        return {"running": [self.plan.nodes[i]["name"] for i in self.live()],
                "links_active": [self.link_active(l) for l in range(len(self.plan.links))],
                "destinations": destinations,
                "routes": routes}


def wait_converged(net, limit_s, poll_s=0.1, since=None):
    """Polls until converged or limit_s have passed. Returns (seconds since
    `since` when it was first seen converged, or None; the last reason)."""
    since = time.monotonic() if since is None else since
    deadline = since + limit_s
    why = ""
    while True:
        ok, why, _ = net.check()
        now = time.monotonic()
        if ok:
            return now - since, ""
        if now >= deadline:
            return None, why
        time.sleep(max(0.0, min(poll_s, deadline - now)))
