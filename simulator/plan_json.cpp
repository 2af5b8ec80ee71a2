/*
 * Describes a scenario as JSON without running it. PlanJson walks the nodes, links and events in
 * declared order, so array positions match the topology's indices, and takes each plug-in node's
 * configuration from MakeNodeSetup. The helpers above it turn configuration trees, enumerations
 * and events into JSON values or text. The list of oracle destinations comes from the same
 * sampling function that the route check uses.
 */
#include "simulator/plan_json.h"

#include "cli/json_doc.h"

#include "simulator/node_setup.h"
#include "simulator/oracle.h"

namespace sim {

namespace {

// Walks the tree depth first, with attributes and children side by side in one object. Starting
// from an explicit object makes a node that has neither come out as {} and not as null.
nlohmann::json ConfigJson(const standin::ConfigNode& node) {
  nlohmann::json j = nlohmann::json::object();
  for (const auto& [key, value] : node.Attrs()) j[key] = value;
  for (const auto& [key, child] : node.Children()) j[key] = ConfigJson(*child);
  return j;
}

const char* KindName(NodeKind k) {
  switch (k) {
    case NodeKind::kNormal: return "normal";
    case NodeKind::kV1: return "v1";
    case NodeKind::kProxied: return "proxied";
  }
  // Reached only by a value outside the enumeration; the switch has no default, so a compiler can
  // warn when a new kind lacks a name.
  return "?";
}

const char* RoleName(Role r) { return r == Role::kServer ? "server" : "client"; }

// The event in the command-line form, which the parser reads back.
std::string EventText(const Event& e) {
  // An event at 1500 ms starts with "1500ms ", then come its kind, node and peer, each after a
  // space. Empty names are left out.
  std::string text = std::to_string(e.atMs) + "ms " + EventKindName(e.kind);
  // A fault event without a node gets "*" in the node's place.
  if (e.kind == EventKind::kFaults && e.node.empty()) text += " *";
  if (!e.node.empty()) text += " " + e.node;
  if (!e.peer.empty()) text += " " + e.peer;
  // Index and value go into the text for this kind only; the document's "index" and "value" fields
  // carry them for every event.
  if (e.kind == EventKind::kGroupFlag)
    text += " " + std::to_string(e.index) + " " + std::to_string(e.value);
  return text;
}

}  // namespace

// Times are held in milliseconds and written in seconds, as the "_s" in their keys says; the other
// values are copied unchanged.
nlohmann::json FaultsJson(const FaultPlan& f) {
  using cli::Seconds;
  return {{"loss", f.loss},       {"duplicate", f.duplicate},         {"reorder", f.reorder},
          {"corrupt", f.corrupt}, {"delay_s", Seconds(f.delayMs)},    {"jitter_s", Seconds(f.jitterMs)},
          {"reorder_window_s", Seconds(f.reorderMs)}};
}

nlohmann::json PlanJson(const Scenario& sc, size_t maxDestinations) {
  const Topology& t = sc.topo;
  nlohmann::json j = cli::NewDocument("ospf-sim");
  // An unset seed is written as null, so a reader can tell it from a seed of 0.
  j["seed"] = sc.seed ? nlohmann::json(*sc.seed) : nlohmann::json(nullptr);
  j["duration_s"] =
      sc.durationMs ? nlohmann::json(cli::Seconds(*sc.durationMs)) : nlohmann::json(nullptr);
  nlohmann::json nodes = nlohmann::json::array();
  for (size_t i = 0; i < t.nodes.size(); ++i) {
    const NodeDecl& n = t.nodes[i];
    // "config" starts as null and stays so for a node that runs no plug-in, which keeps the key
    // present in every entry.
    nlohmann::json node = {{"name", n.name}, {"kind", KindName(n.kind)}, {"config", nullptr}};
    if (n.RunsPlugin()) {
      standin::NodeSetup setup = MakeNodeSetup(t, static_cast<int>(i));
      node["config"] = {{"name", setup.serviceName},
                        {"pub", ConfigJson(*setup.pub)},
                        {"plugin", ConfigJson(*setup.plugin)}};
    }
    nodes.push_back(node);
  }
  j["nodes"] = nodes;
  nlohmann::json links = nlohmann::json::array();
  for (const LinkDecl& l : t.links)
    links.push_back({{"a", l.a.node},
                     {"b", l.b.node},
                     {"a_sees", RoleName(l.a.sees)},
                     {"b_sees", RoleName(l.b.sees)},
                     {"a_type", l.a.type},
                     {"b_type", l.b.type},
                     {"up", l.upAtStart},
                     {"faults", FaultsJson(l.faults)}});
  j["links"] = links;
  nlohmann::json events = nlohmann::json::array();
  for (const Event& e : sc.events)
    events.push_back({{"at_s", cli::Seconds(e.atMs)},
                      {"kind", EventKindName(e.kind)},
                      {"text", EventText(e)},
                      {"node", e.node},
                      {"peer", e.peer},
                      {"index", e.index},
                      {"value", e.value},
                      {"faults", FaultsJson(e.faults)}});
  j["events"] = events;
  nlohmann::json dests = nlohmann::json::array();
  // Sampling needs a number even when "seed" is null, so an unset seed counts as 1 here. A tool
  // should read this list and not draw its own.
  for (int d : OracleDestinations(t.nodes.size(), maxDestinations, sc.seed.value_or(1)))
    dests.push_back(t.nodes[d].name);
  j["oracle_destinations"] = dests;
  return j;
}

}  // namespace sim
