"""Bringing a lab up and taking it down.

Up: the state file first, then the namespaces (each recorded before it is
made), the veth pairs (made inside them, so the caller's namespace never
holds one), addresses, the nftables table of every namespace, and one
daemon per node that runs the plug-in. Down: every recorded daemon ended,
then whatever else runs in the lab's namespaces, then the namespaces
(their links and tables go with them), then the lab's directory. Down
works from the state file alone and also removes namespaces of the lab's
naming that the file missed.
"""

import json
import os
import signal
import time

from . import faults, netns, nodes
from .plan import PlanError
from .state import State


class LabError(Exception):
    pass


def up(plan, daemon):
    """Builds the lab of plan; returns its State and Daemons."""
    netns.require_root()
    if not (os.path.isfile(daemon) and os.access(daemon, os.X_OK)):
        raise LabError(f"node daemon '{daemon}' is not an executable file (--daemon PATH)")
    if State.load(plan.lab) is not None or netns.of_lab(plan.lab):
        raise LabError(f"lab '{plan.lab}' is already up: ospf-lab down --name {plan.lab} first")
    state = State(plan.lab)
    state.data["made_at"] = time.time()
    state.data["daemon"] = daemon
    state.save()
    with open(os.path.join(state.dir, "plan.json"), "w", encoding="utf-8") as f:
        json.dump(plan.doc, f)

    # The first namespace alone, so that a machine that cannot make them
    # is told so plainly.
    first = plan.ns(0)
    state.add_namespace(first)
    try:
        netns.batch([f"netns add {first}"])
    except Exception as e:
        down(state)
        raise LabError(f"cannot make network namespaces here: {e}") from e
    try:
        names = [plan.ns(i) for i in range(len(plan.nodes))]
        state.data["namespaces"] = names
        state.data["links_down"] = [l for l, lk in enumerate(plan.links) if not lk["up"]]
        state.save()
        netns.batch([f"netns add {ns}" for ns in names[1:]] +
                    [netns.veth_line(plan.ns(plan.index[lk["a"]]), plan.ns(plan.index[lk["b"]]),
                                     plan.ifname(l)) for l, lk in enumerate(plan.links)])
        for i in range(len(plan.nodes)):
            lines = ["link set lo up"]
            ends = []
            for l in plan.links_of(i):
                lines += netns.address_lines(plan.ifname(l), plan.address(l, i))
                # A link that touches a device the lab cannot run stays cut.
                cut = not plan.links[l]["up"] or not plan.runs(plan.far_end(l, i))
                ends.append((l, cut, plan.links[l]["faults"]["loss"]))
            netns.batch(lines, ns=plan.ns(i))
            faults.install(plan.ns(i), ends)
        daemons = nodes.Daemons(state, plan, daemon)
        for i in range(len(plan.nodes)):
            if plan.runs(i):
                daemons.start(i)
        state.data["up"] = True
        state.save()
        return state, daemons
    except (Exception, KeyboardInterrupt):
        down(state)
        raise


def down(state, wait_s=10.0):
    """Removes everything the lab made; returns what it removed, in words."""
    removed = []
    recs = [r for r in state.data.get("processes", {}).values() if nodes.alive(r)]
    nodes.end_all(recs, signal.SIGTERM, wait_s)
    removed += [f"daemon pid {r['pid']}" for r in recs]
    spaces = list(dict.fromkeys(state.data.get("namespaces", []) + netns.of_lab(state.lab)))
    present = set(netns.existing())
    for ns in spaces:
        if ns not in present:
            continue
        stray = [{"pid": p, "start": nodes.start_ticks(p)} for p in netns.pids(ns)]
        nodes.end_all(stray, signal.SIGKILL, 0)
        removed += [f"process {r['pid']} in {ns}" for r in stray]
        netns.delete(ns)
        removed.append(f"namespace {ns}")
    state.remove()
    return removed


def load_state(lab):
    state = State.load(lab)
    if state is None:
        raise LabError(f"no lab '{lab}' is up (labs: {', '.join(State.labs()) or 'none'})")
    return state


def load_plan(state):
    from .plan import Plan
    try:
        with open(os.path.join(state.dir, "plan.json"), encoding="utf-8") as f:
            return Plan(state.lab, json.load(f), state.dir)
    except (OSError, ValueError) as e:
        raise PlanError(f"lab '{state.lab}': its plan is unreadable ({e})") from e
