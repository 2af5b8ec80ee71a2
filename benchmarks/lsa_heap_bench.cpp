// Heap held per LSA, counted rather than estimated: this program replaces
// the global allocation functions and sums the chunks that stay allocated.
//
// N LSAs of four links and 10-character names ("nd00000#01") go into one
// database in three steps, each counted on its own:
//   records  the LSA objects, their link arrays and the entries of the
//            interned names the links refer to (the name table's first
//            chunk, 681 such names, is static data and not counted);
//   database inserting them (tree links live in the records; the name
//            table and groups do not);
//   spf      the first CalcSPF (the shortest-path vertices, slots, link
//            targets and parent blocks, which later runs reuse);
//   churn    then 64 LSAs in turn taken out and put back, a run after
//            each change, as the cold runs of spf_bench: "spf_churned" is
//            what the runs hold then, "churn_allocs" allocations per run.
// Counters are bytes per LSA as the heap holds them (usable size plus one
// word of chunk header), allocations per LSA, and "beyond_links": all three
// steps less the link arrays themselves. BM_HeapPerRetransEntry counts the
// retransmission entries the same way.
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <string>
#include <vector>

#include "bench_net.h"

namespace {

std::atomic<int64_t> g_live{0};
std::atomic<int64_t> g_allocs{0};

int64_t ChunkBytes(void* p) { return static_cast<int64_t>(malloc_usable_size(p) + sizeof(size_t)); }

void* Counted(void* p) {
  if (p != nullptr) {
    g_live += ChunkBytes(p);
    ++g_allocs;
  }
  return p;
}

void* Allocate(std::size_t n) { return Counted(std::malloc(n != 0 ? n : 1)); }

void* AllocateAligned(std::size_t n, std::align_val_t align) {
  void* p = nullptr;
  return posix_memalign(&p, static_cast<std::size_t>(align), n != 0 ? n : 1) == 0 ? Counted(p) : nullptr;
}

void Free(void* p) {
  if (p == nullptr) return;
  g_live -= ChunkBytes(p);
  std::free(p);
}

struct Count {
  int64_t bytes;
  int64_t allocs;
};

Count Now() { return {g_live.load(), g_allocs.load()}; }

std::string TenCharName(int i) {
  char s[16];
  snprintf(s, sizeof s, "nd%05d#%02d", i / 4, i % 4);
  return s;
}

void BM_HeapPerLsa(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  const bench::Topology t = bench::MakeTopology(n, 42, false);
  double records = 0, database = 0, spf = 0, allocs = 0, links = 0, churned = 0, churnAllocs = 0;
  for (auto _ : state) {
    bench::Owner owner;
    owner.m_own = TenCharName(0);
    CLsdb db;
    db.SetOwner(&owner);
    std::vector<TNode*> lsas;
    lsas.reserve(n);
    int64_t linkBytes = 0;

    const Count c0 = Now();
    for (int i = 0; i < n; ++i) {
      TNode* node = new TNode(TenCharName(i).c_str(), 0);
      const auto& out = t.adj[i];
      // Exactly four links each: the first four arcs, or repeats.
      if (!node->GrowLinks(4)) {
        state.SkipWithError("out of memory");
        return;
      }
      for (uint16_t k = 0; k < 4; ++k) {
        LSALink& l = node->m_pLinks[k];
        l = LSALink{1, 0, 0};
        if (!l.SetName(TenCharName(out[k % out.size()].to).c_str())) {
          state.SkipWithError("out of memory");
          return;
        }
      }
      node->m_wLinkNum = 4;
      linkBytes += ChunkBytes(node->m_pLinks);
      lsas.push_back(node);
    }
    const Count c1 = Now();
    for (TNode* node : lsas) db.Insert(node);
    const Count c2 = Now();
    db.CalcSPF();
    const Count c3 = Now();
    constexpr int kChurn = 64;
    for (int k = 0; k < kChurn; ++k) {
      TNode* out = lsas[1 + static_cast<size_t>(k) * 7919 % (n - 1)];
      LsaAddRef(out);
      db.Remove(out);
      db.CalcSPF();
      db.Insert(out);  // takes over our reference
      db.CalcSPF();
    }
    const Count c4 = Now();

    records = static_cast<double>(c1.bytes - c0.bytes) / n;
    database = static_cast<double>(c2.bytes - c1.bytes) / n;
    spf = static_cast<double>(c3.bytes - c2.bytes) / n;
    allocs = static_cast<double>(c3.allocs - c0.allocs) / n;
    churned = static_cast<double>(c4.bytes - c2.bytes) / n;
    churnAllocs = static_cast<double>(c4.allocs - c3.allocs) / (2 * kChurn);
    links = static_cast<double>(linkBytes) / n;
  }
  state.counters["records"] = records;
  state.counters["database"] = database;
  state.counters["spf"] = spf;
  state.counters["total"] = records + database + spf;
  state.counters["links"] = links;
  state.counters["beyond_links"] = records + database + spf - links;
  state.counters["allocs"] = allocs;
  state.counters["spf_churned"] = churned;
  state.counters["churn_allocs"] = churnAllocs;
}

// Retransmission entries: lists of `length` entries each, 50,000 entries
// in all (the lists and their LSAs made beforehand, not counted; fewer
// than an LSA's 60,000 references, so lists of one may share one LSA). Counters:
// bytes per entry as the heap holds them, allocations per entry, and what
// each list still holds once emptied.
void BM_HeapPerRetransEntry(benchmark::State& state) {
  const int length = static_cast<int>(state.range(0));
  const int lists = (50000 + length - 1) / length;
  double perEntry = 0, allocs = 0, emptied = 0;
  for (auto _ : state) {
    CLsdb db;
    std::vector<TNode*> lsas;
    for (int i = 0; i < length; ++i) {
      lsas.push_back(new TNode(TenCharName(i).c_str(), 0));
      db.Insert(lsas.back());
    }
    std::vector<CLsaRefList> refs(static_cast<size_t>(lists));
    const Count c0 = Now();
    for (CLsaRefList& list : refs) {
      ORVEK2::CAutoMutex guard(list.Lock());
      for (TNode* lsa : lsas) {
        if (list.Add(lsa) != 0) {
          state.SkipWithError("out of memory");
          return;
        }
      }
    }
    const Count c1 = Now();
    for (CLsaRefList& list : refs) {
      ORVEK2::CAutoMutex guard(list.Lock());
      while (LsaRef* e = list.First()) list.Unlink(e);
    }
    const Count c2 = Now();
    const double entries = static_cast<double>(lists) * length;
    perEntry = static_cast<double>(c1.bytes - c0.bytes) / entries;
    allocs = static_cast<double>(c1.allocs - c0.allocs) / entries;
    emptied = static_cast<double>(c2.bytes - c0.bytes) / lists;
  }
  state.counters["bytes_per_entry"] = perEntry;
  state.counters["allocs_per_entry"] = allocs;
  state.counters["emptied_list"] = emptied;
}

}  // namespace

