// The interned-name table's two paths, with 1,000, 10,000 and 100,000
// names of 10 characters ("nd00000#01") held:
//   Hit    interning a held name (a link taking up a name the table has)
//          and dropping the reference again;
//   Fresh  interning a name not held and letting it go, so its entry is
//          made and freed each time (names heard from peers come and go).
// Names are taken in a shuffled order, so probes do not follow the order
// entries were made in.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "lsdb/name_table.h"

namespace {

std::vector<std::string> TenCharNames(size_t n, size_t from) {
  std::vector<std::string> names;
  for (size_t i = from; i < from + n; ++i) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "nd%05u#%02u", static_cast<unsigned>(i % 100000),
                  static_cast<unsigned>(i / 100000 % 100));
    names.push_back(buf);
  }
  std::shuffle(names.begin(), names.end(), std::mt19937(3));
  return names;
}

// Holds n names for the length of a benchmark.
struct Held {
  explicit Held(size_t n) : names(TenCharNames(n, 0)) {
    for (const std::string& s : names) {
      uint32_t id = 0;
      if (InternName(s.c_str(), &id)) ids.push_back(id);
    }
  }
  ~Held() {
    for (uint32_t id : ids) NameRelease(id);
  }
  std::vector<std::string> names;
  std::vector<uint32_t> ids;
};

void BM_InternHit(benchmark::State& state) {
  Held held(static_cast<size_t>(state.range(0)));
  size_t i = 0;
  for (auto _ : state) {
    uint32_t id = 0;
    InternName(held.names[i].c_str(), &id);
    benchmark::DoNotOptimize(id);
    NameRelease(id);
    if (++i == held.names.size()) i = 0;
  }
  state.SetItemsProcessed(state.iterations());
}

void BM_InternFresh(benchmark::State& state) {
  const size_t n = static_cast<size_t>(state.range(0));
  Held held(n);
  const std::vector<std::string> fresh = TenCharNames(4096, n);
  size_t i = 0;
  for (auto _ : state) {
    uint32_t id = 0;
    InternName(fresh[i].c_str(), &id);
    benchmark::DoNotOptimize(id);
    NameRelease(id);
    if (++i == fresh.size()) i = 0;
  }
  state.SetItemsProcessed(state.iterations());
}

BENCHMARK(BM_InternHit)->Arg(1000)->Arg(10000)->Arg(100000);
BENCHMARK(BM_InternFresh)->Arg(1000)->Arg(10000)->Arg(100000);

}  // namespace

BENCHMARK_MAIN();
