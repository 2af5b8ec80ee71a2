// A bus that loses, duplicates and reorders packets (seeded): while it does,
// a ring forms and a link goes and comes back; once the loss stops the
// network converges, at the latest when every originator has refreshed.
#include <gtest/gtest.h>

#include "tests/protocol/bus_fixture.h"

namespace prototest {
namespace {

std::string N(int i) { return "n" + std::to_string(i) + "#1"; }

class LossyBus : public ::testing::TestWithParam<uint32_t> {};

TEST_P(LossyBus, ConvergesOnceTheLossStops) {
  constexpr int kNodes = 6;
  Bus bus(GetParam());
  for (int i = 0; i < kNodes; ++i) bus.AddNode("n" + std::to_string(i));
  bus.SetFaults({0.25, 0.1, true});
  for (int i = 0; i < kNodes; ++i) bus.Connect(N(i), N((i + 1) % kNodes));
  bus.Run(300);
  bus.Disconnect(N(2), N(3));
  bus.Run(200);
  bus.Connect(N(2), N(3));
  bus.Run(200);

  bus.SetFaults({});
  EXPECT_GT(bus.Dropped(), 40);
  EXPECT_GT(bus.Duplicated(), 10);
  std::string why;
  // One pass per aging tick: a refresh interval is at most 2697 ticks.
  EXPECT_TRUE(bus.RunUntil([&] { return bus.Converged(bus.Names(), &why); }, 3000, 1100))
      << why;
  for (int i = 0; i < kNodes; ++i) {
    Topo t = bus.TopoOf(N(i));
    EXPECT_EQ(t.size(), static_cast<size_t>(kNodes)) << N(i);
    EXPECT_EQ(t[N(2)].subars, N(3) + ",") << N(i) << ": the link came back";
    EXPECT_FALSE(bus.Route(N(i), N((i + 3) % kNodes)).empty()) << N(i);
  }
}

INSTANTIATE_TEST_SUITE_P(Seeds, LossyBus, ::testing::Values(1u, 2u, 3u));

}  // namespace
}  // namespace prototest
