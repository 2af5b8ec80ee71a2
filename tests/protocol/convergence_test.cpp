// Several loaded copies of the plug-in on the bus: lines, rings and stars
// converge on one database, and routes follow it.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "tests/protocol/bus_fixture.h"

namespace prototest {
namespace {

std::string N(int i) { return "n" + std::to_string(i) + "#1"; }

struct Shape {
  const char* name;
  int nodes;
  std::vector<std::pair<int, int>> links;  // server, client
};
// Without it gtest prints the raw bytes, padding included.
void PrintTo(const Shape& shape, std::ostream* os) { *os << shape.name; }

class ShapeTest : public ::testing::TestWithParam<Shape> {};

TEST_P(ShapeTest, ConvergesAndDrains) {
  const Shape& shape = GetParam();
  Bus bus(7);
  for (int i = 0; i < shape.nodes; ++i) bus.AddNode("n" + std::to_string(i));
  for (auto [s, c] : shape.links) bus.Connect(N(s), N(c));

  std::string why;
  ASSERT_TRUE(bus.RunUntil([&] { return bus.Converged(bus.Names(), &why); }, 600)) << why;

  // Every own LSA lists exactly its neighbours, as the others hold it.
  for (int i = 0; i < shape.nodes; ++i) {
    Topo topo = bus.TopoOf(N(i));
    EXPECT_EQ(topo.size(), static_cast<size_t>(shape.nodes)) << N(i);
    for (auto [s, c] : shape.links) {
      // The server lists the client as sub-router; the client lists the server as parent.
      EXPECT_NE(topo[N(s)].subars.find(N(c) + ","), std::string::npos) << N(i);
      EXPECT_NE(topo[N(c)].parents.find(N(s) + ","), std::string::npos) << N(i);
    }
  }
  // Every node reaches every other one.
  for (int i = 0; i < shape.nodes; ++i) {
    for (int j = 0; j < shape.nodes; ++j) {
      if (i == j) continue;
      EXPECT_FALSE(bus.Route(N(i), N(j)).empty()) << N(i) << " to " << N(j);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    Shapes, ShapeTest,
    ::testing::Values(Shape{"Pair", 2, {{0, 1}}},
                      Shape{"Line5", 5, {{0, 1}, {1, 2}, {2, 3}, {3, 4}}},
                      Shape{"Ring6", 6, {{0, 1}, {1, 2}, {2, 3}, {3, 4}, {4, 5}, {5, 0}}},
                      Shape{"Star6", 6, {{0, 1}, {0, 2}, {0, 3}, {0, 4}, {0, 5}}}),
    [](const ::testing::TestParamInfo<Shape>& info) { return std::string(info.param.name); });

// A chord n0-n3 across a ring of six whose two ends learn of it apart, as
// two connections that come up at different times: n0 first, whose new LSA
// reaches n3 around the ring before n3's own neighbour-up. Both ends then
// route over the chord.
TEST(LinkUp, BothEndsRouteOverALinkThatCameUpAtOneEndFirst) {
  Bus bus(7);
  for (int i = 0; i < 6; ++i) bus.AddNode("n" + std::to_string(i));
  for (int i = 0; i < 6; ++i) bus.Connect(N(i), N((i + 1) % 6));
  std::string why;
  ASSERT_TRUE(bus.RunUntil([&] { return bus.Converged(bus.Names(), &why); }, 600)) << why;
  ASSERT_THAT(bus.Route(N(3), N(0)), ::testing::Not(::testing::Contains(N(0))));

  bus.NeighbourUp(N(0), N(3), 1);
  ASSERT_TRUE(bus.RunUntil(
      [&] { return bus.TopoOf(N(3))[N(0)].subars.find(N(3) + ",") != std::string::npos; }, 100))
      << "n0's LSA listing n3 never reached n3";
  bus.NeighbourUp(N(3), N(0), 0);
  ASSERT_TRUE(bus.RunUntil([&] { return bus.Converged(bus.Names(), &why); }, 600)) << why;

  EXPECT_THAT(bus.Route(N(3), N(0)), ::testing::Each(N(0)));
  EXPECT_THAT(bus.Route(N(0), N(3)), ::testing::Each(N(3)));
  EXPECT_FALSE(bus.Route(N(3), N(0)).empty());
  EXPECT_FALSE(bus.Route(N(0), N(3)).empty());
}

}  // namespace
}  // namespace prototest
