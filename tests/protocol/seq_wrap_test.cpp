// An instance of a node's own LSA with sequence number 0xFFFFFFFF reaches
// the network (a peer played by hand injects it). The originator cannot go
// higher: it flushes that instance and starts afresh, and the network
// settles instead of echoing the LSA back and forth.
#include <gtest/gtest.h>

#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "tests/protocol/bus_fixture.h"

namespace prototest {
namespace {

constexpr const char* k0 = "n0#1";
constexpr const char* k1 = "n1#1";
constexpr const char* kGhost = "ghost#1";

class SeqWrap : public ::testing::TestWithParam<uint16_t> {};

TEST_P(SeqWrap, OriginatorFlushesAndStartsAfresh) {
  Bus bus(5);
  bus.AddNode("n0");
  bus.AddNode("n1");
  bus.Connect(k0, k1);
  bus.NeighbourUp(k1, kGhost, 0);
  std::string why;
  ASSERT_TRUE(bus.RunUntil([&] { return bus.Converged({k0, k1}, &why); }, 600)) << why;

  bus.Record(true);
  bus.Inject(kGhost, k1, V2Lsu(kGhost, {Lsa(k0, 0xFFFFFFFFu, {Link(k1, 1)}, 0, GetParam())}));
  ASSERT_TRUE(bus.RunUntil([&] { return bus.Converged({k0, k1}, &why); }, 600)) << why;
  const uint32_t settled = bus.TopoOf(k0)[k0].seq;
  EXPECT_LT(settled, 5u);

  // The flush: n0's LSA at MaxAge with 0xFFFFFFFF, newer than any copy.
  bool flushed = false;
  for (const auto& p : PacketsOf(bus.Traffic(), k0, k1, 4)) {
    for (const auto& s : V2Summaries(p)) {
      if (s.name == k0 && s.seq == 0xFFFFFFFFu && s.age == 3600 && s.checksum >= GetParam()) {
        flushed = true;
      }
    }
  }
  EXPECT_TRUE(flushed);

  // And it stays settled.
  bus.Run(300);
  EXPECT_TRUE(bus.Converged({k0, k1}, &why)) << why;
  EXPECT_EQ(bus.TopoOf(k1)[k0].seq, settled);
}

INSTANTIATE_TEST_SUITE_P(Checksums, SeqWrap, ::testing::Values(uint16_t{0}, uint16_t{0xFFFF}));

// The same across several hops: every node that holds the instance at
// 0xFFFFFFFF must see the flush before the fresh start, or it floods that
// instance back and the originator wraps again. The nodes start 7 to 12
// passes apart, so their send timers are out of phase.
struct WrapCase {
  int nodes;
  bool ring;
  uint32_t seed;
};

std::string Shape(const WrapCase& c) {
  return std::string(c.ring ? "Ring" : "Chain") + std::to_string(c.nodes) + "Seed" +
         std::to_string(c.seed);
}
void PrintTo(const WrapCase& c, std::ostream* os) { *os << Shape(c); }

std::string N(int i) { return "n" + std::to_string(i) + "#1"; }

class SeqWrapAcrossHops : public ::testing::TestWithParam<WrapCase> {};

TEST_P(SeqWrapAcrossHops, SettlesAtAFreshStart) {
  const WrapCase c = GetParam();
  Bus bus(c.seed);
  std::mt19937 rng(c.seed);
  std::uniform_int_distribution<int> gap(7, 12);
  std::vector<std::string> names;
  for (int i = 0; i < c.nodes; ++i) {
    bus.AddNode("n" + std::to_string(i));
    names.push_back(N(i));
    if (i > 0) bus.Connect(N(i - 1), N(i));
    if (c.ring && i == c.nodes - 1) bus.Connect(N(i), N(0));
    bus.Run(gap(rng));
  }
  // The far end: the last node of a chain, the opposite one of a ring.
  const std::string far = N(c.ring ? c.nodes / 2 : c.nodes - 1);
  bus.NeighbourUp(far, kGhost, 0);
  std::string why;
  ASSERT_TRUE(bus.RunUntil([&] { return bus.Converged(names, &why); }, 1000)) << why;

  std::vector<WireLink> links = {Link(N(1), 1)};
  if (c.ring) links.push_back(Link(N(c.nodes - 1), 0));
  const uint16_t checksum = static_cast<uint16_t>(bus.TopoOf(k0)[k0].checksum);
  bus.Inject(kGhost, far, V2Lsu(kGhost, {Lsa(k0, 0xFFFFFFFFu, links, 0, checksum)}));

  ASSERT_TRUE(bus.RunUntil([&] { return bus.Converged(names, &why); }, 1500)) << why;
  const uint32_t settled = bus.TopoOf(k0)[k0].seq;
  EXPECT_LT(settled, 16u);
  bus.Run(300);
  EXPECT_TRUE(bus.Converged(names, &why)) << why;
  for (const auto& n : names) {
    const Topo t = bus.TopoOf(n);
    EXPECT_EQ(t.size(), names.size()) << n;
    EXPECT_EQ(t.at(k0).seq, settled) << n;
    EXPECT_EQ(t.at(k0).checksum, checksum) << n;
  }
}

std::vector<WrapCase> WrapCases() {
  std::vector<WrapCase> out;
  for (uint32_t seed : {1u, 2u, 3u}) {
    for (int hops : {2, 3, 5, 8}) out.push_back({hops + 1, false, seed});
    out.push_back({6, true, seed});
  }
  return out;
}

INSTANTIATE_TEST_SUITE_P(Shapes, SeqWrapAcrossHops, ::testing::ValuesIn(WrapCases()),
                         [](const ::testing::TestParamInfo<WrapCase>& i) { return Shape(i.param); });

}  // namespace
}  // namespace prototest
