// The same network with the real clock and the components' own work and
// register threads, as in production (CI runs these under ThreadSanitizer).
#include <gtest/gtest.h>

#include "runtime/clock.h"
#include "sim_fixture.h"

namespace sim {
namespace {

using testing::ExpectRoutesOk;
using testing::StartNetwork;

TEST(ThreadedNetwork, ConvergesAndReconvergesWithRealThreads) {
  Scenario sc = ParseScenario(R"(
nodes: [a#1, b#1, c#1, d#1]
links:
  - [a#1, b#1]
  - [b#1, c#1]
  - [c#1, d#1]
  - [d#1, a#1]
)");
  auto net = StartNetwork(std::move(sc), 1, /*realTime=*/true);
  EXPECT_FALSE(orvek::IsVirtualClock());
  ASSERT_TRUE(net->RunUntilConverged(30000)) << net->CheckConverged().why;
  // Every register thread was answered: each node sent at least one
  // registration and the bus confirmed it.
  EXPECT_GE(net->stats().Sent(PacketKind::kRegistration).messages, 4u);
  ExpectRoutesOk(*net);

  net->Apply(ParseEventText("0s link-down a#1 b#1"));
  ASSERT_TRUE(net->RunUntilConverged(30000)) << net->CheckConverged().why;
  auto hop = net->QueryRoute(0, "b#1");
  ASSERT_FALSE(hop.empty());
  EXPECT_EQ(hop[0].first, "d#1");
  ExpectRoutesOk(*net);

  // A graceful stop runs OnStop on the host thread while the work thread
  // handles the withdrawal.
  net->Apply(ParseEventText("0s stop c#1"));
  ASSERT_TRUE(net->RunUntilConverged(30000)) << net->CheckConverged().why;
  EXPECT_TRUE(net->QueryRoute(0, "c#1").empty());
  net->Shutdown();
}

}  // namespace
}  // namespace sim
