"""Network namespaces and the veth pairs between them."""

import os
import re

from . import commands


class NetnsError(Exception):
    pass


def require_root():
    if os.geteuid() != 0:
        raise NetnsError("must run as root: the lab makes network namespaces, links and "
                         "nftables rules (try sudo)")


def probe(name):
    """Makes and removes one namespace, so that a machine that cannot make
    them is refused before anything else is made."""
    try:
        commands.run(["ip", "netns", "add", name], timeout=20)
    except commands.CommandError as e:
        raise NetnsError(f"cannot make network namespaces here: {e}") from e
    delete(name)


def existing():
    out = commands.run(["ip", "netns", "list"], timeout=20)
    return [line.split()[0] for line in out.splitlines() if line.strip()]


def batch(lines, ns=None, timeout=120):
    """Many ip commands in one run (ip -batch), inside ns when given."""
    if lines:
        argv = ["ip"] + (["-n", ns] if ns else []) + ["-batch", "-"]
        commands.run(argv, input_text="\n".join(lines) + "\n", timeout=timeout)


def delete(ns):
    """Removes the namespace, and with it its veth ends and nftables tables."""
    commands.run(["ip", "netns", "delete", ns], timeout=20, check=False)


def pids(ns):
    out = commands.run(["ip", "netns", "pids", ns], timeout=20, check=False)
    return [int(p) for p in out.split() if p.isdigit()]


def veth_line(ns_a, ns_b, ifname):
    """The batch line of a veth pair made straight inside the two namespaces
    (never in the caller's), both ends named ifname."""
    return f"link add {ifname} netns {ns_a} type veth peer name {ifname} netns {ns_b}"


def address_lines(ifname, addr):
    """Batch lines, inside one namespace, giving its end a /30 and raising it."""
    return [f"addr add {addr}/30 dev {ifname}", f"link set {ifname} up"]


def of_lab(lab):
    """Namespaces named as this lab names them, whether or not recorded."""
    pattern = re.compile(rf"^{re.escape(lab)}-\d+$")
    return [ns for ns in existing() if pattern.match(ns)]
