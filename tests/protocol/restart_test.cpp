// A node that stops and comes back at once. Its stop flushed its LSA, and
// the neighbour holds that flush as a marker for a few seconds, higher than
// anything the fresh copy starts with; once the marker has gone, nothing
// but the exchange of the two can bring them level again.
//
//   c#1 -- a#1 -- b#1       b stops, restarts, and its link comes up again
#include <gtest/gtest.h>

#include <string>

#include "ospf/packet_read.h"
#include "tests/protocol/bus_fixture.h"

namespace prototest {
namespace {

constexpr const char* kA = "a#1";
constexpr const char* kB = "b#1";
constexpr const char* kC = "c#1";

// Whether an LSR asks for `name`, or a DDP lists it.
bool Mentions(const Parsed& p, const std::string& name) {
  for (const auto& s : p.type == PKT_LSR ? V2NameList(p) : std::vector<std::string>{})
    if (s == name) return true;
  for (const auto& s : p.type == PKT_DDP ? V2Summaries(p) : std::vector<SeenLsa>{})
    if (s.name == name) return true;
  return false;
}

class Restart : public ::testing::Test {
 protected:
  // a, b and c converged, then b stopped: a holds b's flush, a marker one
  // above the instance b had, until c's acknowledgement of it (lost for a
  // while) or its hold time ends it. b restarted, not yet connected.
  void SetUp() override {
    for (const char* n : {"a", "b", "c"}) bus.AddNode(n);
    bus.Connect(kA, kB);
    bus.Connect(kA, kC);
    std::string why;
    ASSERT_TRUE(bus.RunUntil([&] { return bus.Converged(bus.Names(), &why); }, 600)) << why;
    const uint32_t before = bus.TopoOf(kB)[kB].seq;
    bus.LoseIf([this](const Sent& s) {
      return (s.from == kC && ParsePacket(s.bytes).type == PKT_LSACK) || (lose && lose(s));
    });
    bus.Node(kB).Stop();
    ASSERT_TRUE(bus.RunUntil([&] { return bus.TopoOf(kA)[kB].seq == before + 1; }, 20, 100, 1));
    marker = before + 1;
    bus.NeighbourDown(kA, kB);
    bus.Restart(kB);
    ASSERT_LT(bus.TopoOf(kB)[kB].seq, marker);
    bus.Record(true);
  }

  // Runs until the marker has surely gone, then without losses until settled.
  bool Settle() {
    bus.Run(80);
    EXPECT_GT(bus.Dropped(), 0);
    bus.LoseIf({});
    std::string why;
    const bool ok = bus.RunUntil([&] { return bus.Converged(bus.Names(), &why); }, 300);
    EXPECT_TRUE(ok) << why;
    return ok;
  }

  Bus bus;
  Bus::LossRule lose;  // what else is lost meanwhile
  uint32_t marker = 0;
};

// a speaks first and its DDP shows the marker; b's requests are lost until
// the marker has gone. Asked for, b's own LSA above the marker would be
// gone from a before a read the request, and a, shown b's low instance,
// would never ask for it.
TEST_F(Restart, DdpShowingAHigherOwnInstanceIsAnsweredWithOneHigher) {
  lose = [](const Sent& s) { return s.from == kB && ParsePacket(s.bytes).type == PKT_LSR; };
  bus.Connect(kA, kB);
  ASSERT_TRUE(Settle());
  EXPECT_GT(bus.TopoOf(kB)[kB].seq, marker);
  for (const auto& lsr : PacketsOf(bus.Traffic(), kB, kA, PKT_LSR))
    EXPECT_FALSE(Mentions(lsr, kB)) << "b asked for its own LSA";
  EXPECT_FALSE(bus.Route(kC, kB).empty());
}

// b speaks first, while a still holds the marker; a's answers that show it
// are lost, so b never learns of it, and a's DDP once the marker has gone
// no longer names b's LSA.
TEST_F(Restart, LowerInstanceShownWhileAMarkerIsHeldIsAskedFor) {
  lose = [](const Sent& s) {
    const Parsed p = ParsePacket(s.bytes);
    return s.from == kA && p.type == PKT_DDP && Mentions(p, kB);
  };
  bus.Connect(kB, kA);
  ASSERT_TRUE(Settle());
  EXPECT_FALSE(bus.Route(kC, kB).empty());
}

}  // namespace
}  // namespace prototest
