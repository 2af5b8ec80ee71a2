// Whether the network has settled: every retransmission and request list
// empty, and within each part of the network that floods to itself, every
// database equal in names, sequence numbers and checksums. Both are read
// through the nodes' management functions, as an operator would.
#include <numeric>

#include "host_standin/mgr_answer.h"
#include "simulator/network.h"

namespace sim {

namespace {

constexpr int32_t kGetTopo = 1;
constexpr int32_t kGetRetransNum = 7;

struct DbRow {
  std::string name;
  int32_t seq;
  int32_t checksum;
  bool operator==(const DbRow& o) const {
    return name == o.name && seq == o.seq && checksum == o.checksum;
  }
};

int Find(std::vector<int>& parent, int x) {
  while (parent[x] != x) x = parent[x] = parent[parent[x]];
  return x;
}

std::string RowText(const DbRow& r) {
  return r.name + " seq " + std::to_string(static_cast<uint32_t>(r.seq)) + " checksum " +
         std::to_string(r.checksum);
}

}  // namespace

bool Network::CarriesFlooding(int link) const {
  const Topology& t = m_scenario.topo;
  const LinkDecl& l = t.links[link];
  auto ok = [&](const LinkEnd& end) {
    const NodeDecl& n = t.nodes[t.IndexOf(end.node)];
    if (n.kind != NodeKind::kNormal || !m_running[t.IndexOf(end.node)]) return false;
    return end.type == "o2" ||
           ((end.type == "k2" || end.type == "k2initiator") && n.k2JoinTopo != 0);
  };
  return m_linkActive[link] && ok(l.a) && ok(l.b);
}

ConvergenceCheck Network::CheckConverged() {
  ConvergenceCheck result;
  const Topology& t = m_scenario.topo;
  const int n = static_cast<int>(t.nodes.size());
  for (int i = 0; i < n; ++i) {
    if (!m_running[i]) continue;
    standin::MgrAnswer a;
    if (CallManagement(i, kGetRetransNum, &a) != 0 || a.RowCount() < 1) {
      result.why = t.nodes[i].name + ": GetRetransNum failed";
      return result;
    }
    int32_t lsas = a.IntAt(0, 0), requests = a.IntAt(0, 1);
    if (lsas != 0 || requests != 0) {
      result.why = t.nodes[i].name + " still has " + std::to_string(lsas) +
                   " LSA(s) and " + std::to_string(requests) + " request(s) pending";
      return result;
    }
  }
  // Parts of the network that flood to each other.
  std::vector<int> parent(static_cast<size_t>(n));
  std::iota(parent.begin(), parent.end(), 0);
  for (size_t l = 0; l < t.links.size(); ++l) {
    if (!CarriesFlooding(static_cast<int>(l))) continue;
    parent[Find(parent, t.IndexOf(t.links[l].a.node))] = Find(parent, t.IndexOf(t.links[l].b.node));
  }
  std::vector<int> reference(static_cast<size_t>(n), -1);  // by component root
  std::vector<std::vector<DbRow>> refRows(static_cast<size_t>(n));
  for (int i = 0; i < n; ++i) {
    if (!m_running[i] || t.nodes[i].kind != NodeKind::kNormal) continue;
    standin::MgrAnswer a;
    if (CallManagement(i, kGetTopo, &a) != 0) {
      result.why = t.nodes[i].name + ": GetTopo failed";
      return result;
    }
    std::vector<DbRow> rows;
    rows.reserve(a.RowCount());
    for (size_t r = 0; r < a.RowCount(); ++r)
      rows.push_back({a.StringAt(r, 0), a.IntAt(r, 1), a.IntAt(r, 2)});
    const int root = Find(parent, i);
    if (reference[root] < 0) {
      reference[root] = i;
      refRows[root] = std::move(rows);
      ++result.components;
      continue;
    }
    const std::vector<DbRow>& ref = refRows[root];
    if (rows == ref) continue;
    const std::string& other = t.nodes[reference[root]].name;
    size_t k = 0;
    while (k < rows.size() && k < ref.size() && rows[k] == ref[k]) ++k;
    if (k < rows.size() && k < ref.size())
      result.why = t.nodes[i].name + " holds " + RowText(rows[k]) + " where " + other +
                   " holds " + RowText(ref[k]);
    else
      result.why = t.nodes[i].name + " holds " + std::to_string(rows.size()) + " LSA(s), " +
                   other + " " + std::to_string(ref.size());
    return result;
  }
  result.converged = true;
  return result;
}

}  // namespace sim
