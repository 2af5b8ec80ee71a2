"""The lab's results in the layout of `ospf-sim run --json`, and the two
side by side.

The keys are the simulator's (doc/json_layout.md). Where the lab has no
such figure the value is null: no steps or trace digest (nothing is
stepped or traced), no bytes per packet type, no corruption audit, and of
the bus's fault counts only what nftables dropped (`lost`: TCP segments
dropped for loss; they are sent again, so no protocol packet is lost).
What only the lab has sits under "lab".
"""

import os

# The simulator's packet kinds, and the daemon's names for the same.
SIM_KINDS = ["ddp", "ddp_ack", "lsr", "lsu", "ls_ack", "registration", "bad_packet", "other"]
DAEMON_KINDS = {"ddp": "ddp", "ddpack": "ddp_ack", "lsr": "lsr", "lsu": "lsu", "lsack": "ls_ack",
                "other": "other"}
CLOCK_TICKS = os.sysconf("SC_CLK_TCK")


def process_usage(pid):
    """(cpu_ms, rss_kb, peak_rss_kb) of a process, or None when it is gone."""
    try:
        with open(f"/proc/{pid}/stat", encoding="ascii") as f:
            fields = f.read().rsplit(")", 1)[1].split()
        cpu_ms = (int(fields[11]) + int(fields[12])) * 1000 / CLOCK_TICKS
        rss = peak = None
        with open(f"/proc/{pid}/status", encoding="ascii") as f:
            for line in f:
                if line.startswith("VmRSS:"):
                    rss = int(line.split()[1])
                elif line.startswith("VmHWM:"):
                    peak = int(line.split()[1])
        return cpu_ms, rss, peak
    except (OSError, IndexError, ValueError):
        return None


def tally(messages, nbytes=None):
    return {"messages": messages, "bytes": nbytes}


def seconds(ms):
    return None if ms is None else ms / 1000.0


def build(run, route_check, drops, wall_ms, bring_up_ms, notes):
    """run: a finished scenario.Run; route_check: the oracle's verdict (or
    None); drops: {"loss": (packets, bytes), "cut": (packets, bytes)}."""
    plan = run.plan
    eps = []
    for e in run.episodes:
        took = None if e["converged_ms"] is None else e["converged_ms"] - e["disturbed_ms"]
        ep = {"cause": e["cause"], "disturbed_at_s": seconds(e["disturbed_ms"]),
              "converged_at_s": seconds(e["converged_ms"]), "took_s": seconds(took)}
        if "route_check" in e:
            ep["route_check"] = e["route_check"]
        eps.append(ep)
    by_kind = {}
    for k, n in run.packets_sent().items():
        kind = DAEMON_KINDS.get(k, "other")
        by_kind[kind] = by_kind.get(kind, 0) + n
    known = set(DAEMON_KINDS.values())
    sent = {k: tally(by_kind.get(k, 0) if k in known else None) for k in SIM_KINDS}
    sent["total"] = tally(sum(by_kind.values()))
    per_node = {}
    for i, rec in run.state.data.get("processes", {}).items():
        u = process_usage(rec["pid"])
        if u is not None:
            per_node[plan.nodes[int(i)]["name"]] = {"cpu_s": u[0] / 1000.0, "memory_kb": u[1],
                                                    "peak_memory_kb": u[2]}
    cpu = [v["cpu_s"] for v in per_node.values()]
    peaks = [v["peak_memory_kb"] or 0 for v in per_node.values()]
    none = tally(None)
    polls = run.poll_ms
    doc = {
        "format_version": 1,
        "tool": "ospf-lab",
        "seed": plan.seed,
        "nodes": len(plan.nodes),
        "links": len(plan.links),
        "network_time_s": seconds(run.now_ms()),
        "steps": None,
        "trace_digest": None,
        "trace_messages": None,
        "converged": run.converged(),
        "convergence_s": eps[0]["converged_at_s"] if eps else None,
        "episodes": eps,
        "events": [{"at_s": seconds(e["at_ms"]), "event": e["event"]} for e in run.executed],
        "sent": sent,
        "bus": {"delivered": none, "lost": tally(*drops["loss"]), "duplicated": none,
                "corrupted": none, "reordered": none, "undeliverable": none, "version1": none,
                "events": len(run.executed)},
        "resources": {"wall_s": seconds(wall_ms), "cpu_s": sum(cpu),
                      "peak_memory_kb": max(peaks, default=0)},
        "corrupted_lsas": None,
        "lab": {
            "bring_up_s": seconds(bring_up_ms),
            "polls": {"count": len(polls),
                      "mean_s": seconds(sum(polls) / len(polls)) if polls else None,
                      "max_s": seconds(max(polls, default=None))},
            "cut_drops": tally(*drops["cut"]),
            "not_applicable": notes + run.not_applied,
            "stop_exit_status": run.exit_status,
            "per_node": per_node,
            "last_difference": "" if run.converged() else run.last_why,
        },
    }
    if route_check is not None:
        doc["route_check"] = route_check
    return doc


def _seconds(t):
    return "-" if t is None else f"{t:.1f} s"


def _routes(r):
    if r is None:
        return "-"
    return f"{r['ok']}/{r['pairs']} ok" + ("" if r["passed"] else
                                           f" (wrong {r['wrong_hop']}, missing {r['missing']}, "
                                           f"unexpected {r['unexpected']})")


def render_compare(sim, lab):
    """The prediction beside the measurement, one line per figure."""
    rows = [("", "simulator", "lab", "lab/sim")]

    def ratio(a, b):
        return "-" if a in (None, 0) or b is None else f"{b / a:.2f}x"

    n = max(len(sim["episodes"]), len(lab["episodes"]))
    for k in range(n):
        s = sim["episodes"][k] if k < len(sim["episodes"]) else None
        m = lab["episodes"][k] if k < len(lab["episodes"]) else None
        cause = (s or m)["cause"]
        if s and m and s["cause"] != m["cause"]:
            cause = f"{s['cause']} | {m['cause']}"
        rows.append((f"converged after {cause}", _seconds(s and s["took_s"]),
                     _seconds(m and m["took_s"]), ratio(s and s["took_s"], m and m["took_s"])))
    rows.append(("routes", _routes(sim.get("route_check")), _routes(lab.get("route_check")), ""))
    for k in SIM_KINDS + ["total"]:
        a, b = sim["sent"][k]["messages"], lab["sent"][k]["messages"]
        if a or b:
            rows.append((f"sent {k}", str(a), "-" if b is None else str(b), ratio(a, b)))
    rows.append(("lost (sim: packets; lab: TCP segments)", str(sim["bus"]["lost"]["messages"]),
                 str(lab["bus"]["lost"]["messages"]), ""))
    rows.append(("time run", _seconds(sim["network_time_s"]), _seconds(lab["network_time_s"]), ""))
    widths = [max(len(r[c]) for r in rows) for c in range(4)]
    lines = ["  ".join(cell.ljust(widths[c]) if c == 0 else cell.rjust(widths[c])
                       for c, cell in enumerate(r)).rstrip() for r in rows]
    for note in lab["lab"]["not_applicable"]:
        lines.append(f"lab: {note}")
    return "\n".join(lines) + "\n"
