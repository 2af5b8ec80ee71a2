"""The lab's judgement of convergence, without namespaces: fake control
endpoints answer as daemons do, and the cases are the ways a real network
can look settled when it is not (or unsettled when it is)."""

import copy
import unittest

from ospf_lab.observe import Network
from ospf_lab.plan import Plan


def node(name, kind="normal"):
    cfg = None if kind == "proxied" else {"name": "ospf", "pub": {}, "plugin": {"args": {}}}
    return {"name": name, "kind": kind, "config": cfg}


def link(a, b, up=True, t="o2"):
    return {"a": a, "b": b, "a_sees": "client", "b_sees": "server", "a_type": t, "b_type": t,
            "up": up, "faults": {}}


# a - b - c, and c - d over a link cut in the lab.
DOC = {"nodes": [node("a#1"), node("b#1"), node("c#1"), node("d#1")],
       "links": [link("a#1", "b#1"), link("b#1", "c#1"), link("c#1", "d#1")],
       "events": [], "seed": 1, "oracle_destinations": []}
# name, sequence, checksum, parents, sub-routers: a#1 sees b#1 as a client.
DB = [["a#1", 3, 11, "", "b#1,"], ["b#1", 2, 12, "a#1,", "c#1,"], ["c#1", 5, 13, "b#1,", ""]]
# c - d up again, as every node holds it once both ends list the link.
JOINED = DB[:2] + [["c#1", 6, 15, "b#1,", "d#1,"], ["d#1", 2, 16, "c#1,", ""]]


class FakeControl:
    def __init__(self, answers):
        self.answers = answers

    def status(self):
        return self.answers["status"]

    def mgmt(self, func):
        return {"ok": True, "answer": self.answers[func]}

    def close(self):
        pass


def answers(neighbours, db, pending=(0, 0)):
    cols = lambda *names: [{"name": n, "type": "S", "width": 8} for n in names]  # noqa: E731
    return {"status": {"neighbours": [{"name": n} for n in neighbours],
                       "peers": [{"name": n, "state": "up"} for n in neighbours]},
            "GetRetransNum": {"columns": cols("lsas", "requests"),
                              "rows": [{"lsas": pending[0], "requests": pending[1]}]},
            "GetTopo": {"columns": cols("name", "seq", "checksum", "age", "parents", "subars"),
                        "rows": [{"name": r[0], "seq": r[1], "checksum": r[2], "age": 0,
                                  "parents": r[3], "subars": r[4]} for r in db]}}


class Convergence(unittest.TestCase):
    def judge(self, change=None, links_up=(True, True, False), running=None):
        plan = Plan("x", copy.deepcopy(DOC), "/nonexistent")
        run = running or {0: True, 1: True, 2: True, 3: True}
        net = Network(plan, dict(run), list(links_up))
        ans = {0: answers(["b#1"], DB), 1: answers(["a#1", "c#1"], DB),
               2: answers(["b#1"], DB), 3: answers([], [["d#1", 1, 14, "", ""]])}
        if change:
            change(ans)
        net.controls = {i: FakeControl(a) for i, a in ans.items()}
        ok, why, _ = net.check()
        return ok, why

    def test_settled_network_with_a_cut_part(self):
        # d#1 alone beyond the cut: its own database differs, rightly.
        self.assertEqual(self.judge(), (True, ""))

    def test_each_way_a_network_is_not_settled(self):
        def lag(a):  # the cut not noticed yet: c#1 still has d#1 as neighbour
            a[2]["status"]["neighbours"].append({"name": "d#1"})
            a[2]["status"]["peers"].append({"name": "d#1", "state": "up"})

        def peer_down(a):  # the connection lost, the plug-in not yet told
            a[0]["status"]["peers"][0]["state"] = "connecting"

        def pending(a):
            a[1]["GetRetransNum"]["rows"][0]["lsas"] = 1

        def stale(a):  # a sequence number behind, within the connected part
            a[2]["GetTopo"]["rows"][1]["seq"] = 1

        def missing(a):
            a[0]["GetTopo"]["rows"].pop()

        def unlisted(a):  # equal everywhere, but a#1's LSA lacks its neighbour
            for k in range(3):
                a[k]["GetTopo"]["rows"][0]["subars"] = ""

        cases = [("neighbour beyond a cut link", lag, "c#1: peers up"),
                 ("peer connection down", peer_down, "a#1: peers up"),
                 ("retransmissions pending", pending, "b#1 still has"),
                 ("stale LSA", stale, "c#1's database differs"),
                 ("LSA missing", missing, "unlike a#1's 2"),
                 ("own LSA without a neighbour", unlisted, "a#1's own LSA lists []")]
        for what, change, why in cases:
            with self.subTest(what):
                ok, text = self.judge(change)
                self.assertFalse(ok)
                self.assertIn(why, text)

    def test_a_link_back_up_joins_the_parts(self):
        # c-d up again: d#1 must hold what the others hold, and be their neighbour.
        def joined(a):
            a[2]["status"]["neighbours"].append({"name": "d#1"})
            a[2]["status"]["peers"].append({"name": "d#1", "state": "up"})
            a[3]["status"] = answers(["c#1"], DB)["status"]
        ok, why = self.judge(joined, links_up=(True, True, True))
        self.assertFalse(ok)
        self.assertIn("d#1", why)

        def merged(a, db=JOINED):
            joined(a)
            for k in range(4):
                a[k]["GetTopo"] = answers([], db)["GetTopo"]
        self.assertEqual(self.judge(merged, links_up=(True, True, True)), (True, ""))

        # c#1's table has d#1 and d#1's LSA is everywhere, but c#1's own LSA
        # does not list d#1 yet: the link is not in the picture.
        ok, why = self.judge(lambda a: merged(a, JOINED[:2] + [DB[2], JOINED[3]]),
                             links_up=(True, True, True))
        self.assertFalse(ok)
        self.assertIn("c#1's own LSA lists ['b#1']", why)

    def test_the_tools_view_of_a_call_reads_as_the_plain_table(self):
        # Columns keyed as the tools' JSON view keys them, rows by those keys.
        def view(a):
            for node in a.values():
                for func in ("GetRetransNum", "GetTopo"):
                    t = node[func]
                    keys = [f"k{n}" for n in range(len(t["columns"]))]
                    t["rows"] = [{k: row[c["name"]] for k, c in zip(keys, t["columns"])}
                                 for row in t["rows"]]
                    t["columns"] = [{"key": k, "heading": k} for k in keys]
        self.assertEqual(self.judge(view), (True, ""))

        def stale_view(a):
            a[2]["GetTopo"]["rows"][1]["seq"] = 1
            view(a)
        self.assertFalse(self.judge(stale_view)[0])

    def test_a_stopped_node_is_not_asked_and_its_links_not_expected(self):
        def gone(a):
            a[1]["status"]["neighbours"] = [{"name": "a#1"}]
            a[1]["status"]["peers"] = [{"name": "a#1", "state": "up"}]
            a[2] = answers([], [["x#1", 9, 9, "", ""]])  # would fail if it were asked
            rebuilt = [DB[0], ["b#1", 3, 17, "a#1,", ""], DB[2]]  # b#1's LSA without c#1
            for k in (0, 1):
                a[k]["GetTopo"] = answers([], rebuilt)["GetTopo"]
        self.assertEqual(self.judge(gone, running={0: True, 1: True, 2: False, 3: True}),
                         (True, ""))


if __name__ == "__main__":
    unittest.main()
