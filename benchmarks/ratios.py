#!/usr/bin/env python3
"""Ratio tables from a Google Benchmark JSON report (read on stdin).

Each contender's median CPU time (or its only run's, without repetitions)
is divided by that of the benchmark it is compared with, on the same graph
or the same keys: CalcSPF against both Boost Graph contenders, compressed
sparse rows against the adjacency list, the database against std::map.
Below 1.0 the left-hand side is faster.
"""
import json
import re
import sys

PAIRS = [
    (r"CalcSPF/(warm|cold)/(\w+)/(\d+)", [r"BglAdj/\2/\3", r"BglCsr/\2/\3"]),
    (r"BglCsr/(\w+)/(\d+)", [r"BglAdj/\1/\2"]),
    (r"Lsdb/(\w+)/(\d+)", [r"Map/\1/\2"]),
]


def medians(report):
    times, singles = {}, {}
    for b in report["benchmarks"]:
        if b.get("error_occurred"):
            sys.exit("benchmark failed: %s: %s" % (b["name"], b.get("error_message", "")))
        name = b.get("run_name", b["name"])
        if b.get("run_type") == "aggregate":
            if b.get("aggregate_name") == "median":
                times[name] = b["cpu_time"]
        else:
            singles.setdefault(name, b["cpu_time"])
    for name, t in singles.items():
        times.setdefault(name, t)
    return times


def main():
    times = medians(json.load(sys.stdin))
    for pattern, others in PAIRS:
        rows = []
        for name in sorted(times, key=lambda n: [int(p) if p.isdigit() else p for p in n.split("/")]):
            m = re.fullmatch(pattern, name)
            if not m:
                continue
            cells = []
            for other in others:
                o = m.expand(other)
                cells.append("%7.2f (%s)" % (times[name] / times[o], o) if o in times else "-")
            rows.append("%-28s %12.2f   %s" % (name, times[name], "   ".join(cells)))
        if rows:
            print("\n".join(rows))
            print()


if __name__ == "__main__":
    main()
