// Searches of the retransmission and request lists by name, at 10, 1,000
// and 10,000 entries: the lists as they search now (through their index,
// once a list is long) beside the walk they made before, over the same
// entries in the same order. Names look like real ones ("app-17#3"), added
// in an order unrelated to their names, as a flood adds them.
//
// Pairs: List/<n> and Walk/<n> (exact), ListByBase/<n> and WalkByBase/<n>,
// Requests/<n> and RequestWalk/<n>. Churn/<n> appends an entry and
// unlinks the oldest, on a list that is searched (index kept) and on one
// that never is (ChurnUnsearched/<n>, no index): what the index costs.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "lsdb/lsa_ref_list.h"
#include "lsdb/lsdb.h"
#include "lsdb/name_list.h"

namespace {

struct Fixture {
  explicit Fixture(size_t n) {
    std::mt19937 rng(11);
    for (size_t i = 0; i < n; ++i) {
      names.push_back("app-" + std::to_string(i / 4) + "#" + std::to_string(i % 4 + 1));
    }
    for (size_t i = 0; i < n; i += 4) bases.push_back("app-" + std::to_string(i / 4));
    std::vector<std::string> added = names;
    std::shuffle(added.begin(), added.end(), rng);
    for (const std::string& s : added) {
      TNode* lsa = new TNode(s.c_str(), 0);
      db.Insert(lsa);
      refs.Add(lsa);
      requests.Append(NewNameRec(s.c_str()));
    }
    std::shuffle(names.begin(), names.end(), rng);
    std::shuffle(bases.begin(), bases.end(), rng);
  }
  ~Fixture() { refs.Clear(); }

  CLsdb db;  // owns the LSAs
  CLsaRefList refs;
  CNameList requests;
  std::vector<std::string> names;  // every entry's, shuffled
  std::vector<std::string> bases;
};

// The walks the lists made before they had an index.
LsaRef* WalkFind(CLsaRefList& list, const char* name, bool byBase) {
  ORVEK2::CAutoMutex guard(list.Lock());
  const size_t k = byBase ? BaseLen(name) : 0;
  const uint64_t head = NameHead(name, byBase ? k : 8);
  const uint64_t mask = byBase ? NameHead("\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF", k) : ~0ull;
  for (LsaRef* e = list.Head(); e; e = list.Next(e)) {
    if ((LsaRefHead(e) & mask) != head) continue;
    const char* other = e->m_pLsa->Name();
    if (byBase ? strncmp(name, other, k) == 0 : NameCmp(name, other) == 0) return e;
  }
  return nullptr;
}

NameRec* WalkFind(CNameList& list, const char* name) {
  ORVEK2::CAutoMutex guard(list.Lock());
  for (NameRec* rec = list.m_pFirst; rec; rec = rec->m_pNext) {
    if (NameCmp(name, rec->Name()) == 0) return rec;
  }
  return nullptr;
}

template <class Find>
void Searches(benchmark::State& state, const std::vector<std::string>& keys, Find find) {
  size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(find(keys[i].c_str()));
    if (++i == keys.size()) i = 0;
  }
  state.SetItemsProcessed(state.iterations());
}

void List(benchmark::State& state) {
  Fixture f(static_cast<size_t>(state.range(0)));
  Searches(state, f.names, [&](const char* n) { return f.refs.Find(n, false); });
}
void Walk(benchmark::State& state) {
  Fixture f(static_cast<size_t>(state.range(0)));
  Searches(state, f.names, [&](const char* n) { return WalkFind(f.refs, n, false); });
}
void ListByBase(benchmark::State& state) {
  Fixture f(static_cast<size_t>(state.range(0)));
  Searches(state, f.bases, [&](const char* n) { return f.refs.Find(n, true); });
}
void WalkByBase(benchmark::State& state) {
  Fixture f(static_cast<size_t>(state.range(0)));
  Searches(state, f.bases, [&](const char* n) { return WalkFind(f.refs, n, true); });
}
void Requests(benchmark::State& state) {
  Fixture f(static_cast<size_t>(state.range(0)));
  Searches(state, f.names, [&](const char* n) { return f.requests.Find(n, false); });
}
void RequestWalk(benchmark::State& state) {
  Fixture f(static_cast<size_t>(state.range(0)));
  Searches(state, f.names, [&](const char* n) { return WalkFind(f.requests, n); });
}

// Appending the LSA of the entry unlinked just before keeps the length.
void ChurnOn(benchmark::State& state, bool searched) {
  Fixture f(static_cast<size_t>(state.range(0)));
  if (searched) f.refs.Find("none", false);  // builds the index of a long list
  for (auto _ : state) {
    LsaRef* oldest = f.refs.First();
    CLSA* lsa = oldest->m_pLsa;
    LsaAddRef(lsa);
    f.refs.Unlink(oldest);
    f.refs.Add(lsa);
    LsaRelease(lsa);
  }
  state.SetItemsProcessed(state.iterations());
}
void Churn(benchmark::State& state) { ChurnOn(state, true); }
void ChurnUnsearched(benchmark::State& state) { ChurnOn(state, false); }

}  // namespace

BENCHMARK(List)->Arg(10)->Arg(1000)->Arg(10000);
BENCHMARK(Walk)->Arg(10)->Arg(1000)->Arg(10000);
BENCHMARK(ListByBase)->Arg(10)->Arg(1000)->Arg(10000);
BENCHMARK(WalkByBase)->Arg(10)->Arg(1000)->Arg(10000);
BENCHMARK(Requests)->Arg(10)->Arg(1000)->Arg(10000);
BENCHMARK(RequestWalk)->Arg(10)->Arg(1000)->Arg(10000);
BENCHMARK(Churn)->Arg(10)->Arg(1000)->Arg(10000);
BENCHMARK(ChurnUnsearched)->Arg(10)->Arg(1000)->Arg(10000);

BENCHMARK_MAIN();
