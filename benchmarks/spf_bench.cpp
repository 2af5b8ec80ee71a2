// CalcSPF beside the Boost Graph Library's Dijkstra on the identical graph,
// CalcSPF over unchanged inputs, and route queries by node and by
// application name.
//
// Graphs: N LSAs; each node adds two random edges, linked both ways, so the
// average out-degree is 4. All costs are 1, as own LSAs write them.
#include <benchmark/benchmark.h>

#include <boost/graph/adjacency_list.hpp>
#include <boost/graph/dijkstra_shortest_paths.hpp>

#include <cstring>
#include <limits>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "lsdb/lsa_owner.h"
#include "lsdb/lsdb.h"
#include "lsdb/nbr.h"

namespace {

class BenchOwner : public ILsaOwner {
 public:
  const char* OwnName() const override { return m_own.c_str(); }
  CNbrList* Neighbours() const override { return const_cast<CNbrList*>(&m_nbrs); }
  void MaintainProxyLink(CLSA*, uint16_t) override {}
  bool FullGroupSupport() const override { return m_groups; }
  void GroupFlagsV1(uint8_t out[10]) const override { memset(out, 0, 10); }
  void LogNotice(const char*, int32_t, const char*) const override {}

  std::string m_own;
  CNbrList m_nbrs;
  bool m_groups = false;
};

// Instances of one application share a base name: four per application.
std::string NodeName(int i) { return "svc" + std::to_string(i / 4) + "#" + std::to_string(i % 4); }

struct Topology {
  int n = 0;
  std::vector<std::vector<int>> adj;  // out-links, in link order
};

Topology MakeTopology(int n, uint32_t seed) {
  Topology t;
  t.n = n;
  t.adj.resize(n);
  std::mt19937 rng(seed);
  for (int i = 0; i < n; ++i) {
    for (int k = 0; k < 2; ++k) {
      int j = static_cast<int>(rng() % n);
      if (j == i) j = (i + 1) % n;
      t.adj[i].push_back(j);
      t.adj[j].push_back(i);
    }
  }
  return t;
}

// One database holding the topology, with the own node at vertex 0.
struct Database {
  BenchOwner owner;
  CLsdb db;

  // Empty but for the owner: fill with AddNode(0 .. n-1).
  Database(const Topology& t, bool groups, bool empty) {
    owner.m_own = NodeName(0);
    owner.m_groups = groups;
    db.SetOwner(&owner);
    for (int j : t.adj[0]) {
      CNbr* r = new CNbr;
      CopyName(r->m_szNbrName, NodeName(j).c_str());
      r->m_byFlag = 1;
      owner.m_nbrs.Append(r);
    }
    if (empty) return;
    for (int i = 0; i < t.n; ++i) AddNode(t, i);
  }
  explicit Database(const Topology& t, bool groups = false) : Database(t, groups, false) {}

