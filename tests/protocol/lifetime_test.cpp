// Neighbours that go and come back, a node that withdraws on stop, a node
// that vanishes and whose LSA ages out, and the own LSA's refresh: hours of
// protocol time under the virtual clock.
#include <gtest/gtest.h>

#include "tests/protocol/bus_fixture.h"

namespace prototest {
namespace {

constexpr const char* k0 = "n0#1";
constexpr const char* k1 = "n1#1";
constexpr const char* k2 = "n2#1";
constexpr uint32_t kTickMs = 1100;  // one aging tick per pass

// n0 -- n1 -- n2, converged.
class LineOfThree : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* app : {"n0", "n1", "n2"}) bus.AddNode(app);
    bus.Connect(k0, k1);
    bus.Connect(k1, k2);
    ASSERT_TRUE(Settle({k0, k1, k2}));
  }
  bool Settle(const std::vector<std::string>& members, int passes = 600) {
    std::string why;
    bool ok = bus.RunUntil([&] { return bus.Converged(members, &why); }, passes);
    EXPECT_TRUE(ok) << why;
    return ok;
  }

  Bus bus{11};
};

TEST_F(LineOfThree, NeighbourDownAndBack) {
  const uint32_t seq1 = bus.TopoOf(k1)[k1].seq;
  bus.Disconnect(k1, k2);
  ASSERT_TRUE(Settle({k0, k1}));
  Topo at0 = bus.TopoOf(k0);
  EXPECT_EQ(at0[k1].seq, seq1 + 1);
  EXPECT_EQ(at0[k1].subars, "");
  EXPECT_TRUE(bus.Route(k0, k2).empty());
  EXPECT_EQ(bus.TopoOf(k2)[k2].subars + bus.TopoOf(k2)[k2].parents, "");

  bus.Connect(k1, k2);
  ASSERT_TRUE(Settle({k0, k1, k2}));
  EXPECT_EQ(bus.TopoOf(k2)[k1].subars, "n2#1,");
  EXPECT_FALSE(bus.Route(k0, k2).empty());
  EXPECT_EQ(bus.Counter(k1, 9, "DeleteNbrTimes"), 1);
  EXPECT_EQ(bus.Counter(k1, 9, "CreateNbrTimes"), 3);
}

TEST_F(LineOfThree, StoppedNodeWithdrawsItsLsaAtMaxAge) {
  const uint32_t seq2 = bus.TopoOf(k2)[k2].seq;
  bus.Record(true);
  bus.Node(k2).Stop();  // posts the withdrawal; the next pass handles it
  ASSERT_TRUE(bus.RunUntil([&] { return bus.TopoOf(k0).count(k2) == 0; }, 100));
  EXPECT_EQ(bus.TopoOf(k1).count(k2), 0u);

  auto lsus = PacketsOf(bus.Traffic(), k2, k1, 4);
  ASSERT_FALSE(lsus.empty());
  auto withdrawn = V2Summaries(lsus.front());
  ASSERT_EQ(withdrawn.size(), 1u);
  EXPECT_EQ(withdrawn[0].name, k2);
  EXPECT_EQ(withdrawn[0].age, 3600);
  EXPECT_EQ(withdrawn[0].seq, seq2 + 1);

  bus.Disconnect(k1, k2);
  ASSERT_TRUE(Settle({k0, k1}));
  EXPECT_EQ(bus.TopoOf(k0).count(k2), 0u);
}

TEST_F(LineOfThree, VanishedNodeAgesOutWhileTheOthersRefresh) {
  const uint32_t seq0 = bus.TopoOf(k0)[k0].seq;
  bus.Freeze(k2);  // no withdrawal: its LSA just stops being refreshed
  bus.NeighbourDown(k1, k2);
  ASSERT_TRUE(Settle({k0, k1}));

  // n0's refresh comes within its interval (1799..2697 ticks), and every
  // copy follows it.
  int ticks = 0;
  while (bus.TopoOf(k1)[k0].seq == seq0 && ticks < 2800) {
    bus.Run(10, kTickMs);
    ticks += 10;
  }
  EXPECT_GE(ticks, 1790);
  EXPECT_LE(ticks, 2710);
  EXPECT_EQ(bus.TopoOf(k1)[k0].seq, seq0 + 1);

  // n2's copies were stored around the freeze: still there at 3400 ticks,
  // gone soon after 3601.
  bus.Run(3400 - ticks, kTickMs);
  EXPECT_EQ(bus.TopoOf(k0).count(k2), 1u);
  EXPECT_EQ(bus.TopoOf(k1).count(k2), 1u);
  bus.Run(300, kTickMs);
  EXPECT_EQ(bus.TopoOf(k0).count(k2), 0u);
  EXPECT_EQ(bus.TopoOf(k1).count(k2), 0u);
  EXPECT_EQ(bus.AgedOut(k0), 1);
  EXPECT_EQ(bus.AgedOut(k1), 1);

  // Two more hours: the living keep each other.
  bus.Run(6600, kTickMs);
  EXPECT_TRUE(Settle({k0, k1}));
  EXPECT_EQ(bus.AgedOut(k0), 1);
  EXPECT_EQ(bus.AgedOut(k1), 1);
  EXPECT_GE(bus.TopoOf(k0)[k1].seq, seq0 + 3);
}

// A host that runs OSPFInit again on a running node: the LSAs it holds stay
// on the aging wheel, so a vanished node's LSA still ages out.
TEST_F(LineOfThree, RepeatedInitLeavesTheAgingWheelWorking) {
  for (const char* name : {k0, k1}) EXPECT_EQ(bus.Node(name).init(nullptr), 0);
  bus.Freeze(k2);
  bus.NeighbourDown(k1, k2);
  ASSERT_TRUE(Settle({k0, k1}));
  bus.Run(3700, kTickMs);
  EXPECT_EQ(bus.TopoOf(k0).count(k2), 0u);
  EXPECT_EQ(bus.TopoOf(k1).count(k2), 0u);
  EXPECT_EQ(bus.AgedOut(k0), 1);
  EXPECT_EQ(bus.AgedOut(k1), 1);
}

}  // namespace
}  // namespace prototest
