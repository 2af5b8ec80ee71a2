// A node's stop flushes its LSA (MaxAge, one higher). An older copy still
// in flight when the flush has passed must meet it as older: were the
// flushed LSA gone, the old copy would be installed as new and flooded
// again, and the stopped node would live on in every database until its
// LSA aged out, or, with both instances on the lists, the two would chase
// each other round the network.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "tests/protocol/bus_fixture.h"

namespace prototest {
namespace {

std::string N(int i) { return "n" + std::to_string(i) + "#1"; }

// No node of `members` holds `name`, and they have converged.
bool GoneAndSettled(Bus& bus, const std::vector<std::string>& members, const std::string& name,
                    std::string* why) {
  for (const auto& m : members) {
    if (bus.TopoOf(m).count(name) != 0) {
      *why = m + " still holds " + name;
      return false;
    }
  }
  return bus.Converged(members, why);
}

// The ring n0 -- n1 -- n2 -- n3 -- n0; n1 stops, and a copy of its LSA from
// before the stop reaches n3 late, as if n2 had sent it.
TEST(StopFlush, OldCopyDeliveredLateIsAnsweredWithTheFlush) {
  Bus bus(3);
  for (int i = 0; i < 4; ++i) bus.AddNode("n" + std::to_string(i));
  for (int i = 0; i < 4; ++i) bus.Connect(N(i), N((i + 1) % 4));
  std::string why;
  ASSERT_TRUE(bus.RunUntil([&] { return bus.Converged(bus.Names(), &why); }, 600)) << why;
  const TopoRow before = bus.TopoOf(N(1))[N(1)];

  bus.Node(N(1)).Stop();
  for (int i = 0; i < 100; ++i) {
    const Topo at3 = bus.TopoOf(N(3));
    if (at3.count(N(1)) == 0 || at3.at(N(1)).seq != before.seq) break;
    bus.Pass();
  }
  ASSERT_TRUE(bus.TopoOf(N(3)).count(N(1)) == 0 || bus.TopoOf(N(3))[N(1)].seq == before.seq + 1);
  bus.Inject(N(2), N(3),
             V2Lsu(N(2), {Lsa(N(1), before.seq, {Link(N(0), 0), Link(N(2), 1)}, 40,
                               static_cast<uint16_t>(before.checksum))}));
  bus.Disconnect(N(0), N(1));
  bus.Disconnect(N(1), N(2));

  const std::vector<std::string> rest = {N(0), N(2), N(3)};
  EXPECT_TRUE(bus.RunUntil([&] { return GoneAndSettled(bus, rest, N(1), &why); }, 300)) << why;
  for (const auto& m : rest) EXPECT_TRUE(bus.Route(m, N(1)).empty()) << m;
}

// A stop right after a change of the stopping node's LSA, under loss,
// duplication and reordering: both instances are on the lists at once.
// Once the faults stop, nothing of the stopped node is left, soon.
class StopUnderLoss : public ::testing::TestWithParam<uint32_t> {};

TEST_P(StopUnderLoss, LeavesNoTraceOnceTheFaultsStop) {
  constexpr int kNodes = 8;
  Bus bus(GetParam());
  for (int i = 0; i < kNodes; ++i) {
    bus.AddNode("n" + std::to_string(i));
    bus.Run(3);
  }
  std::vector<std::pair<int, int>> links;
  for (int i = 0; i < kNodes; ++i) links.push_back({i, (i + 1) % kNodes});
  for (int i = 0; i < kNodes; i += 2) links.push_back({i, (i + 3) % kNodes});
  for (auto [x, y] : links) bus.Connect(N(x), N(y));
  std::string why;
  ASSERT_TRUE(bus.RunUntil([&] { return bus.Converged(bus.Names(), &why); }, 2000)) << why;

  bus.SetFaults({0.27, 0.05, true});
  bus.Run(50);
  bus.Disconnect(N(1), N(2));  // a new instance of n1's LSA goes out ...
  bus.Run(6);
  bus.Node(N(1)).Stop();  // ... and its flush follows it
  bus.Run(3);
  for (auto [x, y] : links) {
    if (x == 1 || y == 1) bus.NeighbourDown(N(x == 1 ? y : x), N(1));
  }
  bus.Run(200);
  bus.SetFaults({});

  std::vector<std::string> rest;
  for (int i = 0; i < kNodes; ++i) {
    if (i != 1) rest.push_back(N(i));
  }
  EXPECT_TRUE(bus.RunUntil([&] { return GoneAndSettled(bus, rest, N(1), &why); }, 300)) << why;
}

INSTANTIATE_TEST_SUITE_P(Seeds, StopUnderLoss, ::testing::Range(1u, 9u));

}  // namespace
}  // namespace prototest
