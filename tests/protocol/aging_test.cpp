// The aging tick and garbage collection.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "lsdb/age_wheel.h"
#include "tests/protocol/unit_fixture.h"

namespace prototest {
namespace {

// Drives one node's aging and clean-up by hand through direct calls. Ticks() moves the shared
// clock g_wAgeClock and expires LSAs, while PacketLSR and PacketLSU use up the sends of entries
// queued for neighbour a, until GatherGarbage deals with the exhausted ones. Expiry happens inside
// the tick itself, but a used-up entry waits for the separate GatherGarbage call.
class Aging : public UnitFixture {
 protected:
  void SetUp() override {
    UnitFixture::SetUp();
    ospf->m_nRefreshInterval = 0xFFFF;  // the own LSA sits still in its bin
    ospf->CreateNbr("a#1", 1, false, false);
    a = Nbr("a#1");
  }
  void Ticks(int n) {
    for (int i = 0; i < n; ++i) ospf->AgingTick();
  }
  CNbr* a = nullptr;
};

// The clock takes the values 0 to 3600, both included, so a full turn is 3601 ticks.
TEST_F(Aging, ClockRunsTo3600ThenWraps) {
  g_wAgeClock = 3599;
  Ticks(1);
  EXPECT_EQ(g_wAgeClock, 3600);
  Ticks(1);
  EXPECT_EQ(g_wAgeClock, 0);
}

TEST_F(Aging, LsaLeavesWhenItHasLived3601TicksSinceAge0) {
  for (uint16_t age : {uint16_t{0}, uint16_t{100}}) {
    SetUp();
    g_wAgeClock = 50;
    ASSERT_EQ(Receive(a, V2Lsu("a#1", {prototest::Lsa("x#1", 1, {}, age)})), 0);
    // An LSA that arrives at age 100 reaches 3600 after 3500 ticks and is still held; tick 3501
    // removes it.
    Ticks(3600 - age);
    ASSERT_NE(Db("x#1"), nullptr) << age;
    EXPECT_EQ(Db("x#1")->CurrentAge(), 3600);
    Ticks(1);
    EXPECT_EQ(Db("x#1"), nullptr) << age;
    EXPECT_EQ(ospf->m_nAgedOut.load(), 1u);
    EXPECT_TRUE(OfType(Sent(), PKT_LSU).empty()) << "expiry floods nothing";
    TearDown();
  }
}

// The database counts the runs made in full: whether one ran shows there.
TEST_F(Aging, SameTickExpiriesAreRemovedTogetherAndTheOwnLsaStays) {
  ASSERT_EQ(Receive(a, V2Lsu("a#1", {prototest::Lsa("x#1", 1), prototest::Lsa("y#1", 1)})), 0);
  TNode* own = Db("me#1");
  ASSERT_EQ(own->m_wBin, Db("x#1")->m_wBin);
  // Read after the LSAs are installed, so that only runs caused by expiry count.
  const uint32_t runs = ospf->m_Lsdb.m_dwSpfRuns;
  Ticks(3600);
  EXPECT_EQ(ospf->m_Lsdb.m_dwSpfRuns, runs) << "no removal, no run";
  Ticks(1);
  EXPECT_EQ(Db("x#1"), nullptr);
  EXPECT_EQ(Db("y#1"), nullptr);
  EXPECT_EQ(Db("me#1"), own);
  // The expiring tick reaches the bin all three LSAs share, and the own LSA must still be filed in
  // a bin afterwards.
  EXPECT_EQ(own->m_wFlags & kLsaInBin, kLsaInBin);
  EXPECT_EQ(ospf->m_nAgedOut.load(), 2u);
  EXPECT_EQ(ospf->m_Lsdb.m_dwSpfRuns, runs + 1);
}

TEST_F(Aging, RequestRidesInTenLsrsThenIsCollected) {
  a->AddRequest("x#1", ospf->m_pNameFree);
  for (int i = 0; i < 10; ++i) {
    const uint32_t len = ospf->PacketLSR(a, false);
    Parsed p = ParsePacket(Bytes(ospf->m_pWorkBuf, ospf->m_pWorkBuf + len));
    EXPECT_THAT(V2NameList(p), ::testing::ElementsAre("x#1")) << i;
  }
  EXPECT_EQ(ospf->m_bGarbage, 0);
  // The eleventh call carries no name and only raises m_bGarbage.
  const uint32_t len = ospf->PacketLSR(a, false);
  EXPECT_EQ(ParsePacket(Bytes(ospf->m_pWorkBuf, ospf->m_pWorkBuf + len)).count, 0u);
  EXPECT_EQ(ospf->m_bGarbage, 1);
  ospf->GatherGarbage();
  EXPECT_EQ(a->m_lstRequest.Count(), 0u);
  auto logged = log.WithCode(4009, "OSPF::GatherGarbage");
  ASSERT_EQ(logged.size(), 1u);
  EXPECT_EQ(logged[0].text1.value_or(""), "a#1");
  EXPECT_EQ(logged[0].text2.value_or(""), "x#1");
  EXPECT_EQ(ospf->PacketLSR(a, false), 0u) << "nothing left to ask for";
}

TEST_F(Aging, RetransmissionRequeuedAfterItsTenthSendStays) {
  Queue(a, Db("me#1"));
  for (int i = 0; i < 10; ++i) ospf->PacketLSU(a, false);
  // Queued again while its used-up entry is still listed: there is still one entry, and collection
  // sets its send count back to 0 instead of dropping it.
  Queue(a, Db("me#1"));
  ospf->PacketLSU(a, false);  // exhausted: not sent, asks for collection
  ospf->GatherGarbage();
  ASSERT_EQ(a->m_lstRetrans.Count(), 1);
  EXPECT_EQ(a->m_lstRetrans.First()->m_bySends, 0);
  EXPECT_EQ(log.WithCode(4010, "OSPF::GatherGarbage").size(), 1u);
  const uint32_t len = ospf->PacketLSU(a, false);
  EXPECT_EQ(ParsePacket(Bytes(ospf->m_pWorkBuf, ospf->m_pWorkBuf + len)).count, 1u);
}

}  // namespace
}  // namespace prototest
