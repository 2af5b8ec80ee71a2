"""The command line of ospf-lab."""

import argparse
import json
import os
import shutil
import signal
import sys
import tempfile
import time

from . import commands, faults, lifecycle, plan as planmod, report
from .control import ControlError
from .netns import NetnsError, require_root
from .observe import Network, wait_converged
from .scenario import Run
from .state import State, lab_dir

DEFAULT_LAB = "ospf"


class Interrupted(Exception):
    pass


def _interrupt(signum, frame):
    raise Interrupted(signal.Signals(signum).name)


def out(text):
    sys.stdout.write(text)
    sys.stdout.flush()


def err(text):
    sys.stderr.write(f"ospf-lab: {text}\n")
    sys.stderr.flush()


def program(given, env, name, option):
    path = given or os.environ.get(env) or shutil.which(name)
    if not path:
        raise lifecycle.LabError(f"cannot find {name}: give its path with {option} or set {env}")
    return path


def simulator(args):
    return program(args.sim, "OSPF_LAB_SIM", "ospf-sim", "--sim")


def load_plan(args):
    sim = simulator(args)
    if args.file is None and not args.example:
        raise planmod.PlanError("give a topology file or --example")
    planmod.check_lab_name(args.name)
    return planmod.load(sim, None if args.example else args.file, args.name, lab_dir(args.name),
                        args.max_dests)


def bring_up(args):
    """The lab of args' file, up and recorded; (plan, state, daemons, ms taken)."""
    lab_plan = load_plan(args)
    daemon = program(args.daemon, "OSPF_LAB_DAEMON", "ospf-busd", "--daemon")
    started = time.monotonic()
    state, daemons = lifecycle.up(lab_plan, daemon)
    state.data["source"] = None if args.example else os.path.abspath(args.file)
    state.save()
    for note in lab_plan.fault_notes():
        err(note)
    return lab_plan, state, daemons, (time.monotonic() - started) * 1000


def cmd_up(args):
    lab_plan, state, daemons, took = bring_up(args)
    out(f"lab {args.name}: {len(lab_plan.nodes)} nodes, {len(lab_plan.links)} links up in "
        f"{took / 1000:.1f} s\n")
    for i, n in enumerate(lab_plan.nodes):
        where = lab_plan.control(i) if lab_plan.runs(i) else "(no daemon: proxied device)"
        out(f"  {n['name']:<20} {lab_plan.ns(i):<16} {where}\n")
    if args.wait > 0:
        running = {i: lab_plan.runs(i) for i in range(len(lab_plan.nodes))}
        links_up = [l not in state.data["links_down"] for l in range(len(lab_plan.links))]
        net = Network(lab_plan, running, links_up)
        try:
            took_s, why = wait_converged(net, args.wait)
        finally:
            net.close()
        if took_s is None:
            out(f"not converged within {args.wait:.0f} s: {why}\n")
            return 2
        out(f"converged {took_s:.1f} s after the daemons started\n")
    return 0


def oracle(args, state, collected):
    sim = simulator(args)
    src = state.data.get("source")
    argv = [sim, "oracle"] + (["--example"] if src is None else [src]) + ["--collected", "-"]
    text = commands.run(argv, input_text=json.dumps(collected), timeout=120, check=False)
    return json.loads(text)["route_check"] if text.strip() else None


def drops(lab_plan):
    total = {"loss": [0, 0], "cut": [0, 0]}
    for i in range(len(lab_plan.nodes)):
        for kind, per_link in faults.counters(lab_plan.ns(i)).items():
            for packets, nbytes in per_link.values():
                total[kind][0] += packets
                total[kind][1] += nbytes
    return {k: tuple(v) for k, v in total.items()}


def run_lab(args):
    """Up, the file's events, the report; down unless --keep. Returns the report."""
    wall = time.monotonic()
    lab_plan, state, daemons, took = bring_up(args)
    run = None
    try:
        dests = lab_plan.doc["oracle_destinations"]
        each = (lambda net: oracle(args, state, net.routes(dests))) if args.check_each else None
        run = Run(lab_plan, state, daemons, poll_s=args.poll,
                  log=(lambda t: err(t)) if args.verbose else None, on_converged=each)
        run.run(args.settle, args.cold_limit)
        for i, st in run.net.statuses().items():
            if st is not None:
                run.last_status[i] = st
        verdict = None
        if not args.no_route_check:
            try:
                verdict = oracle(args, state, run.net.routes(dests))
            except ControlError as e:
                err(f"routes not collected: {e}")
        doc = report.build(run, verdict, drops(lab_plan), (time.monotonic() - wall) * 1000, took,
                           lab_plan.fault_notes())
        return doc
    finally:
        if run is not None:
            run.net.close()
        if not args.keep:
            lifecycle.down(state)


