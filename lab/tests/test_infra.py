"""The lab's own machinery, with a stand-in daemon that only listens and
echoes: namespaces, links and their addresses, node files, nftables loss
and partitions, the state file, down after a crash of the lab, and the
refusals. The real daemons' behaviour is test_nodes.py's."""

import json
import os
import signal
import subprocess
import time

from labfixture import LISTENER, OSPF_LAB, LabCase, can_connect, kill, leftovers, run_lab
from ospf_lab import faults

# A square a-b-c-d with the d-a side declared down; c-d loses a little and
# corrupts and delays, which the lab can only report.
SQUARE = """
nodes: [a#1, b#1, c#1, d#1]
links:
  - [a#1, b#1]
  - [b#1, c#1]
  - {a: c#1, b: d#1, faults: {loss: 0.01, corrupt: 0.1, delay: 20ms}}
  - {a: d#1, b: a#1, up: 0}
"""


class Infra(LabCase):
    def up(self, text=SQUARE, *extra):
        return run_lab("up", self.topology(text), "--name", self.lab, "--daemon", LISTENER,
                       "--wait", "0", *extra)

    def addresses(self, ns):
        out = subprocess.run(["ip", "-n", ns, "-j", "addr", "show"], capture_output=True,
                             text=True, check=True).stdout
        return {a["ifname"]: [i["local"] for i in a["addr_info"] if i["family"] == "inet"]
                for a in json.loads(out)}

    def test_up_builds_every_node_and_link_and_down_removes_them(self):
        done = self.up()
        self.assertIn("corrupt: not applicable", done.stderr)
        self.assertIn("delay/jitter: left out", done.stderr)
        ns = [f"{self.lab}-{i}" for i in range(4)]
        st = self.state()
        self.assertEqual(st.data["namespaces"], ns)
        self.assertEqual(len(st.data["processes"]), 4)
        # a#1 holds link 0 (to b#1, first end) and link 3 (to d#1, second end).
        self.assertEqual(self.addresses(ns[0])["l0"], ["10.200.0.1"])
        self.assertEqual(self.addresses(ns[0])["l3"], ["10.200.0.14"])
        self.assertEqual(self.addresses(ns[3])["l3"], ["10.200.0.13"])
        self.assertEqual(set(self.addresses(ns[1])), {"lo", "l0", "l1"})
        with open(os.path.join(st.dir, "node-0.yaml"), encoding="utf-8") as f:
            import yaml
            node = yaml.safe_load(f)
        self.assertEqual(node["pub"]["AppInfo"]["AppName"], "a")
        self.assertEqual(node["listen"], "tcp://0.0.0.0:7100")
        self.assertEqual(node["peers"], [
            {"name": "b#1", "endpoint": "tcp://10.200.0.2:7100", "role": "client", "type": "o2"},
            {"name": "d#1", "endpoint": "tcp://10.200.0.13:7100", "role": "server", "type": "o2"}])
        # Each link carries its two ends' traffic, and the declared-down one nothing.
        self.assertTrue(can_connect(ns[0], "10.200.0.2"))
        # c-d drops 1% of packets: time for a lost SYN's retransmission
        # (1 s, then 2 s more) before calling the link dead.
        self.assertTrue(can_connect(ns[3], "10.200.0.9", timeout=5.0))
        self.assertFalse(can_connect(ns[0], "10.200.0.13"))
        self.assertFalse(can_connect(ns[0], "10.200.0.6"))  # b#1's end of b-c: no route from a#1
        shown = run_lab("exec", "--name", self.lab, "b#1", "--",
                        "sh", "-c", "echo $OSPF_CONTROL; ip -br addr show dev l0").stdout
        self.assertIn(f"/run/ospf-lab/{self.lab}/node-1.ctl", shown)
        self.assertIn("10.200.0.2/30", shown)
        self.assertNotEqual(run_lab("exec", "--name", self.lab, "zz#1", "--", "true",
                                    check=False).returncode, 0)
        # What the final check looks for is there before down.
        pids = self.pids()
        found = leftovers(self.lab, pids)
        self.assertEqual(sorted(x for x in found if x.startswith("namespace")),
                         [f"namespace {n}" for n in sorted(ns)])
        self.assertEqual(len([x for x in found if x.startswith("process")]), 4)
        self.assertIn("state directory", found)
        self.assertIn("already up", run_lab("up", self.topology(SQUARE), "--name", self.lab,
                                            "--daemon", LISTENER, check=False).stderr)
        run_lab("down", "--name", self.lab)
        self.assertEqual(leftovers(self.lab, pids), [])

    def test_a_partition_cuts_both_ways_and_heals(self):
        self.up()
        a, b = f"{self.lab}-0", f"{self.lab}-1"
        for ns in (a, b):
            faults.set_link(ns, 0, down=True)
        self.assertFalse(can_connect(a, "10.200.0.2"))
        self.assertFalse(can_connect(b, "10.200.0.1"))
        self.assertGreater(faults.counters(a)["cut"][0][0], 0)
        for ns in (a, b):
            faults.set_link(ns, 0, down=False)
        self.assertTrue(can_connect(a, "10.200.0.2"))
        self.assertTrue(can_connect(b, "10.200.0.1"))

    def test_loss_drops_about_its_share_of_each_direction(self):
        self.up()
        a, b = f"{self.lab}-0", f"{self.lab}-1"
        faults.set_link(a, 0, loss=0.3)
        sent = 2000
        receiver = subprocess.Popen(
            ["ip", "netns", "exec", b, "/usr/bin/python3", "-c",
             "import socket\ns=socket.socket(socket.AF_INET,socket.SOCK_DGRAM)\n"
             "s.setsockopt(socket.SOL_SOCKET,socket.SO_RCVBUF,1<<22)\n"
             "s.bind(('10.200.0.2',7200)); s.settimeout(2); n=0\n"
             "try:\n  while True: s.recv(100); n+=1\nexcept socket.timeout: print(n)\n"],
            stdout=subprocess.PIPE, text=True)
        self.addCleanup(kill, receiver)
        time.sleep(0.5)
        before = faults.counters(a)["loss"].get(0, (0, 0))[0]
        subprocess.run(["ip", "netns", "exec", a, "/usr/bin/python3", "-c",
                        "import socket,time\ns=socket.socket(socket.AF_INET,socket.SOCK_DGRAM)\n"
                        f"for i in range({sent}):\n"
                        "  try: s.sendto(b'x',('10.200.0.2',7200))\n"
                        "  except PermissionError: pass\n"  # what the output hook dropped
                        "  if i%100==0: time.sleep(0.001)\n"], check=True, timeout=30)
        got = int(receiver.communicate(timeout=30)[0])
        dropped = faults.counters(a)["loss"][0][0] - before
        # 30% of 2000 is 600, sd about 20: a wide margin still catches a
        # rule that drops all, nothing, or the wrong direction. The rule's
        # own counter is judged; what arrived may miss a few more on a
        # loaded machine (a receiver starved past its buffer), never gain.
        self.assertGreater(dropped, 450)
        self.assertLess(dropped, 770)  # a few neighbour probes at most
        self.assertLessEqual(got, sent - dropped + 20)
        self.assertGreater(got, (sent - dropped) * 0.9)
        self.assertEqual(faults.counters(b)["loss"].get(0, (0, 0))[0], 0)  # b's side sends freely

    def test_down_removes_everything_after_the_lab_itself_was_killed(self):
        ring = "generate: {shape: ring, nodes: 40}\n"
        for stage in ("while building", "while running"):
            with self.subTest(stage=stage):
                proc = subprocess.Popen([OSPF_LAB, "run", self.topology(ring), "--name", self.lab,
                                         "--daemon", LISTENER, "--cold-limit", "60"],
                                        stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
                self.addCleanup(kill, proc)
                if stage == "while building":
                    self.wait_for("a state file", lambda: self.state() is not None, 30)
                else:
                    self.wait_for("the lab up", lambda: (self.state() or None) is not None
                                  and self.state().data.get("up"), 60)
                proc.send_signal(signal.SIGKILL)
                proc.wait(timeout=10)
                pids = self.pids()
                if stage == "while running":
                    self.assertEqual(len(pids), 40)
                run_lab("down", "--name", self.lab)
                self.assertEqual(leftovers(self.lab, pids), [])

    def test_refuses_without_root_or_namespaces(self):
        path = self.topology(SQUARE)
        cases = [
            ("not root", ["setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"],
             "must run as root"),
            ("no namespaces", ["setpriv", "--bounding-set=-sys_admin", "--inh-caps=-sys_admin"],
             "cannot make network namespaces"),
        ]
        for what, wrap, message in cases:
            with self.subTest(what):
                done = subprocess.run(wrap + [OSPF_LAB, "up", path, "--name", self.lab, "--daemon",
                                              LISTENER, "--wait", "0"],
                                      capture_output=True, text=True, timeout=60)
                self.assertEqual(done.returncode, 1, done.stderr)
                self.assertIn(message, done.stderr)
                self.assertEqual(leftovers(self.lab, []), [])
