// The own LSA and the proxy LSAs as neighbours come and go, and the
// shortest-path run that proxy maintenance asks for.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "lsdb/age_wheel.h"
#include "ospf/protocol_util.h"
#include "tests/protocol/unit_fixture.h"

namespace prototest {
namespace {

using ::testing::ElementsAre;
using OwnLsa = UnitFixture;

TEST_F(OwnLsa, ProxiedNeighbourGetsProxyLsaAndWithdrawnLinkWhenItGoes) {
  OSPF::ParseNameList("n2#1", &ospf->m_ProxyNames);
  ospf->CreateNbr("n1#1", 0, false, false);
  ospf->CreateNbr("n2#1", 1, false, true);  // an "o1" peer on the proxy list
  ospf->CreateNbr("n3#1", 1, false, false);

  TNode* own = Db("me#1");
  ASSERT_NE(own, nullptr);
  EXPECT_THAT(Links(own), ElementsAre("n1#1:0:0", "n2#1:1:1", "n3#1:1:0"));
  EXPECT_EQ(own->m_dwSeq, 2u);  // created with the first neighbour, rebuilt twice
  EXPECT_EQ(own->WireLength(), own->m_wLength);
  TNode* proxy = Db("n2#1");
  ASSERT_NE(proxy, nullptr);
  EXPECT_EQ(proxy->m_byProxy, 1);
  EXPECT_EQ(proxy->m_wAge, kMaxAge);
  EXPECT_EQ(proxy->m_wFlags & (kLsaSelfOrig | kLsaInBin), kLsaSelfOrig);
  EXPECT_THAT(Links(proxy), ElementsAre("me#1:0:0"));

  ospf->DeleteNbr("n2#1");
  EXPECT_THAT(Links(own), ElementsAre("n1#1:0:0", "n3#1:1:0", "n2#1:2:255"));
  EXPECT_EQ(Db("n2#1"), proxy);  // proxy LSAs stay
  EXPECT_TRUE(Links(proxy).empty());
  EXPECT_EQ(proxy->WireLength(), proxy->m_wLength);

  ospf->DeleteNbr("n1#1");
  ospf->DeleteNbr("n3#1");
  EXPECT_TRUE(Links(own).empty());
  EXPECT_EQ(own->m_wLength, own->HeadLen());
  EXPECT_EQ(ospf->m_nDeleteNbrTimes.load(), 3u);
  EXPECT_EQ(log.WithCode(4001, "OSPF::DeleteNbr").size(), 3u);
}

// OwnLsa answers from what it found last until the database's LSAs or the
// own name change: a removed own LSA is never answered again, a new one is.
TEST_F(OwnLsa, FoundAgainWhenTheDatabaseOrTheOwnNameChanges) {
  ORVEK2::CAutoMutex lock(ospf->m_Lsdb.Lock());
  EXPECT_EQ(ospf->OwnLsa(), nullptr);
  TNode* first = NewOwnLsa(*ospf);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(ospf->OwnLsa(), first);
  EXPECT_EQ(ospf->OwnLsa(), first);

  AgeBinUnlink(first);
  ospf->m_Lsdb.Remove(first);  // freed: only the version says so
  EXPECT_EQ(ospf->OwnLsa(), nullptr);
  TNode* second = NewOwnLsa(*ospf);
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(ospf->OwnLsa(), second);

  CopyName(ospf->m_szOwnName, "other#1");
  EXPECT_EQ(ospf->OwnLsa(), nullptr);
  CopyName(ospf->m_szOwnName, "me#1");
  EXPECT_EQ(ospf->OwnLsa(), second);
}

struct OwedCase {
  uint8_t role;
  bool fromO1;
  bool oldAR;
  uint8_t flag;
};

TEST_F(OwnLsa, CreateNbrOwesDdpToClientsThatSpeakOurVersions) {
  const OwedCase cases[] = {
      {1, false, false, DD_OWE_DDP},
      {1, true, false, DD_OWE_NOTHING},  // an "o1" peer that is no old AR
      {1, true, true, DD_OWE_DDP},
      {0, false, false, DD_OWE_NOTHING},  // a server speaks first
  };
  int i = 0;
  for (const auto& c : cases) {
    const std::string name = "p" + std::to_string(i++) + "#1";
    ospf->CreateNbr(name.c_str(), c.role, c.oldAR, c.fromO1);
    CNbr* n = Nbr(name.c_str());
    ASSERT_NE(n, nullptr);
    EXPECT_EQ(n->m_byDDFlag, c.flag) << name;
    EXPECT_EQ(n->m_byDDState, DD_UP) << name;
    EXPECT_EQ(n->m_byFloodType, 0) << name;
  }
  EXPECT_EQ(ospf->m_nCreateNbrTimes.load(), 4u);
  EXPECT_EQ(log.WithCode(4000, "OSPF::CreateNbr").size(), 4u);
}

TEST_F(OwnLsa, SecondNeighbourUpRestartsExchangeButKeepsRecord) {
  ospf->CreateNbr("a#1", 1, false, false);
  CNbr* a = Nbr("a#1");
  a->m_byDDState = DD_LOADING;
  a->m_byDDFlag = DD_OWE_DDPACK;
  a->m_byDDRetry = 7;
  ospf->CreateNbr("a#1", 0, false, false);
  EXPECT_EQ(ospf->m_pNbrs->Count(), 1);
  EXPECT_EQ(Nbr("a#1"), a);
  EXPECT_EQ(a->m_byFlag, 1);  // the stored role stays
  EXPECT_EQ(a->m_byDDState, DD_UP);
  EXPECT_EQ(a->m_byDDFlag, DD_OWE_NOTHING);  // this call's role: a server
  EXPECT_EQ(a->m_byDDRetry, 0);

  ospf->DeleteNbr("a#1");
  ospf->CreateNbr("b#1", 1, false, false);
  EXPECT_EQ(Nbr("b#1"), a);  // the freed record is reused, fresh
  EXPECT_EQ(a->m_lstRetrans.Count(), 0);
}

TEST_F(OwnLsa, NewOwnLsaIsQueuedToTheOthersUnlessFloodTypeIs3) {
  for (uint8_t floodType : {0, 3}) {
    SetUp();
    ospf->m_nFloodType = floodType;
    ospf->CreateNbr("a#1", 1, false, false);
    const uint32_t floods = ospf->m_nFloodTimes.load();
    ospf->CreateNbr("b#1", 1, false, false);
    EXPECT_EQ(Links(Db("me#1")).size(), 2u);
    EXPECT_EQ(Nbr("a#1")->m_lstRetrans.Count(), floodType == 3 ? 0 : 1) << int(floodType);
    EXPECT_EQ(Nbr("b#1")->m_lstRetrans.Count(), 0);  // the new neighbour learns by exchange
    EXPECT_EQ(ospf->m_nFloodTimes.load(), floods + (floodType == 3 ? 0 : 1));
    TearDown();
  }
}

TEST_F(OwnLsa, RefreshAtTheFirstTickItsAgeReachesTheInterval) {
  ospf->m_nRefreshInterval = 5;
  ospf->CreateNbr("a#1", 1, false, false);
  TNode* own = Db("me#1");
  const uint32_t seq = own->m_dwSeq;
  for (int tick = 1; tick <= 5; ++tick) ospf->AgingTick();  // ages 0..4 before each tick
  EXPECT_EQ(own->m_dwSeq, seq);
  ospf->AgingTick();  // age 5 before this tick
  EXPECT_EQ(own->m_dwSeq, seq + 1);
  EXPECT_EQ(own->CurrentAge(), 1);
  EXPECT_EQ(Nbr("a#1")->m_lstRetrans.Count(), 1);

  ospf->m_bStopping = 1;
  ospf->WithdrawOwnLsa();
  EXPECT_EQ(own->m_wAge, kMaxAge);
  EXPECT_EQ(own->m_dwSeq, seq + 2);
  for (int tick = 0; tick < 20; ++tick) ospf->AgingTick();
  EXPECT_EQ(own->m_dwSeq, seq + 2);  // never refreshed again
  EXPECT_EQ(own->CurrentAge(), kMaxAge);
}

// Proxy maintenance inside an operation only notes that paths must be
// recomputed: the run comes once, when the outermost batch closes.
// The database counts the runs made in full: whether one ran shows there.
TEST_F(OwnLsa, ProxyMaintenanceDefersTheShortestPathRun) {
  ospf->CreateNbr("a#1", 1, false, false);
  TNode* own = Db("me#1");
  OSPF::ParseNameList("p#1", &ospf->m_ProxyNames);
  ospf->CreateNbr("p#1", 1, false, true);
  ASSERT_NE(Db("p#1"), nullptr);
  ospf->DeleteNbr("p#1");

  uint32_t runs = 0;
  {
    ORVEK2::CAutoMutex lock(ospf->m_Lsdb.Lock());
    CSpfBatch outer(*ospf);
    runs = ospf->m_Lsdb.m_dwSpfRuns;
    ospf->CreateNbr("p#1", 1, false, true);  // re-adds the back link: a run is due
    ospf->CreateNbr("q#1", 1, false, false);
    EXPECT_EQ(ospf->m_Lsdb.m_dwSpfRuns, runs) << "ran inside the operation";
    EXPECT_EQ(ospf->m_bSpfDue, 1);
  }
  EXPECT_EQ(ospf->m_Lsdb.m_dwSpfRuns, runs + 1);
  EXPECT_EQ(ospf->m_bSpfDue, 0);
  EXPECT_EQ(ospf->m_nSpfBatch, 0);
  EXPECT_THAT(Links(Db("p#1")), ElementsAre("me#1:0:0"));

  // Outside any operation it runs at once.
  runs = ospf->m_Lsdb.m_dwSpfRuns;
  ospf->MaintainProxyLink(own, 2);  // q#1: state 0, nothing to do
  EXPECT_EQ(ospf->m_Lsdb.m_dwSpfRuns, runs);
  ospf->DeleteNbr("a#1");  // ends with its one run
  EXPECT_EQ(ospf->m_Lsdb.m_dwSpfRuns, runs + 1);
}

// The two ends of a link learn of it separately. When b#1's end is first,
// b#1's new LSA, listing us, reaches us around the network before our own
// neighbour-up; its arrival ran the paths while our LSA did not list b#1
// yet, and no LSA changes after ours: the neighbour-up must run them again.
TEST_F(OwnLsa, NeighbourWhoseLsaCameFirstIsReachedOverTheNewLink) {
  ospf->CreateNbr("a#1", 1, false, false);
  ASSERT_EQ(Receive(Nbr("a#1"), V2Lsu("a#1", {Lsa("a#1", 1, {{"me#1", 0, 0}, {"b#1", 1, 0}}),
                                               Lsa("b#1", 2, {{"a#1", 0, 0}, {"me#1", 0, 0}})})),
            0);
  ASSERT_EQ(Via("b#1"), "a#1");

  ospf->CreateNbr("b#1", 1, false, false);
  EXPECT_EQ(Via("b#1"), "b#1");
  EXPECT_EQ(Via("a#1"), "a#1");
}

TEST_F(OwnLsa, FullProxyArrayGrowsOnlyToAppend) {
  TNode* owners[6];
  for (int i = 0; i < 6; ++i) {
    std::string n = "o" + std::to_string(i) + "#1";
    owners[i] = new TNode(n.c_str(), 0);
    ASSERT_TRUE(owners[i]->GrowLinks(1));
    owners[i]->m_pLinks[0] = LSALink{1, 1, kLinkProxy};
    ASSERT_TRUE(owners[i]->m_pLinks[0].SetName("x#1"));
    owners[i]->m_wLinkNum = 1;
  }
  for (int i = 0; i < 5; ++i) ospf->MaintainProxyLink(owners[i], 0);
  TNode* x = Db("x#1");
  ASSERT_NE(x, nullptr);
  EXPECT_EQ(x->m_wLinkNum, 5);
  EXPECT_EQ(x->m_wLinkCap, 5);
  for (int round = 0; round < 3; ++round) ospf->MaintainProxyLink(owners[2], 0);  // known back link
  EXPECT_EQ(x->m_wLinkCap, 5);
  ospf->MaintainProxyLink(owners[5], 0);
  EXPECT_EQ(x->m_wLinkNum, 6);
  EXPECT_EQ(x->m_wLinkCap, 10);
  EXPECT_EQ(x->WireLength(), x->m_wLength);
  for (TNode* o : owners) delete o;
}

}  // namespace
}  // namespace prototest
