// CalcSPF beside the Boost Graph Library's Dijkstra on the identical graph,
// and route queries by node and by application name.
//
// Contenders, each at 1e3, 1e4 and 1e5 nodes, costs all 1 ("unit") or
// random 1..10 ("random"):
//   CalcSPF/warm     a full run over the same set of LSAs (one link's state
//                    toggles between runs, so no run is skipped);
//   CalcSPF/cold     the first run after one LSA was removed or inserted
//                    (they alternate), which brings the slots and the
//                    link-target cache up to date;
//   CalcSPF/hub      warm, the own node linked to many neighbours as well;
//   CalcSPF/unchanged a run over unchanged inputs, which is skipped: it
//                    reports checks per second, not nodes;
//   BglAdj, BglCsr   dijkstra_shortest_paths with distance and predecessor
//                    maps over adjacency_list and compressed_sparse_row_graph.
// Items are nodes settled per second, except for the skipped runs. For
// ratios, run interleaved with repetitions and compare medians:
//   spf_bench --benchmark_repetitions=9 --benchmark_enable_random_interleaving=true
//     --benchmark_filter='CalcSPF|Bgl' --benchmark_format=json | benchmarks/ratios.py
#include <benchmark/benchmark.h>

#include <boost/graph/adjacency_list.hpp>
#include <boost/graph/compressed_sparse_row_graph.hpp>
#include <boost/graph/dijkstra_shortest_paths.hpp>

#include <limits>
#include <memory>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "bench_net.h"

