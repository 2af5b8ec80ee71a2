// A peer that never answers, played by hand: what a node sends it, when it
// gives up and how often it starts again. Timings follow the work loop: DealDDP every 1.6 s, the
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

// A given-up DDP is owed again after a pause, three times per exchange; then
// the exchange is left until the next neighbour-up.
TEST(GiveUp, ClientThatNeverAnswersGetsFourRoundsOf19Ddps) {
  Bus bus;
  bus.AddNode("n0");
  bus.NeighbourUp(kNode, kGhost, 1);  // a client: we owe it the first DDP
  bus.Run(400);                       // 40 s: one round of 20 runs of DealDDP
  EXPECT_EQ(PacketsOf(bus.Unrouted(), kNode, kGhost, 1).size(), 19u);
  EXPECT_EQ(bus.Node(kNode).Log().WithCode(4007, "OSPF::DealDDP").size(), 1u);

  bus.Run(2600);  // 5 minutes in all
  EXPECT_EQ(PacketsOf(bus.Unrouted(), kNode, kGhost, 1).size(), 4 * 19u);
  auto gaveUp = bus.Node(kNode).Log().WithCode(4007, "OSPF::DealDDP");
  ASSERT_EQ(gaveUp.size(), 4u);
  EXPECT_EQ(gaveUp[3].text1.value_or(""), kGhost);
  EXPECT_EQ(bus.Counter(kNode, 10, "send_ddp_packets"), 4 * 19);

  // A new neighbour-up starts a new exchange with rounds of its own.
  bus.NeighbourUp(kNode, kGhost, 1);
  bus.Run(400);
  EXPECT_EQ(PacketsOf(bus.Unrouted(), kNode, kGhost, 1).size(), 5 * 19u);
}

// A request read from a DDP is asked in four rounds of ten LSRs; a
// retransmission is given up after ten LSUs.
TEST(GiveUp, UnansweredRequestAndRetransmissionAreCollected) {
  Bus bus;
  bus.AddNode("n0");
  bus.NeighbourUp(kNode, kGhost, 0);  // a server: it speaks first
  bus.Pass();
  // Its DDP shows an LSA we lack; its LSR asks for our own LSA.
  bus.Inject(kGhost, kNode, V2Ddp(kGhost, 0, {Lsa("x#1", 4)}));
  bus.Inject(kGhost, kNode, V2Names(3, kGhost, {kNode}));
  bus.Run(150);  // 15 s: more than ten short-period runs, not yet asked again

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

  bus.Run(1000);
  lsrs = PacketsOf(bus.Unrouted(), kNode, kGhost, 3);
  EXPECT_EQ(CountContaining(lsrs, "x#1", false), 40u);
  EXPECT_EQ(log.WithCode(4009, "OSPF::GatherGarbage").size(), 4u);
  EXPECT_EQ(CountContaining(PacketsOf(bus.Unrouted(), kNode, kGhost, 4), kNode, true), 10u)
      << "retransmissions are not retried";
  EXPECT_EQ(bus.Backlog(kNode), std::make_pair(0, 0));
}

// A set-aside request that the database has meanwhile learnt, from another
// neighbour, is not asked again.
TEST(GiveUp, RequestLearntMeanwhileIsNotAskedAgain) {
  Bus bus;
  bus.AddNode("n0");
  bus.NeighbourUp(kNode, kGhost, 0);
  bus.NeighbourUp(kNode, "other#1", 0);
  bus.Pass();
  bus.Inject(kGhost, kNode, V2Ddp(kGhost, 0, {Lsa("x#1", 4), Lsa("y#1", 4)}));
  bus.Run(100);  // both requests given up
  ASSERT_EQ(bus.Node(kNode).Log().WithCode(4009, "OSPF::GatherGarbage").size(), 2u);
  bus.Inject("other#1", kNode, V2Lsu("other#1", {Lsa("x#1", 4), Lsa("y#1", 3)}));
  bus.ClearUnrouted();
  bus.Run(200);

  auto lsrs = PacketsOf(bus.Unrouted(), kNode, kGhost, 3);
  EXPECT_EQ(CountContaining(lsrs, "x#1", false), 0u) << "held in the instance described";
  EXPECT_EQ(CountContaining(lsrs, "y#1", false), 10u) << "held in an older instance";
}

}  // namespace
}  // namespace prototest
