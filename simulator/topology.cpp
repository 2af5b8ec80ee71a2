/*
 * Checks a declared network, indexes its nodes by name and derives from its links the lists that a
 * node's configuration needs. Finish has to run after nodes or links are filled in and before the
 * other index-based calls: it builds the index IndexOf reads, and the two Effective methods
 * subscript nodes with IndexOf's result without testing for -1. Problems travel as text, the first
 * one found ends the check, and an empty text means there was none.
 */
#include "simulator/topology.h"

#include <algorithm>
#include <set>

#include "host_standin/config_check.h"

namespace sim {

std::optional<NodeKind> ParseNodeKind(const std::string& text) {
  if (text == "normal" || text == "ospf") return NodeKind::kNormal;
  if (text == "v1" || text == "version1") return NodeKind::kV1;
  if (text == "proxied" || text == "proxy") return NodeKind::kProxied;
  return std::nullopt;
}

// Without a '#', find gives npos and substr keeps the whole name: "far#1" gives "far", "svc" gives
// "svc".
std::string NodeDecl::AppName() const { return name.substr(0, name.find('#')); }

// Only the first '#' splits the name, so "a#1#2" gives "1#2".
std::string NodeDecl::AppId() const {
  size_t pos = name.find('#');
  return pos == std::string::npos ? std::string() : name.substr(pos + 1);
}

std::string FaultPlan::Check() const {
  // Both comparisons are false for NaN, so it is refused like a value out of range.
  auto prob = [](double p) { return p >= 0.0 && p <= 1.0; };
  if (!prob(loss)) return "loss must be between 0 and 1";
  if (!prob(duplicate)) return "duplicate must be between 0 and 1";
  if (!prob(reorder)) return "reorder must be between 0 and 1";
  if (!prob(corrupt)) return "corrupt must be between 0 and 1";
  return "";
}

namespace {

std::string CheckNode(const NodeDecl& n) {
  if (n.name.empty()) return "a node needs a name";
  std::string err = standin::CheckNodeName(n.name);
  if (!err.empty()) return "node " + err;
  if (n.group < 0 || n.group > 9) return "node '" + n.name + "': group s must be 0..9";
  // A list of pairs, not a map: an extraArgs entry that is itself called "ospf_version" or
  // "proxy_name" is checked beside the declared list instead of hiding it.
  std::vector<std::pair<std::string, std::string>> settings(n.extraArgs.begin(), n.extraArgs.end());
  settings.emplace_back("ospf_version", JoinNameList(n.ospfVersion));
  settings.emplace_back("proxy_name", JoinNameList(n.proxyName));
  for (const auto& [key, value] : settings) {
    err = standin::CheckPluginSetting(key, value);
    if (!err.empty()) return "node '" + n.name + "': " + err;
  }
  return "";
}

}  // namespace

std::string Topology::Finish() {
  m_index.clear();
  for (size_t i = 0; i < nodes.size(); ++i) {
    std::string err = CheckNode(nodes[i]);
    if (!err.empty()) return err;
    // emplace leaves the first entry in place and reports false for a repeated name.
    if (!m_index.emplace(nodes[i].name, static_cast<int>(i)).second)
      return "node '" + nodes[i].name + "' declared twice";
  }
  std::string err = defaultFaults.Check();
  if (!err.empty()) return "default faults: " + err;
  // Pairs are stored smaller index first, so links 3 -- 1 and 1 -- 3 both become (1, 3) and the
  // second counts as a duplicate.
  std::set<std::pair<int, int>> seen;
  for (LinkDecl& l : links) {
    int ia = IndexOf(l.a.node), ib = IndexOf(l.b.node);
    if (ia < 0) return "link names unknown node '" + l.a.node + "'";
    if (ib < 0) return "link names unknown node '" + l.b.node + "'";
    if (ia == ib) return "link from '" + l.a.node + "' to itself";
    if (!seen.emplace(std::min(ia, ib), std::max(ia, ib)).second)
      return "link " + l.a.node + " -- " + l.b.node + " declared twice";
    if (!nodes[ia].RunsPlugin() && !nodes[ib].RunsPlugin())
      return "link " + l.a.node + " -- " + l.b.node + " joins two proxied nodes";
    bool old = nodes[ia].kind != NodeKind::kNormal || nodes[ib].kind != NodeKind::kNormal;
    // Only empty types are filled; a declared one stays, even if the two ends then differ.
    if (l.a.type.empty()) l.a.type = old ? "o1" : "o2";
    if (l.b.type.empty()) l.b.type = old ? "o1" : "o2";
    err = l.faults.Check();
    if (!err.empty()) return "link " + l.a.node + " -- " + l.b.node + ": " + err;
  }
  return "";
}

int Topology::IndexOf(const std::string& name) const {
  auto it = m_index.find(name);
  return it == m_index.end() ? -1 : it->second;
}

// Compares names directly and does not use the index, so it also works before Finish.
int Topology::LinkIndex(const std::string& x, const std::string& y) const {
  for (size_t i = 0; i < links.size(); ++i) {
    const LinkDecl& l = links[i];
    if ((l.a.node == x && l.b.node == y) || (l.a.node == y && l.b.node == x))
      return static_cast<int>(i);
  }
  return -1;
}

namespace {

void AddUnique(std::vector<std::string>& out, const std::string& name) {
  if (std::find(out.begin(), out.end(), name) == out.end()) out.push_back(name);
}

}  // namespace

// The node's own entries come first, then peers in link order, each derived name added once. A
// proxied neighbour is not added even when node i is V1; EffectiveProxyName lists it.
std::vector<std::string> Topology::EffectiveOspfVersion(int i) const {
  const NodeDecl& self = nodes[i];
  std::vector<std::string> out = self.ospfVersion;
  for (const LinkDecl& l : links) {
    const std::string* peer = nullptr;
    if (l.a.node == self.name) peer = &l.b.node;
    if (l.b.node == self.name) peer = &l.a.node;
    if (!peer) continue;
    // Finish has refused links with unknown nodes, so the index is not -1 here.
    const NodeDecl& p = nodes[IndexOf(*peer)];
    if (p.kind == NodeKind::kV1 || (self.kind == NodeKind::kV1 && p.RunsPlugin()))
      AddUnique(out, p.name);
  }
  return out;
}

std::vector<std::string> Topology::EffectiveProxyName(int i) const {
  const NodeDecl& self = nodes[i];
  std::vector<std::string> out = self.proxyName;
  for (const LinkDecl& l : links) {
    const std::string* peer = nullptr;
    if (l.a.node == self.name) peer = &l.b.node;
    if (l.b.node == self.name) peer = &l.a.node;
    if (!peer) continue;
    const NodeDecl& p = nodes[IndexOf(*peer)];
    if (p.kind == NodeKind::kProxied) AddUnique(out, p.name);
  }
  return out;
}

std::string JoinNameList(const std::vector<std::string>& names) {
  std::string out;
  // The last name is terminated too: {"a", "b"} gives "a;b;", and no names give an empty text.
  for (const std::string& n : names) out += n + ";";
  return out;
}

}  // namespace sim