namespace {

using bench::Database;
using bench::NodeName;
using bench::Topology;

constexpr uint32_t kSeed = 42;

const Topology& TopologyFor(int n, bool randomCosts) {
  static std::vector<std::pair<std::pair<int, bool>, std::unique_ptr<Topology>>> cache;
  for (auto& [key, t] : cache) {
    if (key == std::make_pair(n, randomCosts)) return *t;
  }
  cache.emplace_back(std::make_pair(n, randomCosts),
                     std::make_unique<Topology>(bench::MakeTopology(n, kSeed, randomCosts)));
  return *cache.back().second;
}

using BglAdj = boost::adjacency_list<boost::vecS, boost::vecS, boost::directedS, boost::no_property,
                                     boost::property<boost::edge_weight_t, uint32_t>>;
struct Weight {
  uint32_t w;
};
using BglCsr = boost::compressed_sparse_row_graph<boost::directedS, boost::no_property, Weight>;

BglAdj MakeAdj(const Topology& t) {
  BglAdj g(t.n);
  for (int i = 0; i < t.n; ++i) {
    for (const bench::Arc& a : t.adj[i]) boost::add_edge(i, a.to, uint32_t{a.cost}, g);
  }
  return g;
}

BglCsr MakeCsr(const Topology& t) {
  std::vector<std::pair<int, int>> arcs;
  std::vector<Weight> weights;
  for (int i = 0; i < t.n; ++i) {
    for (const bench::Arc& a : t.adj[i]) {
      arcs.emplace_back(i, a.to);
      weights.push_back({a.cost});
    }
  }
  return BglCsr(boost::edges_are_sorted, arcs.begin(), arcs.end(), weights.begin(),
                static_cast<size_t>(t.n));
}

// A vector as a property map over the graph's vertex indices.
template <class T, class Graph>
auto Map(std::vector<T>& v, const Graph& g) {
  return boost::make_iterator_property_map(v.begin(), boost::get(boost::vertex_index, g));
}

// Same costs as BGL's, or the figure means nothing.
bool AgreesWithBgl(const Topology& t, const CLsdb& db) {
  const BglAdj g = MakeAdj(t);
  std::vector<uint32_t> dist(t.n);
  boost::dijkstra_shortest_paths(g, 0, boost::distance_map(Map(dist, g)));
  for (int i = 0; i < t.n; ++i) {
    const TNode* node = db.Find(NodeName(i).c_str());
    const bool reached = db.SpfState(node) == SPF_SETTLED;
    if (reached != (dist[i] != std::numeric_limits<uint32_t>::max()) ||
        (reached && db.SpfKey(node) != dist[i])) {
      return false;
    }
  }
  return true;
}

void Finish(benchmark::State& state, const Topology& t, CLsdb& db, int64_t items) {
  db.CalcSPF();
  if (!AgreesWithBgl(t, db)) state.SkipWithError("CalcSPF and BGL disagree");
  state.SetItemsProcessed(items);
}

void FullRuns(benchmark::State& state, const Topology& t) {
  Database d(t);
  d.db.CalcSPF();  // link targets resolved once
  TNode* last = d.db.Head();
  while (last->Next() != nullptr) last = static_cast<TNode*>(last->Next());
  for (auto _ : state) {
    // Proxy and normal links are both edges: the result stays.
    last->m_pLinks[0].byState ^= kLinkProxy;
    d.db.LinksChanged(last);  // as every writer of an LSA's links does
    d.db.CalcSPF();
    benchmark::ClobberMemory();
  }
  if ((last->m_pLinks[0].byState & kLinkProxy) != 0) {
    last->m_pLinks[0].byState ^= kLinkProxy;
    d.db.LinksChanged(last);
  }
  Finish(state, t, d.db, state.iterations() * t.n);
}

void Warm(benchmark::State& state, bool randomCosts) {
  FullRuns(state, TopologyFor(static_cast<int>(state.range(0)), randomCosts));
}

// The same on a node with many neighbours: the own node (vertex 0) is
// linked both ways to vertices 1 .. hub as well, each a neighbour record.
void Hub(benchmark::State& state) {
  Topology t = bench::MakeTopology(static_cast<int>(state.range(0)), kSeed, false);
  for (int j = 1; j <= state.range(1); ++j) {
    t.adj[0].push_back({j, 1});
    t.adj[j].push_back({0, 1});
  }
  FullRuns(state, t);
}

// Removes and puts back LSAs other than the own one, a different one each
// time; every run follows one removal or one insertion. The database's
// reference is the only one, so a removed LSA is kept alive by one of ours
// until it goes back in.
void Cold(benchmark::State& state, bool randomCosts) {
  const Topology& t = TopologyFor(static_cast<int>(state.range(0)), randomCosts);
  Database d(t);
  d.db.CalcSPF();
  std::mt19937 rng(5);
  std::vector<TNode*> victims;
  for (int k = 0; k < 64; ++k) {
    victims.push_back(d.db.Find(NodeName(1 + static_cast<int>(rng() % (t.n - 1))).c_str()));
  }
  size_t next = 0;
  TNode* out = nullptr;
  for (auto _ : state) {
    if (out == nullptr) {
      out = victims[next++ % victims.size()];
      LsaAddRef(out);
      d.db.Remove(out);
    } else {
      d.db.Insert(out);  // takes over our reference
      out = nullptr;
    }
    d.db.CalcSPF();
    benchmark::ClobberMemory();
  }
  if (out != nullptr) d.db.Insert(out);
  Finish(state, t, d.db, state.iterations() * t.n);
}

// Nothing changed since the last run (a refresh: new sequence numbers, the
// same links): the inputs are compared and only the positions are reset.
// Items are runs skipped.
void Unchanged(benchmark::State& state, bool randomCosts) {
  const Topology& t = TopologyFor(static_cast<int>(state.range(0)), randomCosts);
  Database d(t);
  d.db.CalcSPF();
  for (auto _ : state) {
    d.db.CalcSPF();
    benchmark::ClobberMemory();
  }
  Finish(state, t, d.db, state.iterations());
}

// The same, as the simulator meets it: many databases, filled in turns so
// that each one's LSAs lie scattered among the others', and each run on one
// whose memory has long left the caches.
void UnchangedScattered(benchmark::State& state) {
  const Topology& t = TopologyFor(static_cast<int>(state.range(0)), false);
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
  Finish(state, t, dbs.front()->db, state.iterations());
}

void BglAdjacency(benchmark::State& state, bool randomCosts) {
  const Topology& t = TopologyFor(static_cast<int>(state.range(0)), randomCosts);
  const BglAdj g = MakeAdj(t);
  std::vector<uint32_t> dist(t.n);
  std::vector<size_t> pred(t.n);
  for (auto _ : state) {
    boost::dijkstra_shortest_paths(g, 0, boost::distance_map(Map(dist, g)).predecessor_map(Map(pred, g)));
    benchmark::DoNotOptimize(dist.data());
  }
  state.SetItemsProcessed(state.iterations() * t.n);
}

void BglCompressed(benchmark::State& state, bool randomCosts) {
  const Topology& t = TopologyFor(static_cast<int>(state.range(0)), randomCosts);
  const BglCsr g = MakeCsr(t);
  std::vector<uint32_t> dist(t.n);
  std::vector<size_t> pred(t.n);
  for (auto _ : state) {
    boost::dijkstra_shortest_paths(g, 0,
                                   boost::weight_map(boost::get(&Weight::w, g))
                                       .distance_map(Map(dist, g))
                                       .predecessor_map(Map(pred, g)));
    benchmark::DoNotOptimize(dist.data());
  }
  state.SetItemsProcessed(state.iterations() * t.n);
}

void BM_QueryExact(benchmark::State& state) {
  const Topology& t = TopologyFor(static_cast<int>(state.range(0)), false);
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
  const Topology& t = TopologyFor(static_cast<int>(state.range(0)), false);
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

int main(int argc, char** argv) {
  using Run = void (*)(benchmark::State&, bool);
  const std::pair<const char*, Run> contenders[] = {
      {"CalcSPF/warm", Warm},      {"CalcSPF/cold", Cold},         {"CalcSPF/unchanged", Unchanged},
      {"BglAdj", BglAdjacency},    {"BglCsr", BglCompressed},
  };
  for (const auto& [name, run] : contenders) {
    for (bool randomCosts : {false, true}) {
      const std::string full = std::string(name) + (randomCosts ? "/random" : "/unit");
      benchmark::RegisterBenchmark(full.c_str(), run, randomCosts)
          ->Arg(1000)
          ->Arg(10000)
          ->Arg(100000)
          ->Unit(benchmark::kMicrosecond);
    }
  }
  benchmark::RegisterBenchmark("CalcSPF/hub", Hub)
      ->Args({10000, 16})
      ->Args({10000, 60})
      ->Args({10000, 200})
      ->Args({10000, 1000})
      ->Unit(benchmark::kMicrosecond);
  benchmark::RegisterBenchmark("CalcSPF/unchanged_scattered", UnchangedScattered)
      ->Args({1000, 500})
      ->Unit(benchmark::kMicrosecond);
  BENCHMARK(BM_QueryExact)->Arg(1000)->Arg(10000)->Arg(100000);
  BENCHMARK(BM_QueryApplication)->Args({1000, 0})->Args({10000, 0})->Args({100000, 0})->Args({10000, 1});
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
