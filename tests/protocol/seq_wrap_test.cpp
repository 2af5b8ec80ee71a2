// An instance of a node's own LSA with sequence number 0xFFFFFFFF reaches
// the network (a peer played by hand injects it). The originator cannot go
// higher: it flushes that instance and starts afresh, and the network
// settles instead of echoing the LSA back and forth.
#include <gtest/gtest.h>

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

}  // namespace
}  // namespace prototest
