// Checks of a scenario as a whole: its events against the network and
// against the length of the run.
#include "simulator/scenario.h"

namespace sim {

namespace {

// Writes milliseconds as seconds without trailing zeros. Adding 1000 to the remainder keeps its
// leading zeros: 1050 ms leaves 50, which becomes "1050", then "050", then "05", giving "1.05s".
std::string Seconds(uint64_t ms) {
  std::string s = std::to_string(ms / 1000);
  if (ms % 1000) {
    std::string frac = std::to_string(ms % 1000 + 1000).substr(1);
    while (frac.back() == '0') frac.pop_back();
    s += "." + frac;
  }
  return s + "s";
}

}  // namespace

std::string CheckEvent(const Topology& t, const Event& e) {
  auto unknown = [&](const std::string& name) {
    return t.IndexOf(name) < 0 ? "event names unknown node '" + name + "'" : std::string();
  };
  auto link = [&]() -> std::string {
    for (const std::string* name : {&e.node, &e.peer}) {
      std::string err = unknown(*name);
      if (!err.empty()) return err;
    }
    if (t.LinkIndex(e.node, e.peer) < 0) return "no link " + e.node + " -- " + e.peer + " is declared";
    return "";
  };
  switch (e.kind) {
    case EventKind::kLinkDown:
    case EventKind::kLinkUp:
      return link();
    case EventKind::kFaults:
      // A faults event without a node names no link, so there is nothing to look up.
      return e.node.empty() ? "" : link();
    default: {
      std::string err = unknown(e.node);
      if (!err.empty()) return err;
      // IndexOf cannot be negative here, as unknown() has just found the name.
      if (!t.nodes[t.IndexOf(e.node)].RunsPlugin()) return "node '" + e.node + "' runs no plug-in";
      return "";
    }
  }
}

// The end itself is excluded: an event at 30000 ms in a run of 30000 ms is reported. Only the
// first offending event is named.
std::string CheckEventTimes(const std::vector<Event>& events, uint64_t durationMs) {
  for (const Event& e : events)
    if (e.atMs >= durationMs)
      return "event '" + std::string(EventKindName(e.kind)) + (e.node.empty() ? "" : " " + e.node) +
             "' at " + Seconds(e.atMs) + " does not fall due in a run of " + Seconds(durationMs);
  return "";
}

}  // namespace sim
