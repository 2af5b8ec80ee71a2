// CalcSPF and QueryRoute on random graphs against a plain Dijkstra.
#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <map>
#include <queue>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "topo_fixture.h"

namespace topo_test {
namespace {

constexpr uint64_t kInf = std::numeric_limits<uint64_t>::max();

struct Edge {
  int to;
  uint32_t cost;
};

std::vector<uint64_t> Dijkstra(const std::vector<std::vector<Edge>>& adj, int src) {
  std::vector<uint64_t> dist(adj.size(), kInf);
  using Item = std::pair<uint64_t, int>;
  std::priority_queue<Item, std::vector<Item>, std::greater<>> pq;
  dist[src] = 0;
  pq.push({0, src});
  while (!pq.empty()) {
    auto [d, u] = pq.top();
    pq.pop();
    if (d != dist[u]) continue;
    for (const Edge& e : adj[u]) {
      if (d + e.cost < dist[e.to]) {
        dist[e.to] = d + e.cost;
        pq.push({dist[e.to], e.to});
      }
    }
  }
  return dist;
}

struct OracleCase {
  uint32_t seed;
  int nodes;
  uint8_t minCost;
  uint8_t maxCost;
  int ownDegree = 0;  // links of the own node; 0: as any node's
};

class SpfOracle : public ::testing::TestWithParam<OracleCase> {};

TEST_P(SpfOracle, CostsParentsAndFirstHops) {
  const OracleCase& oc = GetParam();
  std::mt19937 rng(oc.seed);
  const int n = oc.nodes;
  auto name = [](int i) { return "v#" + std::to_string(i); };

  Graph g(name(0));
  std::vector<std::vector<Edge>> adj(n);
  std::map<std::string, uint8_t> nbrFlag;
  for (int i = 0; i < n; ++i) {
    std::vector<LinkDef> links;
    int deg = static_cast<int>(rng() % 9);  // average 4
    if (i == 0 && oc.ownDegree > 0) deg = oc.ownDegree;
    for (int k = 0; k < deg; ++k) {
      const int to = static_cast<int>(rng() % n);
      const uint8_t cost = static_cast<uint8_t>(oc.minCost + rng() % (oc.maxCost - oc.minCost + 1));
      const uint32_t kind = rng() % 40;
      if (kind == 0) {
        links.push_back({"missing#" + std::to_string(to), cost});
      } else if (kind == 1) {
        links.push_back({name(to), cost, kLinkWithdrawn});
      } else {
        links.push_back({name(to), cost, kind == 2 ? kLinkProxy : kLinkNormal});
        adj[i].push_back({to, cost});
      }
    }
    if (i == 0) {
      for (const LinkDef& l : links) {
        if (!nbrFlag.count(l.to)) {
          nbrFlag[l.to] = static_cast<uint8_t>(rng() % 2);
          g.AddNbr(l.to, nbrFlag[l.to]);
        }
      }
    }
    g.Add(name(i), links);
  }
  g.m_db.CalcSPF();
  const std::vector<uint64_t> dist = Dijkstra(adj, 0);

  // Costs, and parents: only tight predecessors, and with positive costs
  // every tight (parent, link) offer up to ten.
  for (int v = 0; v < n; ++v) {
    SCOPED_TRACE(name(v));
    const TNode* node = g.Node(name(v));
    if (dist[v] == kInf) {
      EXPECT_EQ(g.m_db.SpfState(node), SPF_UNSEEN);
      EXPECT_EQ(g.m_db.ParentNum(node), 0);
      continue;
    }
    EXPECT_EQ(g.m_db.SpfState(node), SPF_SETTLED);
    EXPECT_EQ(g.m_db.SpfKey(node), dist[v]);
    std::multiset<int> tight;
    for (int u = 0; u < n; ++u) {
      if (dist[u] == kInf) continue;
      for (const Edge& e : adj[u]) {
        if (e.to == v && u != v && dist[u] + e.cost == dist[v]) tight.insert(u);
      }
    }
    std::multiset<int> parents;
    for (const TNode* p : g.ParentNodes(node)) {
      parents.insert(std::stoi(std::string(p->Name()).substr(2)));
    }
    EXPECT_TRUE(std::includes(tight.begin(), tight.end(), parents.begin(), parents.end()));
    const uint8_t parentNum = g.m_db.ParentNum(node);
    if (v == 0) {
      EXPECT_EQ(parentNum, 0);
    } else if (oc.minCost > 0) {
      EXPECT_EQ(parentNum, std::min<size_t>(tight.size(), kMaxParents));
    } else {
      EXPECT_GE(parentNum, 1);
    }
  }

  // Every first hop answered begins a shortest path to the destination.
  std::map<int, std::vector<uint64_t>> from;  // distances from each first hop
  std::map<int, uint64_t> direct;             // cheapest own link to it
  for (const Edge& e : adj[0]) {
    if (!direct.count(e.to) || e.cost < direct[e.to]) direct[e.to] = e.cost;
  }
  for (int round = 0; round < 3; ++round) {
    // Unchanged inputs: the run is skipped and only the positions reset.
    if (round == 2) g.m_db.CalcSPF();
    for (int d = 0; d < n; ++d) {
      SCOPED_TRACE(name(d));
      const std::vector<Hop> hops = g.Query(name(d).c_str(), 20);
      if (dist[d] == kInf || d == 0) {
        EXPECT_TRUE(hops.empty());
        continue;
      }
      // The round-robin choice, then at least one enumerated path; but a
      // direct neighbour with further parents besides the own node
      // (duplicate or zero-cost links) has its direct path left out of the
      // enumeration, which lists only paths through its other parents.
      const TNode* dn = g.Node(name(d));
      bool ownParent = false;
      for (const TNode* p : g.ParentNodes(dn)) ownParent |= p->Name() == name(0);
      EXPECT_GE(hops.size(), ownParent && g.m_db.ParentNum(dn) > 1 ? 1u : 2u);
      for (const Hop& h : hops) {
        const int f = std::stoi(h.name.substr(2));
        ASSERT_TRUE(direct.count(f)) << h.name << " is no neighbour of the own node";
        EXPECT_EQ(direct[f], dist[f]) << h.name;
        if (!from.count(f)) from[f] = Dijkstra(adj, f);
        EXPECT_EQ(dist[f] + from[f][d], dist[d]) << h.name;
        EXPECT_EQ(h.flag, nbrFlag[h.name]) << h.name;
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    Random, SpfOracle,
    ::testing::Values(OracleCase{1, 300, 1, 4}, OracleCase{2, 500, 1, 4}, OracleCase{3, 400, 1, 1},
                      OracleCase{4, 400, 0, 4}, OracleCase{5, 200, 0, 2},
                      OracleCase{6, 600, 1, 255}, OracleCase{7, 400, 1, 3, 150}),
    [](const auto& info) { return "seed" + std::to_string(info.param.seed); });

}  // namespace
}  // namespace topo_test
