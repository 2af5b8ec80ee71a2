// Flushes: a received LSA at MaxAge that replaces a copy is held as a
// marker until every list has dropped it (or its hold time passed), older
// copies meet it as older, shortest paths pass it by; at a sequence wrap
// the fresh start waits for the flush, at the originator and on the way.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "lsdb/age_wheel.h"
#include "tests/protocol/lsu_fixture.h"

namespace prototest {
namespace {

using ::testing::ElementsAre;

class Flush : public Lsu {
 protected:
  // The names of the LSAcks sent since the last call.
  std::vector<std::string> Acked() {
    std::vector<std::string> out;
    for (const auto& o : OfType(Sent(), PKT_LSACK)) {
      for (const auto& n : V2NameList(o.packet)) out.push_back(n);
    }
    return out;
  }
  // Sends every list once and has each neighbour acknowledge all it got.
  void SendAndAcknowledge() {
    ospf->SendPending();
    for (const auto& o : OfType(Sent(), PKT_LSU)) {
      std::vector<std::string> names;
      for (const auto& s : V2Summaries(o.packet)) names.push_back(s.name);
      Receive(Nbr(o.to.c_str()), V2Names(PKT_LSACK, o.to, names));
    }
  }
  void Ticks(int n) {
    for (int i = 0; i < n; ++i) ospf->AgingTick();
  }
};

TEST_F(Flush, MaxAgeReplacingACopyIsHeldUntilEveryListDropsIt) {
  Receive(a, V2Lsu("a#1", {prototest::Lsa("x#1", 3)}));
  Clear();
  ASSERT_EQ(Receive(a, V2Lsu("a#1", {prototest::Lsa("x#1", 4, {}, 3600),
                                     prototest::Lsa("gone#1", 1, {}, 3600)})),
            0);
  EXPECT_THAT(Acked(), ElementsAre("x#1", "gone#1"));
  EXPECT_EQ(Db("gone#1"), nullptr);  // nothing to flush: ignored
  ASSERT_NE(Db("x#1"), nullptr);
  EXPECT_TRUE(IsFlushMarker(Db("x#1")));
  EXPECT_EQ(Db("x#1")->m_dwSeq, 4u);
  EXPECT_THAT(Pending(b), ElementsAre("x#1"));
  EXPECT_TRUE(Pending(a).empty());

  ospf->ReleaseFlushed();
  ASSERT_NE(Db("x#1"), nullptr) << "b has not acknowledged it";
  SendAndAcknowledge();
  EXPECT_TRUE(Pending(b).empty());
  ospf->ReleaseFlushed();
  EXPECT_EQ(Db("x#1"), nullptr);
}

TEST_F(Flush, MarkerGoesAfterItsHoldTimeWhileAListStillHoldsIt) {
  Receive(a, V2Lsu("a#1", {prototest::Lsa("x#1", 3)}));
  Receive(a, V2Lsu("a#1", {prototest::Lsa("x#1", 4, {}, 3600)}));
  ASSERT_THAT(Pending(b), ElementsAre("x#1"));
  int ticks = 0;
  for (; ticks < 100 && Db("x#1") != nullptr; ++ticks) {
    Ticks(1);
    ospf->ReleaseFlushed();
  }
  EXPECT_GE(ticks, 3);
  EXPECT_LE(ticks, 10);
  EXPECT_THAT(Pending(b), ElementsAre("x#1"));  // the list still owes it
}

// The storm: an older copy still in flight arrives after the flush.
TEST_F(Flush, OlderCopyMeetsTheMarkerAndGetsTheFlushBack) {
  Receive(a, V2Lsu("a#1", {prototest::Lsa("x#1", 3)}));
  Receive(a, V2Lsu("a#1", {prototest::Lsa("x#1", 4, {}, 3600)}));
  Clear();
  ASSERT_EQ(Receive(b, V2Lsu("b#1", {prototest::Lsa("x#1", 3)})), 0);
  EXPECT_THAT(Acked(), ElementsAre("x#1"));
  ASSERT_NE(Db("x#1"), nullptr);
  EXPECT_TRUE(IsFlushMarker(Db("x#1")));
  EXPECT_EQ(Db("x#1")->m_dwSeq, 4u);
  // The flush goes out again, to the sender of the old copy too.
  ASSERT_THAT(Pending(b), ElementsAre("x#1"));
  EXPECT_EQ(b->m_lstRetrans.First()->m_pLsa->CurrentAge(), kMaxAge);
  EXPECT_THAT(Pending(a), ElementsAre("x#1"));

  // A newer instance ends the marker: installed and flooded as usual.
  ASSERT_EQ(Receive(a, V2Lsu("a#1", {prototest::Lsa("x#1", 5)})), 0);
  EXPECT_FALSE(IsFlushMarker(Db("x#1")));
  EXPECT_EQ(Db("x#1")->m_dwSeq, 5u);
  SendAndAcknowledge();
  ospf->ReleaseFlushed();
  EXPECT_NE(Db("x#1"), nullptr);
}

// me -- a -- x -- y: flushing x leaves no path to x, nor through it.
TEST_F(Flush, ShortestPathsPassAMarkerBy) {
  Receive(a, V2Lsu("a#1", {prototest::Lsa("a#1", 1, {Link("me#1"), Link("x#1")}),
                           prototest::Lsa("x#1", 1, {Link("a#1"), Link("y#1")}),
                           prototest::Lsa("y#1", 1, {Link("x#1")})}));
  ASSERT_EQ(Via("x#1"), "a#1");
  ASSERT_EQ(Via("y#1"), "a#1");
  // The withdrawal carries the links as they were.
  Receive(a, V2Lsu("a#1", {prototest::Lsa("x#1", 2, {Link("a#1"), Link("y#1")}, 3600)}));
  ASSERT_NE(Db("x#1"), nullptr);
  EXPECT_EQ(Via("x#1"), "");
  EXPECT_EQ(Via("y#1"), "");
  // Back again: the paths return.
  Receive(a, V2Lsu("a#1", {prototest::Lsa("x#1", 3, {Link("a#1"), Link("y#1")})}));
  EXPECT_EQ(Via("y#1"), "a#1");
}

// On the way: a fresh start (sequence 0) reaching a node that still passes
// on the flush of 0xFFFFFFFF is neither taken nor acknowledged, so that the
// sender repeats it; once the marker has gone it is taken.
TEST_F(Flush, FreshStartWaitsForTheFlushOfAWrap) {
  Receive(a, V2Lsu("a#1", {prototest::Lsa("x#1", 0xFFFFFFFFu, {}, 0, 9)}));
  Receive(a, V2Lsu("a#1", {prototest::Lsa("x#1", 0xFFFFFFFFu, {}, 3600, 9)}));
  Clear();
  ASSERT_EQ(Receive(a, V2Lsu("a#1", {prototest::Lsa("x#1", 0, {}, 0, 9),
                                     prototest::Lsa("z#1", 1)})),
            0);
  EXPECT_THAT(Acked(), ElementsAre("z#1"));
  EXPECT_TRUE(IsFlushMarker(Db("x#1")));
  EXPECT_THAT(Pending(b), ElementsAre("z#1"));  // the flush was sent already

  SendAndAcknowledge();
  ospf->ReleaseFlushed();
  ASSERT_EQ(Db("x#1"), nullptr);
  ASSERT_EQ(Receive(a, V2Lsu("a#1", {prototest::Lsa("x#1", 0, {}, 0, 9)})), 0);
  EXPECT_THAT(Acked(), ElementsAre("x#1"));
  ASSERT_NE(Db("x#1"), nullptr);
  EXPECT_EQ(Db("x#1")->m_dwSeq, 0u);
}

// At the originator: its own LSA heard at 0xFFFFFFFF is flushed through the
// lists, with the higher checksum, and starts again at 0 with its own
// checksum once every neighbour has acknowledged the flush. A version-1
// peer gets only the fresh start.
TEST_F(Flush, OwnLsaStartsAgainOnlyAfterItsFlushIsAcknowledged) {
  ospf->CreateNbr("v#1", 1, true, true);  // a first-generation old AR
  CNbr* v = Nbr("v#1");
  Clear();
  TNode* own = Db("me#1");
  ASSERT_NE(own, nullptr);
  const uint16_t checksum = own->m_wChecksum;
  const uint16_t higher = static_cast<uint16_t>(checksum == 0xFFFF ? 0xFFFF : checksum + 1);
  ASSERT_EQ(Receive(a, V2Lsu("a#1", {prototest::Lsa("me#1", 0xFFFFFFFFu, {}, 0, higher)})), 0);
  EXPECT_EQ(own->m_dwSeq, 0xFFFFFFFFu);
  EXPECT_EQ(own->CurrentAge(), kMaxAge);
  EXPECT_EQ(own->m_wChecksum, higher);
  EXPECT_THAT(Pending(a), ElementsAre("me#1"));
  EXPECT_THAT(Pending(b), ElementsAre("me#1"));
  EXPECT_TRUE(Pending(v).empty());

  // A neighbour event meanwhile changes the links, not the flush.
  ospf->CreateNbr("c#1", 1, false, false);
  EXPECT_EQ(own->m_dwSeq, 0xFFFFFFFFu);
  EXPECT_EQ(own->CurrentAge(), kMaxAge);
  EXPECT_THAT(Links(own), ElementsAre("a#1:1:0", "b#1:1:0", "v#1:1:0", "c#1:1:0"));
  v->m_lstRetrans.Clear();  // the event's flood, not the flush's

  ospf->FinishOwnFlush();
  EXPECT_EQ(own->m_dwSeq, 0xFFFFFFFFu) << "the lists still hold the flush";
  SendAndAcknowledge();
  ospf->FinishOwnFlush();
  EXPECT_EQ(own->m_dwSeq, 0u);
  EXPECT_EQ(own->CurrentAge(), 0);
  EXPECT_EQ(own->m_wChecksum, checksum);
  EXPECT_THAT(Pending(a), ElementsAre("me#1"));
  EXPECT_THAT(Pending(Nbr("c#1")), ElementsAre("me#1"));
  EXPECT_THAT(Pending(v), ElementsAre("me#1"));
}

// The wrap of the own count itself: a rebuild at 0xFFFFFFFF flushes; a
// stop during the flush keeps the LSA withdrawn.
TEST_F(Flush, RebuildAtTheLastNumberFlushesAndAStopEndsTheWrap) {
  TNode* own = Db("me#1");
  own->m_dwSeq = 0xFFFFFFFFu;
  ospf->CreateNbr("c#1", 1, false, false);
  EXPECT_EQ(own->m_dwSeq, 0xFFFFFFFFu);
  EXPECT_EQ(own->CurrentAge(), kMaxAge);
  EXPECT_THAT(Pending(a), ElementsAre("me#1"));

  ospf->m_bStopping = 1;
  ospf->WithdrawOwnLsa();
  SendAndAcknowledge();
  ospf->FinishOwnFlush();
  EXPECT_EQ(own->m_dwSeq, 0xFFFFFFFFu);
  EXPECT_EQ(own->CurrentAge(), kMaxAge);
}

}  // namespace
}  // namespace prototest