def summary(doc):
    lines = []
    for e in doc["episodes"]:
        if e["took_s"] is None:
            lines.append(f"NOT converged after {e['cause']} at {e['disturbed_at_s']:.1f} s")
        else:
            lines.append(f"converged {e['took_s']:8.1f} s after {e['cause']} at "
                         f"{e['disturbed_at_s']:.1f} s")
    if doc["lab"]["last_difference"]:
        lines.append(f"  first difference: {doc['lab']['last_difference']}")
    r = doc.get("route_check")
    if r:
        lines.append(f"routes: {r['ok']} of {r['pairs']} pairs on a shortest path "
                     f"({r['destinations']} destinations; wrong {r['wrong_hop']}, missing "
                     f"{r['missing']}, unexpected {r['unexpected']})")
        lines += [f"  {f}" for f in r["failures"]]
    sent = " ".join(f"{k} {v['messages']}" for k, v in doc["sent"].items() if v["messages"])
    lines.append(f"sent: {sent}")
    poll = doc["lab"]["polls"]
    if poll["count"]:
        lines.append(f"{poll['count']} polls of every node, {poll['mean_s'] * 1000:.0f} ms each on "
                     f"average, {poll['max_s'] * 1000:.0f} ms at most (times are late by up to one "
                     "poll)")
    lines.append(f"bring-up {doc['lab']['bring_up_s']:.1f} s; daemons' CPU "
                 f"{doc['resources']['cpu_s']:.2f} s; peak memory of a node "
                 f"{doc['resources']['peak_memory_kb'] / 1024:.1f} MB")
    return "\n".join(lines) + "\n"


def passed(doc):
    r = doc.get("route_check")
    return doc["converged"] and (r is None or r["passed"])


def write_json(path, doc):
    text = json.dumps(doc, indent=2) + "\n"
    if path == "-":
        out(text)
    else:
        with open(path, "w", encoding="utf-8") as f:
            f.write(text)


def cmd_run(args):
    doc = run_lab(args)
    if args.json != "-":
        out(summary(doc))
    if args.json:
        write_json(args.json, doc)
    return 0 if passed(doc) else 2


def cmd_compare(args):
    sim = simulator(args)
    with tempfile.TemporaryDirectory() as tmp:
        path = os.path.join(tmp, "sim.json")
        argv = [sim, "run"] + (["--example"] if args.example else [args.file]) + [
            "--json", path, "--max-dests", str(args.max_dests)]
        commands.run(argv, timeout=3600, check=False)
        try:
            with open(path, encoding="utf-8") as f:
                predicted = json.load(f)
        except (OSError, ValueError) as e:
            raise lifecycle.LabError(f"the simulator gave no report ({e})") from e
    measured = run_lab(args)
    out(report.render_compare(predicted, measured))
    if args.json:
        write_json(args.json, {"simulator": predicted, "lab": measured})
    return 0 if passed(measured) else 2


def cmd_status(args):
    state = lifecycle.load_state(args.name)
    lab_plan = lifecycle.load_plan(state)
    from .nodes import alive
    procs = state.data.get("processes", {})
    running = {i: alive(procs.get(str(i))) for i in range(len(lab_plan.nodes))}
    links_up = [l not in state.data.get("links_down", []) for l in range(len(lab_plan.links))]
    net = Network(lab_plan, running, links_up, timeout_ms=1000)
    try:
        ok, why, statuses = net.check()
    finally:
        net.close()
    nodes = []
    for i, n in enumerate(lab_plan.nodes):
        st = statuses.get(i)
        nodes.append({"name": n["name"], "namespace": lab_plan.ns(i), "running": running[i],
                      "control": lab_plan.control(i) if lab_plan.runs(i) else None,
                      "neighbours": sorted(x["name"] for x in st.get("neighbours", [])) if st else [],
                      "expected": sorted(net.expected_neighbours(i)) if running[i] else []})
    doc = {"lab": args.name, "converged": ok, "why": why, "nodes": nodes}
    if args.json:
        write_json("-", doc)
    else:
        for n in nodes:
            state_text = "running" if n["running"] else ("no daemon" if n["control"] is None
                                                         else "STOPPED")
            out(f"{n['name']:<20} {n['namespace']:<16} {state_text:<9} "
                f"neighbours: {', '.join(n['neighbours']) or '-'}\n")
        out("converged\n" if ok else f"not converged: {why}\n")
    return 0 if ok else 2


