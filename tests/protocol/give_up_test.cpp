// A peer that never answers, played by hand: what a node sends it and when
// it gives up. Timings follow the work loop: DealDDP every 1.6 s, the
// request and update sends every 0.6 s.
#include <gtest/gtest.h>

#include <algorithm>

#include "tests/protocol/bus_fixture.h"

namespace prototest {
namespace {

constexpr const char* kNode = "n0#1";
constexpr const char* kGhost = "ghost#1";

size_t CountContaining(const std::vector<Parsed>& packets, const std::string& name, bool lsu) {
  size_t n = 0;
  for (const auto& p : packets) {
    bool has = false;
    if (lsu) {
      for (const auto& s : V2Summaries(p)) has = has || s.name == name;
    } else {
      for (const auto& s : V2NameList(p)) has = has || s == name;
    }
    if (has) ++n;
  }
  return n;
}

TEST(GiveUp, ClientThatNeverAnswersGets19DdpsThenLog4007) {
  Bus bus;
  bus.AddNode("n0");
  bus.NeighbourUp(kNode, kGhost, 1);  // a client: we owe it the first DDP
  bus.Run(600);                       // a minute: well past 20 runs of DealDDP

  EXPECT_EQ(PacketsOf(bus.Unrouted(), kNode, kGhost, 1).size(), 19u);
  auto gaveUp = bus.Node(kNode).Log().WithCode(4007, "OSPF::DealDDP");
  ASSERT_EQ(gaveUp.size(), 1u);
  EXPECT_EQ(gaveUp[0].text1.value_or(""), kGhost);
  EXPECT_EQ(bus.Counter(kNode, 10, "send_ddp_packets"), 19);
}

TEST(GiveUp, UnansweredRequestAndRetransmissionAreCollected) {
  Bus bus;
  bus.AddNode("n0");
  bus.NeighbourUp(kNode, kGhost, 0);  // a server: it speaks first
  bus.Pass();
  // Its DDP shows an LSA we lack; its LSR asks for our own LSA.
  bus.Inject(kGhost, kNode, V2Ddp(kGhost, 0, {Lsa("x#1", 4)}));
  bus.Inject(kGhost, kNode, V2Names(3, kGhost, {kNode}));
  bus.Run(200);  // 20 s: more than ten short-period runs

  auto lsrs = PacketsOf(bus.Unrouted(), kNode, kGhost, 3);
  EXPECT_EQ(CountContaining(lsrs, "x#1", false), 10u);
  auto lsus = PacketsOf(bus.Unrouted(), kNode, kGhost, 4);
  EXPECT_EQ(CountContaining(lsus, kNode, true), 10u);
  // Once every entry is exhausted, one empty packet of each goes out before
  // garbage collection takes them off.
  EXPECT_EQ(std::count_if(lsrs.begin(), lsrs.end(), [](const Parsed& p) { return p.count == 0; }), 1);
  EXPECT_EQ(std::count_if(lsus.begin(), lsus.end(), [](const Parsed& p) { return p.count == 0; }), 1);

  const auto& log = bus.Node(kNode).Log();
  auto request = log.WithCode(4009, "OSPF::GatherGarbage");
  ASSERT_EQ(request.size(), 1u);
  EXPECT_EQ(request[0].text1.value_or(""), kGhost);
  EXPECT_EQ(request[0].text2.value_or(""), "x#1");
  auto retrans = log.WithCode(4010, "OSPF::GatherGarbage");
  ASSERT_EQ(retrans.size(), 1u);
  EXPECT_EQ(retrans[0].text1.value_or(""), kGhost);
  EXPECT_EQ(retrans[0].text2.value_or(""), kNode);
  EXPECT_EQ(bus.Backlog(kNode), std::make_pair(0, 0));
}

}  // namespace
}  // namespace prototest
