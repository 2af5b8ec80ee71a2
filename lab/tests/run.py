#!/usr/bin/python3
"""Runs one suite of the lab's tests (tests/test_SUITE.py), or exits 77
(ctest's skip) with the reason when this machine cannot run it: not root,
no network namespaces, or, for the nodes suite, no node daemon built. The
logic suite needs none of them."""
import os
import subprocess
import sys
import unittest
import uuid

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.dirname(HERE))
sys.path.insert(0, HERE)

SKIP = 77


def skip(why):
    print(f"SKIPPED: {why}")
    sys.exit(SKIP)


def main():
    suite = sys.argv[1]
    if suite == "logic":  # no namespaces needed
        run(suite)
    if os.geteuid() != 0:
        skip("the lab's tests make network namespaces and need root")
    probe = f"labprobe-{uuid.uuid4().hex[:8]}"
    made = subprocess.run(["ip", "netns", "add", probe], capture_output=True, text=True)
    if made.returncode != 0:
        skip(f"cannot make network namespaces here: {made.stderr.strip()}")
    subprocess.run(["ip", "netns", "delete", probe], capture_output=True)
    if subprocess.run(["sh", "-c", "command -v nft"], capture_output=True).returncode != 0:
        skip("nft is not installed (.ci/install-deps.sh installs nftables)")
    if suite == "nodes":
        daemon = os.environ.get("OSPF_LAB_DAEMON", "")
        if not (daemon and os.access(daemon, os.X_OK)):
            skip("no node daemon (ospf-busd) in this build")
    run(suite)


def run(suite):
    tests = unittest.defaultTestLoader.loadTestsFromName(f"test_{suite}")
    result = unittest.TextTestRunner(verbosity=2).run(tests)
    sys.exit(0 if result.wasSuccessful() else 1)


main()
