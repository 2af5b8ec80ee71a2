"""The lab's results in the layout of `ospf-sim run --json`, and the two
side by side.

The keys are the simulator's. Where the lab has no such figure the value
is null: no steps or trace digest (nothing is stepped or traced), no bytes
per packet type, and of the bus's fault counts only what nftables dropped
(`lost`: TCP segments dropped for loss; they are sent again, so no
protocol packet is lost). What only the lab has sits under "lab".
"""

import os

from .observe import PACKET_KINDS

SIM_KINDS = ["DDP", "DDPAck", "LSR", "LSU", "LSAck", "bad_packet", "registration", "other"]
CLOCK_TICKS = os.sysconf("SC_CLK_TCK")
PAGE_KB = os.sysconf("SC_PAGE_SIZE") // 1024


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


def build(run, routes, drops, wall_ms, bring_up_ms, notes):
    """run: a finished scenario.Run; routes: the oracle's verdict (or None);
    drops: {"loss": (packets, bytes), "cut": (packets, bytes)}."""
    plan = run.plan
    eps = []
    for e in run.episodes:
        took = None if e["converged_ms"] is None else e["converged_ms"] - e["disturbed_ms"]
        eps.append(dict(e, took_ms=took))
    sent_by_kind = {PACKET_KINDS.get(k, k): n for k, n in run.packets_sent().items()}
    sent = {k: tally(sent_by_kind.get(k, 0 if k in PACKET_KINDS.values() else None))
            for k in SIM_KINDS}
    sent["total"] = tally(sum(sent_by_kind.values()))
    per_node = {}
    for i, rec in run.state.data.get("processes", {}).items():
        u = process_usage(rec["pid"])
        if u is not None:
            per_node[plan.nodes[int(i)]["name"]] = {"cpu_ms": u[0], "rss_kb": u[1],
                                                    "peak_rss_kb": u[2]}
    cpu = [v["cpu_ms"] for v in per_node.values()]
    peaks = [v["peak_rss_kb"] or 0 for v in per_node.values()]
    none = tally(None)
    doc = {
        "seed": plan.seed,
        "nodes": len(plan.nodes),
        "links": len(plan.links),
        "network_time_ms": run.now_ms(),
        "steps": None,
        "trace_digest": None,
        "trace_messages": None,
        "converged": run.converged(),
        "convergence_ms": eps[0]["converged_ms"] if eps else None,
        "episodes": eps,
        "events": run.executed,
        "sent": sent,
        "bus": {"delivered": none, "lost": tally(*drops["loss"]), "duplicated": none,
                "corrupted": none, "reordered": none, "undeliverable": none, "version1": none,
                "events": len(run.executed)},
        "resources": {"wall_ms": wall_ms, "cpu_ms": sum(cpu), "peak_rss_kb": max(peaks, default=0)},
        "lab": {
            "bring_up_ms": bring_up_ms,
            "poll_ms": {"polls": len(run.poll_ms),
                        "mean": sum(run.poll_ms) / len(run.poll_ms) if run.poll_ms else None,
                        "max": max(run.poll_ms, default=None)},
            "cut_drops": tally(*drops["cut"]),
            "not_applicable": notes + run.not_applied,
            "stop_exit_status": run.exit_status,
            "per_node": per_node,
            "last_difference": "" if run.converged() else run.last_why,
        },
    }
    if routes is not None:
        doc["routes"] = routes
    return doc


def _seconds(ms):
    return "-" if ms is None else f"{ms / 1000:.1f} s"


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
        rows.append((f"converged after {cause}", _seconds(s and s["took_ms"]),
                     _seconds(m and m["took_ms"]),
                     ratio(s and s["took_ms"], m and m["took_ms"])))
    rows.append(("routes", _routes(sim.get("routes")), _routes(lab.get("routes")), ""))
    for k in SIM_KINDS + ["total"]:
        a, b = sim["sent"][k]["messages"], lab["sent"][k]["messages"]
        if a or b:
            rows.append((f"sent {k}", str(a), "-" if b is None else str(b), ratio(a, b)))
    rows.append(("lost (sim: packets; lab: TCP segments)", str(sim["bus"]["lost"]["messages"]),
                 str(lab["bus"]["lost"]["messages"]), ""))
    rows.append(("time run", _seconds(sim["network_time_ms"]), _seconds(lab["network_time_ms"]), ""))
    widths = [max(len(r[c]) for r in rows) for c in range(4)]
    lines = ["  ".join(cell.ljust(widths[c]) if c == 0 else cell.rjust(widths[c])
                       for c, cell in enumerate(r)).rstrip() for r in rows]
    for note in lab["lab"]["not_applicable"]:
        lines.append(f"lab: {note}")
    return "\n".join(lines) + "\n"