def cmd_exec(args):
    state = lifecycle.load_state(args.name)
    lab_plan = lifecycle.load_plan(state)
    if args.node not in lab_plan.index:
        raise lifecycle.LabError(f"no node '{args.node}' in lab '{args.name}'")
    i = lab_plan.index[args.node]
    argv = args.command[1:] if args.command[:1] == ["--"] else args.command
    if not argv:
        raise lifecycle.LabError("give a command after --")
    env = dict(os.environ, OSPF_CONTROL=lab_plan.control(i), OSPF_NODE=args.node)
    os.execvpe("ip", ["ip", "netns", "exec", lab_plan.ns(i)] + argv, env)


def cmd_down(args):
    labs = State.labs() if args.all else [args.name]
    for lab in labs:
        state = State.load(lab) or State(lab)
        removed = lifecycle.down(state)
        out(f"lab {lab}: removed {len(removed)} thing(s)\n")
    return 0


def parser():
    p = argparse.ArgumentParser(prog="ospf-lab", description=(
        "Real ospf nodes in Linux network namespaces, built from an ospf-sim topology file."))
    sub = p.add_subparsers(dest="command_name", required=True)

    def common(sp):
        sp.add_argument("--name", default=DEFAULT_LAB, help="the lab's name (default %(default)s)")

    def building(sp):
        common(sp)
        sp.add_argument("file", nargs="?", help="topology file (doc/topology_format.md)")
        sp.add_argument("--example", action="store_true", help="the built-in example network")
        sp.add_argument("--daemon", help="the node daemon (default: $OSPF_LAB_DAEMON or ospf-busd)")
        sp.add_argument("--sim", help="ospf-sim (default: $OSPF_LAB_SIM or ospf-sim)")
        sp.add_argument("--max-dests", type=int, default=200,
                        help="oracle: destinations sampled (default %(default)s)")

    def running(sp):
        building(sp)
        sp.add_argument("--json", help="write the JSON report here ('-': standard output)")
        sp.add_argument("--keep", action="store_true", help="leave the lab up afterwards")
        sp.add_argument("--settle", type=float, default=60,
                        help="seconds to wait for convergence after the last event")
        sp.add_argument("--cold-limit", type=float, default=120,
                        help="seconds to wait for the first convergence with no events")
        sp.add_argument("--poll", type=float, default=0.1, help="seconds between polls")
        sp.add_argument("--no-route-check", action="store_true", help="skip the routing oracle")
        sp.add_argument("--check-each", action="store_true",
                        help="also check the routes each time the network has settled")
        sp.add_argument("-v", "--verbose", action="store_true", help="events as they happen")

    sp = sub.add_parser("up", help="bring the file's network up and leave it running")
    building(sp)
    sp.add_argument("--wait", type=float, default=60,
                    help="seconds to wait for convergence (0: do not wait)")
    sp.set_defaults(fn=cmd_up)
    sp = sub.add_parser("run", help="up, the file's events in real seconds, report, down")
    running(sp)
    sp.set_defaults(fn=cmd_run)
    sp = sub.add_parser("compare", help="the simulator's prediction beside the lab's measurement")
    running(sp)
    sp.set_defaults(fn=cmd_compare)
    sp = sub.add_parser("status", help="each node's neighbours and whether the lab has converged")
    common(sp)
    sp.add_argument("--json", action="store_true", help="one JSON document")
    sp.set_defaults(fn=cmd_status)
    sp = sub.add_parser("exec", help="run a command in a node's namespace "
                                     "($OSPF_CONTROL: its control endpoint)")
    common(sp)
    sp.add_argument("node")
    sp.add_argument("command", nargs=argparse.REMAINDER)
    sp.set_defaults(fn=cmd_exec)
    sp = sub.add_parser("down", help="remove every namespace, link, rule and process of the lab")
    common(sp)
    sp.add_argument("--all", action="store_true", help="every lab that has a state file")
    sp.set_defaults(fn=cmd_down)
    return p


def main(argv=None):
    args = parser().parse_args(argv)
    signal.signal(signal.SIGTERM, _interrupt)
    try:
        require_root()
        return args.fn(args)
    except (NetnsError, lifecycle.LabError, planmod.PlanError, commands.CommandError,
            ControlError) as e:
        err(str(e))
        return 1
    except (Interrupted, KeyboardInterrupt):
        err("interrupted")
        return 130
