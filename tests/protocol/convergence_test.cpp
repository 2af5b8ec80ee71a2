// Several loaded copies of the plug-in on the bus: lines, rings and stars
// converge on one database, and routes follow it.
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

}  // namespace
}  // namespace prototest
