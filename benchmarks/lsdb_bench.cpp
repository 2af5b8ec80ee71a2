// The LSA database beside std::map<std::string, TNode*> doing the same work:
// insertion, exact lookup, lookup by base name and removal, at 1,000,
// 10,000 and 100,000 LSAs. Names look like real ones ("app-17#3"); every
// application has a few instances, so lookups by base name find one.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "lsdb/lsdb.h"

namespace {

using Map = std::map<std::string, TNode*>;

struct Names {
  std::vector<std::string> full;   // shuffled
  std::vector<std::string> bases;  // shuffled, every one present
};

const Names& NamesFor(size_t n) {
  static std::map<size_t, Names> cache;
  Names& names = cache[n];
  if (names.full.empty()) {
    for (size_t i = 0; i < n; ++i) {
      names.full.push_back("app-" + std::to_string(i / 4) + "#" + std::to_string(i % 4 + 1));
    }
    for (size_t i = 0; i < n; i += 4) names.bases.push_back("app-" + std::to_string(i / 4));
    std::mt19937 rng(7);
    std::shuffle(names.full.begin(), names.full.end(), rng);
    std::shuffle(names.bases.begin(), names.bases.end(), rng);
  }
  return names;
}

std::vector<TNode*> MakeNodes(const Names& names) {
  std::vector<TNode*> nodes;
  nodes.reserve(names.full.size());
  for (const std::string& s : names.full) nodes.push_back(new TNode(s.c_str(), 0));
  return nodes;
}

void FillDb(CLsdb& db, const Names& names) {
  for (TNode* n : MakeNodes(names)) db.Insert(n);
}

void FillMap(Map& map, const Names& names) {
  for (TNode* n : MakeNodes(names)) map.emplace(n->m_szName, n);
}

void FreeMap(Map& map) {
  for (auto& [name, node] : map) delete node;
  map.clear();
}

void BM_LsdbInsert(benchmark::State& state) {
  const Names& names = NamesFor(static_cast<size_t>(state.range(0)));
  for (auto _ : state) {
    state.PauseTiming();
    CLsdb db;
    std::vector<TNode*> nodes = MakeNodes(names);
    state.ResumeTiming();
    for (TNode* n : nodes) db.Insert(n);
    state.PauseTiming();
    db.Clear();
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_MapInsert(benchmark::State& state) {
  const Names& names = NamesFor(static_cast<size_t>(state.range(0)));
  for (auto _ : state) {
    state.PauseTiming();
    Map map;
    std::vector<TNode*> nodes = MakeNodes(names);
    state.ResumeTiming();
    for (size_t i = 0; i < nodes.size(); ++i) map.emplace(names.full[i], nodes[i]);
    state.PauseTiming();
    FreeMap(map);
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_LsdbFind(benchmark::State& state) {
  const Names& names = NamesFor(static_cast<size_t>(state.range(0)));
  CLsdb db;
  FillDb(db, names);
  size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(db.Find(names.full[i].c_str()));
    if (++i == names.full.size()) i = 0;
  }
  state.SetItemsProcessed(state.iterations());
}

void BM_MapFind(benchmark::State& state) {
  const Names& names = NamesFor(static_cast<size_t>(state.range(0)));
  Map map;
  FillMap(map, names);
  size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(map.find(names.full[i]));
    if (++i == names.full.size()) i = 0;
  }
  state.SetItemsProcessed(state.iterations());
  FreeMap(map);
}

void BM_LsdbFindBase(benchmark::State& state) {
  const Names& names = NamesFor(static_cast<size_t>(state.range(0)));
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
void BM_MapFindBase(benchmark::State& state) {
  const Names& names = NamesFor(static_cast<size_t>(state.range(0)));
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

// Removal of every LSA, in random order; each one is destroyed with it.
void BM_LsdbRemove(benchmark::State& state) {
  const Names& names = NamesFor(static_cast<size_t>(state.range(0)));
  for (auto _ : state) {
    state.PauseTiming();
    CLsdb db;
    std::vector<TNode*> nodes = MakeNodes(names);
    for (TNode* n : nodes) db.Insert(n);
    std::reverse(nodes.begin(), nodes.end());
    state.ResumeTiming();
    for (TNode* n : nodes) db.Remove(n);
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_MapRemove(benchmark::State& state) {
  const Names& names = NamesFor(static_cast<size_t>(state.range(0)));
  for (auto _ : state) {
    state.PauseTiming();
    Map map;
    FillMap(map, names);
    state.ResumeTiming();
    for (auto it = names.full.rbegin(); it != names.full.rend(); ++it) {
      auto pos = map.find(*it);
      delete pos->second;
      map.erase(pos);
    }
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

}  // namespace

BENCHMARK(BM_LsdbInsert)->RangeMultiplier(10)->Range(1000, 100000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_MapInsert)->RangeMultiplier(10)->Range(1000, 100000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LsdbFind)->RangeMultiplier(10)->Range(1000, 100000);
BENCHMARK(BM_MapFind)->RangeMultiplier(10)->Range(1000, 100000);
BENCHMARK(BM_LsdbFindBase)->RangeMultiplier(10)->Range(1000, 100000);
BENCHMARK(BM_MapFindBase)->RangeMultiplier(10)->Range(1000, 100000);
BENCHMARK(BM_LsdbRemove)->RangeMultiplier(10)->Range(1000, 100000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_MapRemove)->RangeMultiplier(10)->Range(1000, 100000)->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
