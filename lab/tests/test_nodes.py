"""Real node daemons in the lab: an 8-node ring with a chord converges and
routes as the oracle says, through a partition and its healing and a
killed node's absence and return; application messages arrive exactly
once when the network stands, and during a failure each is delivered or
counted; down leaves nothing behind."""

import json
import os
import signal
import time

from labfixture import LabCase, leftovers, run_lab
from ospf_lab import faults, lifecycle, plan as planmod
from ospf_lab.control import Control
from ospf_lab.observe import Network, wait_converged
from ospf_lab.state import lab_dir

# n0..n7 in a ring, and a chord n0-n4.
RING = """
nodes: [n0#1, n1#1, n2#1, n3#1, n4#1, n5#1, n6#1, n7#1]
links:
  - [n0#1, n1#1]
  - [n1#1, n2#1]
  - [n2#1, n3#1]
  - [n3#1, n4#1]
  - [n4#1, n5#1]
  - [n5#1, n6#1]
  - [n6#1, n7#1]
  - [n7#1, n0#1]
  - [n0#1, n4#1]
"""
SIM = os.environ.get("OSPF_LAB_SIM", "")
DAEMON = os.environ.get("OSPF_LAB_DAEMON", "")


class Nodes(LabCase):
    def test_ring_converges_reroutes_around_a_partition_and_a_killed_node(self):
        events = ("events:\n"
                  "  - {at: 8s, link_down: [n0#1, n4#1]}\n"
                  "  - {at: 16s, link_up: [n0#1, n4#1]}\n"
                  "  - {at: 24s, crash: n2#1}\n"
                  "  - {at: 32s, start: n2#1}\n")
        out = os.path.join(self.tmp.name, "lab.json")
        run_lab("run", self.topology(RING + events), "--name", self.lab, "--check-each",
                "--json", out, "--settle", "30", timeout=240)
        with open(out, encoding="utf-8") as f:
            doc = json.load(f)
        causes = [e["cause"] for e in doc["episodes"]]
        self.assertEqual(causes, ["start", "link-down n0#1 n4#1", "link-up n0#1 n4#1",
                                  "crash n2#1", "start n2#1"])
        for e in doc["episodes"]:
            self.assertIsNotNone(e["took_s"], e["cause"])
            # Each settling's routes: around the cut chord, around n2#1 while
            # it is gone (and none to it), through both again afterwards.
            self.assertTrue(e["route_check"]["passed"], (e["cause"], e["route_check"]))
        # n2#1 is no source while it is gone, still a destination.
        self.assertEqual(doc["episodes"][3]["route_check"]["pairs"], 7 * 7)
        self.assertTrue(doc["route_check"]["passed"])
        self.assertEqual(doc["route_check"]["pairs"], 8 * 7)
        self.assertGreater(doc["sent"]["lsu"]["messages"], 0)
        self.assertEqual((doc["format_version"], doc["tool"]), (1, "ospf-lab"))
        self.assertGreater(doc["lab"]["cut_drops"]["messages"], 0)
        self.assertEqual(doc["lab"]["stop_exit_status"], {"n2#1": [-signal.SIGKILL]})
        self.assertEqual(leftovers(self.lab, []), [])  # run takes the lab down itself


