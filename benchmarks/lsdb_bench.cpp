// The LSA database beside std::map<std::string, TNode*> doing the same work:
// insertion, exact lookup, lookup by base name and removal, at 1,000,
// 10,000 and 100,000 LSAs. Names look like real ones ("app-17#3"); every
// application has a few instances, so lookups by base name find one.
//
// The LSAs are allocated in a random order of their names and inserted,
// looked up and removed each in another, so that neither the tree's name
// order nor any walk follows the allocator. Both
// sides time their own containers' allocations (the map's nodes, the
// database's name table) and neither the LSAs'. For ratios, see
// spf_bench.cpp: the pairs are Lsdb/<op>/<n> and Map/<op>/<n>.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "lsdb/lsdb.h"

namespace {

using Map = std::map<std::string, TNode*>;

struct Names {
  std::vector<std::string> made;    // allocation order, names shuffled
  std::vector<size_t> insert;       // indexes into made, shuffled
  std::vector<size_t> find;         // another shuffle
  std::vector<size_t> remove;       // another shuffle
  std::vector<std::string> bases;   // shuffled, every one present
};

const Names& NamesFor(size_t n) {
  static std::map<size_t, Names> cache;
  Names& names = cache[n];
  if (names.made.empty()) {
    for (size_t i = 0; i < n; ++i) {
      names.made.push_back("app-" + std::to_string(i / 4) + "#" + std::to_string(i % 4 + 1));
    }
    for (size_t i = 0; i < n; i += 4) names.bases.push_back("app-" + std::to_string(i / 4));
    std::mt19937 rng(7);
    // Made in name order, neighbours in the tree would be neighbours in
    // memory too.
    std::shuffle(names.made.begin(), names.made.end(), rng);
    for (auto* order : {&names.insert, &names.find, &names.remove}) {
      for (size_t i = 0; i < n; ++i) order->push_back(i);
      std::shuffle(order->begin(), order->end(), rng);
    }
    std::shuffle(names.bases.begin(), names.bases.end(), rng);
  }
  return names;
}

// Refills `nodes`, whose storage is kept from one timed round to the next.
void MakeNodes(const Names& names, std::vector<TNode*>& nodes) {
  nodes.clear();
  for (const std::string& s : names.made) nodes.push_back(new TNode(s.c_str(), 0));
}

void FillDb(CLsdb& db, const Names& names) {
  std::vector<TNode*> nodes;
  MakeNodes(names, nodes);
  for (size_t i : names.insert) db.Insert(nodes[i]);
}

void FillMap(Map& map, const Names& names) {
  std::vector<TNode*> nodes;
  MakeNodes(names, nodes);
  for (size_t i : names.insert) map.emplace(names.made[i], nodes[i]);
}

void FreeMap(Map& map) {
  for (auto& [name, node] : map) delete node;
  map.clear();
}

const Names& NamesOf(const benchmark::State& state) {
  return NamesFor(static_cast<size_t>(state.range(0)));
}

// A fresh database each round, made and destroyed (its lock, its tables)
// while the clock stands, as the map is.
void LsdbInsert(benchmark::State& state) {
  const Names& names = NamesOf(state);
  std::vector<TNode*> nodes;
  for (auto _ : state) {
    state.PauseTiming();
    auto db = std::make_unique<CLsdb>();
    MakeNodes(names, nodes);
    state.ResumeTiming();
    for (size_t i : names.insert) db->Insert(nodes[i]);
    state.PauseTiming();
    db.reset();
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

void MapInsert(benchmark::State& state) {
  const Names& names = NamesOf(state);
  std::vector<TNode*> nodes;
  for (auto _ : state) {
    state.PauseTiming();
    Map map;
    MakeNodes(names, nodes);
    state.ResumeTiming();
    for (size_t i : names.insert) map.emplace(names.made[i], nodes[i]);
    state.PauseTiming();
    FreeMap(map);
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

void LsdbFind(benchmark::State& state) {
  const Names& names = NamesOf(state);
  CLsdb db;
  FillDb(db, names);
  size_t k = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(db.Find(names.made[names.find[k]].c_str()));
    if (++k == names.find.size()) k = 0;
  }
  state.SetItemsProcessed(state.iterations());
}

void MapFind(benchmark::State& state) {
  const Names& names = NamesOf(state);
  Map map;
  FillMap(map, names);
  size_t k = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(map.find(names.made[names.find[k]]));
    if (++k == names.find.size()) k = 0;
  }
  state.SetItemsProcessed(state.iterations());
  FreeMap(map);
}

void LsdbFindBase(benchmark::State& state) {
  const Names& names = NamesOf(state);
  CLsdb db;
  FillDb(db, names);
  size_t i = 0;
  for (auto _ : state) {
    TNode* found = db.Find(names.bases[i].c_str(), true);
    if (!found) state.SkipWithError("base name not found");
    benchmark::DoNotOptimize(found);
    if (++i == names.bases.size()) i = 0;
  }
  state.SetItemsProcessed(state.iterations());
}

// The map's way to the first instance of an application: the lower bound of
// "base#" and a prefix test.
void MapFindBase(benchmark::State& state) {
  const Names& names = NamesOf(state);
  Map map;
  FillMap(map, names);
  std::vector<std::string> keys;
  for (const std::string& b : names.bases) keys.push_back(b + "#");
  size_t i = 0;
  for (auto _ : state) {
    const std::string& key = keys[i];
    auto it = map.lower_bound(key);
    TNode* found = it != map.end() && it->first.compare(0, key.size(), key) == 0 ? it->second
                                                                                  : nullptr;
    if (!found) state.SkipWithError("base name not found");
    benchmark::DoNotOptimize(found);
    if (++i == keys.size()) i = 0;
  }
  state.SetItemsProcessed(state.iterations());
  FreeMap(map);
}

// Removal of every LSA; each one is destroyed with it.
void LsdbRemove(benchmark::State& state) {
  const Names& names = NamesOf(state);
  std::vector<TNode*> nodes;
  for (auto _ : state) {
    state.PauseTiming();
    auto db = std::make_unique<CLsdb>();
    MakeNodes(names, nodes);
    for (size_t i : names.insert) db->Insert(nodes[i]);
    state.ResumeTiming();
    for (size_t i : names.remove) db->Remove(nodes[i]);
    state.PauseTiming();
    db.reset();
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

void MapRemove(benchmark::State& state) {
  const Names& names = NamesOf(state);
  for (auto _ : state) {
    state.PauseTiming();
    Map map;
    FillMap(map, names);
    state.ResumeTiming();
    for (size_t i : names.remove) {
      auto pos = map.find(names.made[i]);
      delete pos->second;
      map.erase(pos);
    }
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

}  // namespace

int main(int argc, char** argv) {
  using Run = void (*)(benchmark::State&);
  const struct {
    const char* op;
    Run lsdb;
    Run map;
    benchmark::TimeUnit unit;
  } ops[] = {
      {"insert", LsdbInsert, MapInsert, benchmark::kMicrosecond},
      {"find", LsdbFind, MapFind, benchmark::kNanosecond},
      {"find_base", LsdbFindBase, MapFindBase, benchmark::kNanosecond},
      {"remove", LsdbRemove, MapRemove, benchmark::kMicrosecond},
  };
  for (const auto& op : ops) {
    for (const auto& [side, run] : {std::pair{"Lsdb/", op.lsdb}, std::pair{"Map/", op.map}}) {
      benchmark::RegisterBenchmark((std::string(side) + op.op).c_str(), run)
          ->RangeMultiplier(10)
          ->Range(1000, 100000)
          ->Unit(op.unit);
    }
  }
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
