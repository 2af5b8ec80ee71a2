#!/usr/bin/python3
"""The lab's scale benchmark: random networks of real nodes in namespaces,
measured beside the simulator's prediction for the same file.

For each size: the network (random shape, the given degree and seed) with
one link failure scripted once the cold start has had time to settle;
`ospf-lab compare` runs the simulator and then the lab. The report gives
the time to bring the lab up, cold-start convergence and convergence after
the link failure (lab, simulator, ratio), and the daemons' CPU and memory.

  sudo lab/bench/lab_bench.py --lab build/lab/ospf-lab --nodes 50,200
"""

import argparse
import json
import os
import subprocess
import sys
import tempfile


def plan_links(sim, path):
    doc = json.loads(subprocess.run([sim, "plan", path], capture_output=True, text=True,
                                    check=True).stdout)
    return doc["links"]


def one(args, n, tmp):
    base = f"generate: {{shape: random, nodes: {n}, degree: {args.degree}, seed: {args.seed}}}\n"
    path = os.path.join(tmp, f"random{n}.yaml")
    with open(path, "w", encoding="utf-8") as f:
        f.write(base)
    links = plan_links(args.sim, path)
    cut = links[args.seed % len(links)]
    fail_at = args.fail_at if args.fail_at else max(30, n // 2)
    with open(path, "w", encoding="utf-8") as f:
        f.write(base + f"events: [{{at: {fail_at}s, link_down: [{cut['a']}, {cut['b']}]}}]\n"
                f"run: {{seed: {args.seed}, duration: {fail_at + 60}s}}\n")
    out = os.path.join(tmp, f"random{n}.json")
    done = subprocess.run([args.lab, "compare", path, "--name", f"bench{n}", "--json", out,
                           "--max-dests", str(args.max_dests), "--settle", "120",
                           "--cold-limit", "300"], capture_output=True, text=True, timeout=3600)
    sys.stderr.write(done.stderr)
    with open(out, encoding="utf-8") as f:
        both = json.load(f)
    return both, cut, fail_at


def took(doc, k):
    eps = doc["episodes"]
    return eps[k]["took_s"] if k < len(eps) else None


def row(n, both, cut, fail_at):
    sim, lab = both["simulator"], both["lab"]
    nodes = lab["lab"]["per_node"]
    run_s = lab["network_time_s"]
    cpu = [v["cpu_s"] / run_s * 100 for v in nodes.values()]
    rss = [v["peak_memory_kb"] / 1024 for v in nodes.values()]
    return {"nodes": n, "links": lab["links"], "failed_link": [cut["a"], cut["b"]],
            "failed_at_s": fail_at, "bring_up_s": lab["lab"]["bring_up_s"],
            "cold_lab_s": took(lab, 0), "cold_sim_s": took(sim, 0),
            "fail_lab_s": took(lab, 1), "fail_sim_s": took(sim, 1),
            "cpu_pct_mean": sum(cpu) / len(cpu), "cpu_pct_max": max(cpu),
            "rss_mb_mean": sum(rss) / len(rss), "rss_mb_max": max(rss),
            "routes_lab": f"{lab['route_check']['ok']}/{lab['route_check']['pairs']}",
            "routes_sim": f"{sim['route_check']['ok']}/{sim['route_check']['pairs']}",
            "poll_ms_mean": lab["lab"]["polls"]["mean_s"] * 1000, "run_s": run_s}


def ratio(a, b):
    return "-" if a in (None, 0) or b is None else f"{b / a:.2f}x"


def fmt(x):
    return "-" if x is None else f"{x:.1f}"


def render(rows):
    head = ("| nodes | links | bring-up s | cold start lab / sim s (ratio) | link failure lab / sim s "
            "(ratio) | CPU per node % of a core (mean / max) | RSS per node MB (mean / max) | "
            "routes lab / sim | poll ms |")
    lines = [head, "|" + "---|" * 9]
    for r in rows:
        lines.append(
            f"| {r['nodes']} | {r['links']} | {r['bring_up_s']:.1f} | {fmt(r['cold_lab_s'])} / "
            f"{fmt(r['cold_sim_s'])} ({ratio(r['cold_sim_s'], r['cold_lab_s'])}) | "
            f"{fmt(r['fail_lab_s'])} / {fmt(r['fail_sim_s'])} "
            f"({ratio(r['fail_sim_s'], r['fail_lab_s'])}) | {r['cpu_pct_mean']:.1f} / "
            f"{r['cpu_pct_max']:.1f} | {r['rss_mb_mean']:.1f} / {r['rss_mb_max']:.1f} | "
            f"{r['routes_lab']} / {r['routes_sim']} | {fmt(r['poll_ms_mean'])} |")
    return "\n".join(lines) + "\n"


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    repo = os.path.dirname(os.path.dirname(here))
    p = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    p.add_argument("--lab", default=os.path.join(repo, "build", "lab", "ospf-lab"))
    p.add_argument("--sim", default=os.environ.get("OSPF_LAB_SIM",
                                                   os.path.join(repo, "build", "simulator",
                                                                "ospf-sim")))
    p.add_argument("--nodes", default="50", help="comma-separated sizes (default %(default)s)")
    p.add_argument("--degree", type=int, default=4)
    p.add_argument("--seed", type=int, default=1)
    p.add_argument("--fail-at", type=int, default=0, help="seconds (default: max(30, nodes/2))")
    p.add_argument("--max-dests", type=int, default=50)
    p.add_argument("--json", help="write the rows here")
    args = p.parse_args()
    rows = []
    with tempfile.TemporaryDirectory() as tmp:
        for n in (int(x) for x in args.nodes.split(",")):
            both, cut, fail_at = one(args, n, tmp)
            rows.append(row(n, both, cut, fail_at))
            sys.stdout.write(render(rows[-1:]))
            sys.stdout.flush()
    sys.stdout.write("\n" + render(rows))
    if args.json:
        with open(args.json, "w", encoding="utf-8") as f:
            json.dump(rows, f, indent=2)


main()
