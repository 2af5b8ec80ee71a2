// Version-1 encoding of an own LSA, sized and then written as an update
// carries it: N links to N neighbours, either every neighbour its own
// application ("distinct") or four instances per application ("shared").
#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "lsdb/lsa.h"
#include "lsdb/lsa_owner.h"
#include "lsdb/lsa_v1.h"
#include "lsdb/nbr.h"

namespace {

// Feeds the encoder a fixed name and a neighbour list that Encode fills, with no group support and
// zeroed group flags. Neighbours() is const yet hands out a mutable pointer, hence the const_cast.
class BenchOwner : public ILsaOwner {
 public:
  const char* OwnName() const override { return "own#1"; }
  CNbrList* Neighbours() const override { return const_cast<CNbrList*>(&m_nbrs); }
  void MaintainProxyLink(CLSA*, uint16_t) override {}
  bool FullGroupSupport() const override { return false; }
  void GroupFlagsV1(uint8_t out[10]) const override { memset(out, 0, 10); }
  void LogNotice(const char*, int32_t, const char*) const override {}

  CNbrList m_nbrs;
};

void Encode(benchmark::State& state, int perApp) {
  const int n = static_cast<int>(state.range(0));
  BenchOwner owner;
  for (int i = 0; i < n; ++i) {
    CNbr* r = new CNbr;
    // Runs of perApp neighbours share the part before the '#': i = 5 gives "svc5#0" with perApp 1
    // and "svc1#1" with perApp 4.
    const std::string name = "svc" + std::to_string(i / perApp) + "#" + std::to_string(i % perApp);
    CopyName(r->m_szNbrName, name.c_str());
    owner.m_nbrs.Append(r);
  }
  // Declared after owner, whose address it is given, so it is destroyed first.
  auto own = std::make_unique<TNode>(&owner);
  // Write gets a pointer and no size, so this must hold the whole encoding; for n = 16 it is 853
  // bytes.
  std::vector<uint8_t> out(53 + 50 * static_cast<size_t>(n));
  for (auto _ : state) {
    // Built anew in each pass, so the constructor's work is timed too.
    CV1Encoding v1(own.get(), &owner);
    const uint32_t size = v1.Length();
    const uint32_t written = v1.Write(out.data());
    benchmark::DoNotOptimize(size);
    benchmark::DoNotOptimize(written);
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * n);
}

void BM_V1EncodeDistinct(benchmark::State& state) { Encode(state, 1); }
void BM_V1EncodeShared(benchmark::State& state) { Encode(state, 4); }

BENCHMARK(BM_V1EncodeDistinct)->Arg(16)->Arg(128)->Arg(1024);
BENCHMARK(BM_V1EncodeShared)->Arg(16)->Arg(128)->Arg(1024);

}  // namespace

BENCHMARK_MAIN();
