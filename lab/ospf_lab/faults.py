"""Loss and partitions of links, by nftables rules inside the namespaces.

Each namespace gets one table with an output and an input hook, and per
link end two chains the hooks jump to: cut_l<l>, which drops everything
while the link is down (in both directions at both ends, a partition), and
loss_l<l>, which drops a share of what leaves on that link (so each
direction loses that share once). Changing a link rewrites its two chains
in one nft transaction per end; the drops are counted by named counters,
which outlive the rules.
"""

import json

from . import commands

TABLE = "ospflab"
SCALE = 1_000_000  # loss is drawn as numgen random mod SCALE < loss * SCALE


def _cut_rules(l, down):
    return [f"flush chain inet {TABLE} cut_l{l}"] + (
        [f'add rule inet {TABLE} cut_l{l} counter name "cut_l{l}" drop'] if down else [])


def _loss_rules(l, loss):
    threshold = int(round(loss * SCALE))
    return [f"flush chain inet {TABLE} loss_l{l}"] + (
        [f"add rule inet {TABLE} loss_l{l} numgen random mod {SCALE} < {threshold} "
         f'counter name "loss_l{l}" drop']
        if threshold > 0 else [])


def _apply(ns, lines):
    commands.run(commands.in_netns(ns, ["nft", "-f", "-"]), input_text="\n".join(lines) + "\n",
                 timeout=30)


def install(ns, links):
    """The table of one namespace; links: [(l, down, loss)] of its link ends."""
    lines = [f"add table inet {TABLE}",
             f"add chain inet {TABLE} out {{ type filter hook output priority 0; policy accept; }}",
             f"add chain inet {TABLE} in {{ type filter hook input priority 0; policy accept; }}"]
    for l, down, loss in links:
        lines += [f"add chain inet {TABLE} cut_l{l}", f"add chain inet {TABLE} loss_l{l}",
                  f"add counter inet {TABLE} cut_l{l}", f"add counter inet {TABLE} loss_l{l}",
                  f'add rule inet {TABLE} out oifname "l{l}" jump cut_l{l}',
                  f'add rule inet {TABLE} out oifname "l{l}" jump loss_l{l}',
                  f'add rule inet {TABLE} in iifname "l{l}" jump cut_l{l}']
        lines += _cut_rules(l, down) + _loss_rules(l, loss)
    _apply(ns, lines)


def set_link(ns, l, down=None, loss=None):
    """Changes one link end: down (True/False) and/or its loss share."""
    lines = []
    if down is not None:
        lines += _cut_rules(l, down)
    if loss is not None:
        lines += _loss_rules(l, loss)
    if lines:
        _apply(ns, lines)


def counters(ns):
    """Packets and bytes dropped in one namespace: {"cut"|"loss": {l: (packets, bytes)}}."""
    out = commands.run(commands.in_netns(ns, ["nft", "-j", "list", "counters", "table", "inet",
                                              TABLE]), timeout=30, check=False)
    result = {"cut": {}, "loss": {}}
    if not out.strip():
        return result
    for item in json.loads(out).get("nftables", []):
        c = item.get("counter")
        if not c:
            continue
        kind, _, link = c["name"].partition("_l")
        if kind in result and link.isdigit():
            result[kind][int(link)] = (c["packets"], c["bytes"])
    return result