class Messages(LabCase):
    """The lab up through the library, so that the test can send while a
    node fails."""

    def setUp(self):
        super().setUp()
        self.plan = planmod.load(SIM, self.topology(RING), self.lab, lab_dir(self.lab))
        self.state, self.daemons = lifecycle.up(self.plan, DAEMON)
        self.addCleanup(lambda: lifecycle.down(self.state))
        self.net = Network(self.plan, {i: True for i in range(8)}, [True] * 9)
        self.addCleanup(self.net.close)
        took, why = wait_converged(self.net, 60)
        self.assertIsNotNone(took, why)

    def control(self, name):
        c = Control(self.plan.control(self.plan.index[name]), timeout_ms=5000)
        self.addCleanup(c.close)
        return c

    def receive_all(self, dest, want, limit_s, idle_s=3.0):
        """What dest delivers until `want` have come (and a little more, to
        catch duplicates), nothing has come for idle_s, or limit_s."""
        got = []
        deadline = time.monotonic() + limit_s
        last = time.monotonic()
        while time.monotonic() < deadline and time.monotonic() - last < idle_s:
            batch = dest.recv(timeout_ms=200)
            if batch:
                got += batch
                last = time.monotonic()
            elif len(got) >= want:
                break
        return got

    def forwarding(self, c):
        return c.status()["forwarding"]

    def test_exactly_once_in_steady_state(self):
        src, dst = self.control("n1#1"), self.control("n5#1")
        replies = [src.send("n5#1", f"steady {k}") for k in range(200)]
        self.assertTrue(all(r["ok"] for r in replies), [r for r in replies if not r["ok"]][:3])
        sent = [r["id"] for r in replies]
        got = self.receive_all(dst, len(sent), 20)
        ids = [m["id"] for m in got]
        self.assertEqual(sorted(ids), sorted(sent))  # every one, once
        self.assertTrue(all(m["src"] == "n1#1" for m in got))
        deadline = time.monotonic() + 10
        while self.forwarding(src)["confirmed"] < len(sent) and time.monotonic() < deadline:
            time.sleep(0.1)
        fw = self.forwarding(src)
        self.assertEqual((fw["confirmed"], fw["unconfirmed"]), (len(sent), 0))

    def send_through_a_failure(self, fail):
        """300 messages n1#1 -> n3#1, whose only shortest path is through
        n2#1; fail() breaks that path after the first hundred."""
        src, dst = self.control("n1#1"), self.control("n3#1")
        self.assertEqual(src.route("n3#1")[0][0], "n2#1")
        ok_ids, refused = [], 0
        for k in range(300):
            if k == 100:
                fail()
            reply = src.send("n3#1", f"failing {k}")
            if reply["ok"]:
                ok_ids.append(reply["id"])
            else:  # dropped at the source, and said why
                self.assertIn(reply["dropped"], ("no_route", "peer_down", "queue_full"))
                refused += 1
            time.sleep(0.01)
        got = self.receive_all(dst, len(ok_ids), 15)
        ids = [m["id"] for m in got]
        self.assertEqual(len(ids), len(set(ids)), "a message arrived twice")
        self.assertTrue(set(ids) <= set(ok_ids))
        # A message without a receipt counts as unconfirmed after 5 s.
        deadline = time.monotonic() + 20
        fw = self.forwarding(src)
        while fw["pending"] > 0 and time.monotonic() < deadline:
            time.sleep(0.2)
            fw = self.forwarding(src)
        self.assertEqual(fw["pending"], 0)
        self.assertEqual(fw["confirmed"] + fw["unconfirmed"], len(ok_ids))
        self.assertGreaterEqual(len(ids) + fw["unconfirmed"], len(ok_ids))
        self.assertGreater(len(ids), 100)  # those before the failure, and the rerouted ones
        self.assertEqual(len(ok_ids) + refused, 300)
        took, why = wait_converged(self.net, 30)
        self.assertIsNotNone(took, why)
        self.assertNotEqual(src.route("n3#1")[0][0], "n2#1")

    def test_a_crash_on_the_path_loses_nothing_uncounted(self):
        def crash():
            self.daemons.end(self.plan.index["n2#1"], signal.SIGKILL)
            self.net.running[self.plan.index["n2#1"]] = False
        self.send_through_a_failure(crash)

    def test_a_partition_on_the_path_loses_nothing_uncounted(self):
        def cut():
            for end in ("n1#1", "n2#1"):
                faults.set_link(self.plan.ns(self.plan.index[end]), 1, down=True)
            self.net.links_up[1] = False
        self.send_through_a_failure(cut)