// These are the allocation functions: the pairing of malloc with free
// inside them is right, whatever GCC infers where it inlines one into the
// other.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

void* operator new(std::size_t n) {
  void* p = Allocate(n);
  if (p == nullptr) throw std::bad_alloc();
  return p;
}
void* operator new[](std::size_t n) {
  void* p = Allocate(n);
  if (p == nullptr) throw std::bad_alloc();
  return p;
}
void* operator new(std::size_t n, const std::nothrow_t&) noexcept { return Allocate(n); }
void* operator new[](std::size_t n, const std::nothrow_t&) noexcept { return Allocate(n); }
void* operator new(std::size_t n, std::align_val_t align) {
  void* p = AllocateAligned(n, align);
  if (p == nullptr) throw std::bad_alloc();
  return p;
}
void* operator new(std::size_t n, std::align_val_t align, const std::nothrow_t&) noexcept {
  return AllocateAligned(n, align);
}
void operator delete(void* p) noexcept { Free(p); }
void operator delete(void* p, std::align_val_t) noexcept { Free(p); }
void operator delete(void* p, std::size_t, std::align_val_t) noexcept { Free(p); }
void operator delete[](void* p) noexcept { Free(p); }
void operator delete(void* p, std::size_t) noexcept { Free(p); }
void operator delete[](void* p, std::size_t) noexcept { Free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { Free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { Free(p); }

BENCHMARK(BM_HeapPerLsa)->Arg(1000)->Arg(10000)->Arg(100000)->Iterations(1)->Unit(benchmark::kMillisecond);

BENCHMARK(BM_HeapPerRetransEntry)->Arg(1)->Arg(10)->Arg(100)->Arg(10000)->Iterations(1)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
