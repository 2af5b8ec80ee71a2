// First-generation peers: a version-1 neighbour (an "o1" peer named in
// "ospf_version") and a proxied one (an "o1" peer named in "proxy_name").
//
//        b (o1, version 1)
//        |
//   c -- a -- p (o1, proxied; played by hand: it never speaks)
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "tests/protocol/bus_fixture.h"

namespace prototest {
namespace {

constexpr const char* kA = "a#1";
constexpr const char* kB = "b#1";
constexpr const char* kC = "c#1";
constexpr const char* kP = "p#1";

TEST(FirstGeneration, VersionOnePeerAndProxiedPeerTakePart) {
  Bus bus(3);
  bus.AddNode("a", "1", {{"ospf_version", "b"}, {"proxy_name", "p#1"}});
  bus.AddNode("b");
  bus.AddNode("c");
  bus.Record(true);
  bus.Connect(kA, kB, "o1", "o2");
  bus.Connect(kA, kC);
  bus.NeighbourUp(kA, kP, 1, "o1");

  std::string why;
  ASSERT_TRUE(bus.RunUntil(
      [&] {
        auto [retrans, requests] = bus.Backlog(kB);
        return bus.Converged({kA, kC}, &why) && retrans == 0 && requests == 0;
      },
      600))
      << why;

  // a speaks version 1 to b, whatever b speaks to a; an LSAck answers in
  // the version of the LSU it acknowledges.
  size_t toB = 0, fromB = 0;
  for (const auto& s : bus.Traffic()) {
    Parsed p = ParsePacket(s.bytes);
    if (s.from == kA && s.to == kB && p.type != 5) {
      EXPECT_EQ(p.version, 1) << "type " << int(p.type);
      ++toB;
    }
    if (s.from == kB && s.to == kA && p.type != 5) {
      EXPECT_EQ(p.version, 2) << "type " << int(p.type);
      ++fromB;
    }
  }
  EXPECT_GT(toB, 0u);
  EXPECT_GT(fromB, 0u);
  EXPECT_GT(PacketsOf(bus.Traffic(), kA, kB, 4).size(), 0u) << "a's own LSA, in version 1";
  const auto updatesFromB = PacketsOf(bus.Traffic(), kB, kA, 5);
  ASSERT_FALSE(updatesFromB.empty());
  EXPECT_EQ(updatesFromB[0].version, 1);

  // b's LSA, fetched from b in version 1, is relayed to c; b, a first-
  // generation peer, installs nothing it is sent.
  for (const char* n : {kA, kC}) {
    Topo t = bus.TopoOf(n);
    EXPECT_EQ(t.count(kB), 1u) << n;
    ASSERT_EQ(t.count(kP), 1u) << n;
    EXPECT_EQ(t[kP].parents, "a#1,") << n << ": the proxy LSA's back link";
    EXPECT_EQ(t[kA].subars.find("p#1,") != std::string::npos, true) << n;
  }
  Topo atB = bus.TopoOf(kB);
  EXPECT_EQ(atB.size(), 1u);
  EXPECT_EQ(atB.count(kB), 1u);
  EXPECT_THAT(bus.Route(kC, kP), ::testing::Each(std::string(kA)));
  EXPECT_THAT(bus.Route(kC, kB), ::testing::Each(std::string(kA)));
  EXPECT_FALSE(bus.Route(kC, kP).empty());
  EXPECT_FALSE(bus.Route(kC, kB).empty());

  // The proxied peer goes: a's next LSA withdraws the link, and every node
  // drops its back link from p's proxy LSA, which stays.
  bus.NeighbourDown(kA, kP);
  ASSERT_TRUE(bus.RunUntil([&] { return bus.Converged({kA, kC}, &why); }, 300)) << why;
  for (const char* n : {kA, kC}) {
    Topo t = bus.TopoOf(n);
    ASSERT_EQ(t.count(kP), 1u) << n;
    EXPECT_EQ(t[kP].parents, "") << n;
    EXPECT_EQ(t[kA].subars.find("p#1,"), std::string::npos) << n;
  }
  EXPECT_TRUE(bus.Route(kC, kP).empty());
  EXPECT_FALSE(bus.Route(kC, kB).empty());
}

}  // namespace
}  // namespace prototest