  void AddNode(const Topology& t, int i) {
    TNode* node = new TNode(NodeName(i).c_str(), 0);
    const auto& out = t.adj[i];
    node->GrowLinks(static_cast<uint16_t>(out.size()));
    for (size_t k = 0; k < out.size(); ++k) {
      LSALink& l = node->m_pLinks[k];
      memset(&l, 0, sizeof l);
      l.byCost = 1;
      l.byRole = 2;
      CopyName(l.szName, NodeName(out[k]).c_str());
    }
    node->m_wLinkNum = static_cast<uint16_t>(out.size());
    db.Insert(node);
  }
};

using BglGraph = boost::adjacency_list<boost::vecS, boost::vecS, boost::directedS, boost::no_property,
                                       boost::property<boost::edge_weight_t, uint32_t>>;

BglGraph MakeBgl(const Topology& t) {
  BglGraph g(t.n);
  for (int i = 0; i < t.n; ++i) {
    for (int j : t.adj[i]) boost::add_edge(i, j, 1u, g);
  }
  return g;
}

// Same costs as BGL's, or the figure means nothing.
bool AgreesWithBgl(const Topology& t, const CLsdb& db) {
  const BglGraph g = MakeBgl(t);
  std::vector<uint32_t> dist(t.n);
  boost::dijkstra_shortest_paths(g, 0, boost::distance_map(dist.data()));
  for (int i = 0; i < t.n; ++i) {
    const TNode* node = db.Find(NodeName(i).c_str());
    const bool reached = node->m_bySPFState == SPF_SETTLED;
    if (reached != (dist[i] != std::numeric_limits<uint32_t>::max()) ||
        (reached && node->m_dwKey != dist[i])) {
      return false;
    }
  }
  return true;
}

// A full run every time: each iteration turns one link of the last LSA in
// name order from normal to proxy or back. Both are edges, so the result
// stays; the link version moves, so no run is skipped.
void FullRuns(benchmark::State& state, const Topology& t) {
  Database d(t);
  d.db.CalcSPF();  // steady state: link targets already resolved once
  TNode* last = d.db.Head();
  while (last->m_pNext != nullptr) last = static_cast<TNode*>(last->m_pNext);
  for (auto _ : state) {
    last->m_pLinks[0].byState ^= kLinkProxy;
    d.db.LinksChanged();  // as every writer of an LSA's links does
    d.db.CalcSPF();
    benchmark::ClobberMemory();
  }
  if (!AgreesWithBgl(t, d.db)) state.SkipWithError("CalcSPF and BGL disagree");
  state.SetItemsProcessed(state.iterations() * t.n);
}

void BM_CalcSPF(benchmark::State& state) {
  FullRuns(state, MakeTopology(static_cast<int>(state.range(0)), 42));
}

// The same on a node with many neighbours: the own node (vertex 0) is
// linked both ways to vertices 1 .. hub as well, each a neighbour record.
void BM_CalcSPFHub(benchmark::State& state) {
  Topology t = MakeTopology(static_cast<int>(state.range(0)), 42);
  for (int j = 1; j <= state.range(1); ++j) {
    t.adj[0].push_back(j);
    t.adj[j].push_back(0);
  }
  FullRuns(state, t);
}

// Nothing changed since the last run (a refresh: new sequence numbers, the
// same links): the inputs are compared and only the positions are reset.
void BM_CalcSPFUnchanged(benchmark::State& state) {
  const Topology t = MakeTopology(static_cast<int>(state.range(0)), 42);
  Database d(t);
  d.db.CalcSPF();
  for (auto _ : state) {
    d.db.CalcSPF();
    benchmark::ClobberMemory();
  }
  if (!AgreesWithBgl(t, d.db)) state.SkipWithError("CalcSPF and BGL disagree");
  state.SetItemsProcessed(state.iterations() * t.n);
}

// The same, as the simulator meets it: many databases, filled in turns so
// that each one's LSAs lie scattered among the others', and each run on one
// whose memory has long left the caches.
void BM_CalcSPFUnchangedCold(benchmark::State& state) {
  const Topology t = MakeTopology(static_cast<int>(state.range(0)), 42);
  std::vector<std::unique_ptr<Database>> dbs;
  for (int64_t i = 0; i < state.range(1); ++i) dbs.push_back(std::make_unique<Database>(t, false, true));
  for (int i = 0; i < t.n; ++i) {
    for (auto& d : dbs) d->AddNode(t, i);
  }
  for (auto& d : dbs) d->db.CalcSPF();
  size_t k = 0;
  for (auto _ : state) {
    dbs[k++ % dbs.size()]->db.CalcSPF();
    benchmark::ClobberMemory();
  }
  if (!AgreesWithBgl(t, dbs.front()->db)) state.SkipWithError("CalcSPF and BGL disagree");
  state.SetItemsProcessed(state.iterations() * t.n);
}

void BM_BglDijkstra(benchmark::State& state) {
  const Topology t = MakeTopology(static_cast<int>(state.range(0)), 42);
  const BglGraph g = MakeBgl(t);
  std::vector<uint32_t> dist(t.n);
  std::vector<BglGraph::vertex_descriptor> pred(t.n);
  for (auto _ : state) {
    boost::dijkstra_shortest_paths(g, 0,
                                   boost::distance_map(dist.data()).predecessor_map(pred.data()));
    benchmark::DoNotOptimize(dist.data());
  }
  state.SetItemsProcessed(state.iterations() * t.n);
}

void BM_QueryExact(benchmark::State& state) {
  const Topology t = MakeTopology(static_cast<int>(state.range(0)), 42);
  Database d(t);
  d.db.CalcSPF();
  std::vector<std::string> dests;
  std::mt19937 rng(3);
  for (int i = 0; i < 1024; ++i) dests.push_back(NodeName(static_cast<int>(rng() % t.n)));
  TRouteEntry e[16];
  size_t k = 0;
  for (auto _ : state) {
    uint16_t count = 16;
    d.db.QueryRoute(dests[k++ & 1023].c_str(), e, &count);
    benchmark::DoNotOptimize(count);
  }
}

// Application names: outside group mode the instances are scanned in name
// order from the head of the list; in group mode the index is used.
void BM_QueryApplication(benchmark::State& state) {
  const Topology t = MakeTopology(static_cast<int>(state.range(0)), 42);
  Database d(t, state.range(1) != 0);
  d.db.CalcSPF();
  std::vector<std::string> apps;
  std::mt19937 rng(4);
  for (int i = 0; i < 1024; ++i) apps.push_back("svc" + std::to_string(rng() % (t.n / 4)));
  TRouteEntry e[16];
  size_t k = 0;
  for (auto _ : state) {
    uint16_t count = 16;
    d.db.QueryRoute(apps[k++ & 1023].c_str(), e, &count);
    benchmark::DoNotOptimize(count);
  }
}

}  // namespace

BENCHMARK(BM_CalcSPF)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_CalcSPFHub)->Args({10000, 16})->Args({10000, 60})->Args({10000, 200})
    ->Args({10000, 1000})->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_CalcSPFUnchanged)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_CalcSPFUnchangedCold)->Args({1000, 500})->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BglDijkstra)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_QueryExact)->Arg(1000)->Arg(10000)->Arg(100000);
BENCHMARK(BM_QueryApplication)->Args({1000, 0})->Args({10000, 0})->Args({100000, 0})
    ->Args({10000, 1});

BENCHMARK_MAIN();
