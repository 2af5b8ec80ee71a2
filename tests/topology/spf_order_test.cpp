// The order of CalcSPF's parent lists, and the round-robin first hops that
// follow it, on large graphs full of equal-cost paths: against a Dijkstra
// over the reference leftist heap (ref_heap.h) that settles equal keys as
// the run's queue does and counts links and adds parents by the run's
// rules. Costs and parent sets alone (spf_oracle_test.cpp) would not notice
// another queue discipline reordering the lists.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <map>
#include <ostream>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "ref_heap.h"
#include "topo_fixture.h"

namespace topo_test {
namespace {

constexpr uint64_t kInf = std::numeric_limits<uint64_t>::max();

std::string Name(int i) { return "v#" + std::to_string(i); }

// A network as data: what the database is built from and what the
// reference reads. Node 0 is the own node.
struct Net {
  std::vector<std::vector<LinkDef>> links;
  std::vector<bool> flush;                            // flush markers
  std::vector<std::pair<std::string, uint8_t>> nbrs;  // the neighbour table, in order
};

struct OrderCase {
  const char* name;
  uint32_t seed;
  int nodes;
  uint8_t minCost;
  uint8_t maxCost;
  int hubs = 0;       // nodes at the end of two fans each (RandomNet)
  int ownDegree = 0;  // 0: as any node's
  int gridWidth = 0;  // a grid this wide instead of random links
  // What the graph must put to the test (counted by the reference).
  bool capped = false;   // vertices offered more than ten least-cost parents
  bool dropped = false;  // parent lists emptied by a cheaper offer
  bool ownTies = false;  // the own node's neighbours with further parents
};

void PrintTo(const OrderCase& c, std::ostream* os) { *os << c.name; }

// Random links, average degree 4, some of them to no node, withdrawn or
// proxy links; now and then a flush marker. Random links keep off the last
// nodes, which make up the fans: for each hub, twice, an anchor linked to
// 11 to 14 nodes at one cost, each of them linked to the hub at another.
// The nodes of a fan have equal keys and nothing else leads to them, so the
// hub gets more than ten equal offers from the nearer fan, in the order the
// queue settles them, or its list is dropped for the other fan's.
Net RandomNet(const OrderCase& oc, std::mt19937& rng) {
  const int n = oc.nodes;
  constexpr int kFanMax = 14;
  const int general = n - oc.hubs * (1 + 2 * kFanMax);
  Net net;
  net.links.resize(n);
  net.flush.resize(n, false);
  auto cost = [&] { return static_cast<uint8_t>(oc.minCost + rng() % (oc.maxCost - oc.minCost + 1)); };
  // With its own degree given, the own node links to half as many nodes,
  // some of them twice, which link among themselves too.
  const int cluster = oc.ownDegree / 2;
  for (int i = 0; i < n; ++i) {
    int deg = static_cast<int>(rng() % 9) + (i != 0 && i <= cluster ? 2 : 0);
    if (i == 0 && oc.ownDegree > 0) deg = oc.ownDegree;
    for (int k = 0; k < deg; ++k) {
      const bool near = cluster > 0 && (i == 0 || (i <= cluster && k < 2));
      const int to = near ? 1 + static_cast<int>(rng() % cluster) : static_cast<int>(rng() % general);
      const uint32_t kind = rng() % 40;
      if (kind == 0) {
        net.links[i].push_back({"missing#" + std::to_string(to), cost()});
      } else {
        const uint8_t state = kind == 1 ? kLinkWithdrawn : kind == 2 ? kLinkProxy : kLinkNormal;
        net.links[i].push_back({Name(to), cost(), state});
      }
    }
    net.flush[i] = i != 0 && i < general && rng() % 64 == 0;
  }
  int next = general;
  for (int h = 0; h < oc.hubs; ++h) {
    const int hub = next++;
    for (int fan = 0; fan < 2; ++fan) {
      const int anchor = static_cast<int>(rng() % general);
      const uint8_t out = cost();
      const uint8_t in = cost();
      const int size = 11 + static_cast<int>(rng() % (kFanMax - 10));
      for (int k = 0; k < size; ++k) {
        const int f = next++;
        net.links[anchor].push_back({Name(f), out});
        std::vector<LinkDef>& l = net.links[f];
        l.insert(l.begin() + static_cast<std::ptrdiff_t>(rng() % (l.size() + 1)), LinkDef{Name(hub), in});
      }
    }
  }
  return net;
}

// Width x (nodes / width) cells, each linked to its neighbours in a random
// order, at one cost: a cell beyond the first row and column has two
// parents, and all cells of a diagonal have one key. At a high cost the
// keys pass 2^16.
Net GridNet(const OrderCase& oc, std::mt19937& rng) {
  const int w = oc.gridWidth;
  const int h = oc.nodes / w;
  Net net;
  net.links.resize(w * h);
  net.flush.resize(w * h, false);
  for (int r = 0; r < h; ++r) {
    for (int c = 0; c < w; ++c) {
      std::vector<int> to;
      if (c > 0) to.push_back(r * w + c - 1);
      if (c + 1 < w) to.push_back(r * w + c + 1);
      if (r > 0) to.push_back((r - 1) * w + c);
      if (r + 1 < h) to.push_back((r + 1) * w + c);
      std::shuffle(to.begin(), to.end(), rng);
      for (const int t : to) net.links[r * w + c].push_back({Name(t), oc.minCost});
    }
  }
  return net;
}

// A record for every name the own node links to, with a random flag; now
// and then a second record of the name, with the other flag, which must not
// count.
void AddNbrs(Net& net, std::mt19937& rng) {
  std::map<std::string, bool> seen;
  for (const LinkDef& l : net.links[0]) {
    if (seen[l.to]) continue;
    seen[l.to] = true;
    const uint8_t flag = static_cast<uint8_t>(rng() % 2);
    net.nbrs.push_back({l.to, flag});
    if (rng() % 8 == 0) net.nbrs.push_back({l.to, static_cast<uint8_t>(flag ^ 1)});
  }
}

// The run as the rules have it.
struct RefRun {
  std::vector<uint64_t> dist;             // kInf: not reached
  std::vector<std::vector<int>> parents;  // in the order of their offers
  int capped = 0;
  int dropped = 0;
  int ownTies = 0;  // the own node's neighbours with further parents
};

RefRun Reference(const Net& net) {
  const int n = static_cast<int>(net.links.size());
  std::map<std::string, int> index;
  for (int i = 0; i < n; ++i) index[Name(i)] = i;
  // The links that lead anywhere: withdrawn ones, those to no node and
  // those to a flush marker do not. A link back to a settled node
  // (itself included) is passed over when relaxed.
  struct Arc {
    int to;
    uint8_t cost;
  };
  std::vector<std::vector<Arc>> arcs(n);
  for (int i = 0; i < n; ++i) {
    for (const LinkDef& l : net.links[i]) {
      if (l.state == kLinkWithdrawn) continue;
      const auto it = index.find(l.to);
      if (it == index.end() || net.flush[it->second]) continue;
      arcs[i].push_back({it->second, l.cost});
    }
  }

  RefRun run;
  run.dist.assign(n, kInf);
  run.parents.resize(n);
  std::vector<int> offers(n, 0);  // least-cost offers so far, kept or not
  std::vector<bool> settled(n, false);
  RefHeap heap(n);
  auto queue = [&](int v, uint64_t d) {
    run.dist[v] = d;
    heap.m_elts[v].m_wKey = static_cast<uint16_t>(d);
    heap.Insert(static_cast<uint32_t>(v));
  };
  queue(0, 0);
  for (uint32_t u = heap.PopMin(); u != kPriQNil; u = heap.PopMin()) {
    settled[u] = true;
    for (const Arc& a : arcs[u]) {
      const int v = a.to;
      if (settled[v]) continue;
      const uint64_t d = run.dist[u] + a.cost;
      if (d > run.dist[v]) continue;
      if (d < run.dist[v]) {
        // A cheaper path: the parents so far are on none of the shortest.
        if (run.dist[v] != kInf) {
          heap.Remove(static_cast<uint32_t>(v));
          run.dropped += run.parents[v].size() > 1;
        }
        run.parents[v].clear();
        offers[v] = 0;
        queue(v, d);
      }
      if (++offers[v] == kMaxParents + 1) ++run.capped;
      if (run.parents[v].size() < static_cast<size_t>(kMaxParents)) run.parents[v].push_back(static_cast<int>(u));
    }
  }
  for (int v = 1; v < n; ++v) {
    const std::vector<int>& p = run.parents[v];
    run.ownTies += std::count(p.begin(), p.end(), 0) > 0 && p.size() > 1;
  }
  return run;
}

std::string Names(const std::vector<std::string>& names) {
  std::string out;
  for (const std::string& s : names) out += (out.empty() ? "" : " ") + s;
  return out;
}

class SpfOrder : public ::testing::TestWithParam<OrderCase> {};

TEST_P(SpfOrder, ParentListsAndRoundRobinHops) {
  const OrderCase& oc = GetParam();
  std::mt19937 rng(oc.seed);
  Net net = oc.gridWidth > 0 ? GridNet(oc, rng) : RandomNet(oc, rng);
  AddNbrs(net, rng);
  const int n = static_cast<int>(net.links.size());

  Graph g(Name(0));
  for (const auto& [name, flag] : net.nbrs) g.AddNbr(name, flag);
  std::vector<TNode*> nodes(n);
  for (int i = 0; i < n; ++i) {
    nodes[i] = g.Add(Name(i), net.links[i]);
    if (net.flush[i]) {
      nodes[i]->m_wAge = kMaxAge;  // received, at its maximum age: a flush marker
      nodes[i]->m_wFlags &= static_cast<uint16_t>(~kLsaSelfOrig);
    }
  }
  g.m_db.CalcSPF();
  const RefRun ref = Reference(net);
  EXPECT_TRUE(!oc.capped || ref.capped > 0) << "no vertex with more than ten parents";
  EXPECT_TRUE(!oc.dropped || ref.dropped > 0) << "no parent list emptied by a cheaper offer";
  EXPECT_TRUE(!oc.ownTies || ref.ownTies > 0) << "no neighbour of the own node with further parents";

  // Every vertex: state, cost and parents in order. Which parents make the
  // ten, and with zero costs which can offer at all, depend on the order
  // too: a set that differs counts as a list that differs.
  int multi = 0;
  int differ = 0;
  int sets = 0;
  for (int v = 0; v < n; ++v) {
    const TNode* node = nodes[v];
    const bool reached = ref.dist[v] != kInf;
    ASSERT_EQ(g.m_db.SpfState(node), reached ? SPF_SETTLED : SPF_UNSEEN) << Name(v);
    ASSERT_EQ(g.m_db.SpfKey(node), reached ? ref.dist[v] : 0) << Name(v);
    std::vector<std::string> want;
    for (const int p : ref.parents[v]) want.push_back(Name(p));
    std::vector<std::string> got = g.Parents(Name(v));
    multi += want.size() > 1;
    if (got == want) continue;
    if (++differ <= 3) ADD_FAILURE() << Name(v) << " parents " << Names(got) << ", expected " << Names(want);
    std::sort(got.begin(), got.end());
    std::sort(want.begin(), want.end());
    sets += got != want;
  }
  EXPECT_EQ(differ, 0) << "parent lists differ on " << differ << " of " << multi
                       << " vertices with several parents, " << sets << " of them in their sets";

  // Round-robin first hops: each query moves the position of every vertex
  // its walk passes, so the sequence follows the lists' order. Every
  // destination in a random order, a few times over; after an unchanged
  // run (positions back at the start) once more.
  std::vector<size_t> pos(n, 0);
  std::map<std::string, uint8_t> flag;
  for (const auto& [name, f] : net.nbrs) flag.emplace(name, f);  // the first record counts
  auto walk = [&](int d) -> int {
    for (int w = d;;) {
      const std::vector<int>& p = ref.parents[w];
      if (p.empty()) return -1;
      const int up = p[pos[w]];
      pos[w] = (pos[w] + 1) % p.size();
      if (up == 0) return w;
      w = up;
    }
  };
  std::vector<int> dests(n);
  for (int i = 0; i < n; ++i) dests[i] = i;
  int wrong = 0;
  for (int round = 0; round < 4; ++round) {
    if (round == 3) {
      g.m_db.CalcSPF();
      std::fill(pos.begin(), pos.end(), 0);
    }
    std::shuffle(dests.begin(), dests.end(), rng);
    for (const int d : dests) {
      const int hop = walk(d);
      const std::vector<Hop> got = g.Query(Name(d).c_str(), 1);
      const std::vector<Hop> want =
          hop < 0 ? std::vector<Hop>{} : std::vector<Hop>{{Name(hop), flag.count(Name(hop)) ? flag[Name(hop)] : 0}};
      if (got == want) continue;
      if (++wrong <= 3) {
        ADD_FAILURE() << "round " << round << ", query for " << Name(d) << ": " << ::testing::PrintToString(got)
                      << ", expected " << ::testing::PrintToString(want);
      }
    }
  }
  EXPECT_EQ(wrong, 0) << "first hops other than the round-robin walk's in " << wrong << " queries";
}

INSTANTIATE_TEST_SUITE_P(
    Random, SpfOrder,
    ::testing::Values(
        // Unit costs: ties everywhere, never a cheaper offer after the first.
        OrderCase{"UnitCosts", 1, 10000, 1, 1, 20, 40, 0, true, false, true},
        OrderCase{"SmallCosts", 2, 5000, 1, 3, 20, 30, 0, true, true, true},
        // Zero costs: offers at the cost of the node being settled.
        OrderCase{"ZeroCosts", 3, 3000, 0, 2, 10, 30, 0, true, true, true},
        // Keys past 2^16, and a grid's many equal paths.
        OrderCase{"GridPastWrap", 4, 4800, 200, 200, 0, 0, 8}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace topo_test
