// The database description exchange and link-state requests at one node.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

#include "tests/protocol/unit_fixture.h"

namespace prototest {
namespace {

using ::testing::ElementsAre;

class Exchange : public UnitFixture {
 protected:
  void SetUp() override {
    UnitFixture::SetUp();
    ospf->CreateNbr("a#1", 1, false, false);
    a = Nbr("a#1");
    // Our database: the own LSA and x#1 at sequence 5.
    ASSERT_EQ(Receive(a, V2Lsu("a#1", {prototest::Lsa("x#1", 5, {}, 0, 9)})), 0);
    a->m_lstRetrans.Clear();
    Sent();
  }
  static std::vector<std::string> Requests(CNbr* n) {
    std::vector<std::string> out;
    for (NameRec* r = n->m_lstRequest.First(); r; r = r->m_pNext) out.push_back(r->Name());
    return out;
  }
  CNbr* a = nullptr;
};

struct DdpCase {
  const char* what;
  uint8_t role;         // the sender's role seen from us
  uint8_t ourFlood;     // our "flood_type"
  uint8_t theirFlood;   // the flood-type byte of its DDP
  uint8_t state;        // its exchange state before
  uint8_t wantState;
  uint8_t wantFlag;
  std::vector<std::string> wantRequests;
};

// The same DDP read under different roles, flood types and states.
TEST_F(Exchange, ReadingADdp) {
  const uint16_t ownSum = Db("me#1")->m_wChecksum;
  const uint32_t ownSeq = Db("me#1")->m_dwSeq;
  const std::vector<WireLsa> entries = {
      prototest::Lsa("y#1", 1),                  // lacking
      prototest::Lsa("x#1", 5, {}, 0, 9),        // the same instance
      prototest::Lsa("me#1", ownSeq, {}, 0, ownSum),  // the same instance of ours
  };
  const DdpCase cases[] = {
      {"server, Up", 0, 0, 0, DD_UP, DD_EXCHANGED, DD_OWE_DDP, {"y#1", "me#1"}},
      {"client, Up", 1, 0, 0, DD_UP, DD_EXCHANGED, DD_OWE_DDPACK, {"y#1", "me#1"}},
      {"client flooding 1", 1, 0, 1, DD_UP, DD_EXCHANGED, DD_OWE_DDPACK, {}},
      {"server flooding 3", 0, 0, 3, DD_UP, DD_EXCHANGED, DD_OWE_DDP, {}},
      {"already Exchanged", 0, 0, 0, DD_EXCHANGED, DD_EXCHANGED, DD_OWE_NOTHING, {}},
      {"we flood 2, client", 1, 2, 0, DD_UP, DD_EXCHANGED, DD_OWE_DDPACK, {"y#1", "x#1", "me#1"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    a->ClearLists(ospf->m_pNameFree);
    a->m_byFlag = c.role;
    a->m_byDDState = c.state;
    a->m_byDDFlag = DD_OWE_NOTHING;
    ospf->m_nFloodType = c.ourFlood;
    ASSERT_EQ(Receive(a, V2Ddp("a#1", c.theirFlood, entries)), 0);
    EXPECT_EQ(a->m_byFloodType, c.theirFlood) << "stored in every state";
    EXPECT_EQ(a->m_byDDState, c.wantState);
    EXPECT_EQ(a->m_byDDFlag, c.wantFlag);
    EXPECT_EQ(Requests(a), c.wantRequests);
  }
}

TEST_F(Exchange, ReadingAVersionOneDdp) {
  // 53-byte summaries: our own base name is skipped; x is found as x#1.
  Bytes ddp = V1Header(1, "a", 3);
  for (const auto& [base, seq] : std::vector<std::pair<std::string, uint32_t>>{
           {"me", 99}, {"x", 6}, {"w", 1}}) {
    Bytes e = V1LsuEntry(base, seq);
    ddp.insert(ddp.end(), e.begin(), e.end());
  }
  ASSERT_EQ(Receive(a, ddp), 0);
  EXPECT_THAT(Requests(a), ElementsAre("x", "w"));
}

TEST_F(Exchange, DdpLeavesProxiesOutAndOnlyTheOwnLsaGoesToClientsWithFloodType2) {
  OSPF::ParseNameList("p#1", &ospf->m_ProxyNames);
  ospf->CreateNbr("p#1", 1, false, true);
  ASSERT_NE(Db("p#1"), nullptr);
  auto summaries = [&](CNbr* to) {
    uint32_t len = 0;
    EXPECT_EQ(ospf->PacketDDP(to, &len, false), 0);
    std::vector<std::string> names;
    for (const auto& s : V2Summaries(ParsePacket(Bytes(ospf->m_pWorkBuf, ospf->m_pWorkBuf + len)))) {
      names.push_back(s.name);
    }
    return names;
  };
  EXPECT_THAT(summaries(a), ElementsAre("me#1", "x#1"));
  ospf->m_nFloodType = 2;
  EXPECT_THAT(summaries(a), ElementsAre("me#1"));
  a->m_byFlag = 0;
  EXPECT_THAT(summaries(a), ElementsAre("me#1", "x#1"));

  uint32_t len = 0;
  ASSERT_EQ(ospf->PacketDDP(a, &len, true), 0);
  ASSERT_EQ(len, 92u);
  Parsed v1 = ParsePacket(Bytes(ospf->m_pWorkBuf, ospf->m_pWorkBuf + len));
  EXPECT_EQ(v1.count, 1u);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(&v1.body[8])), "me");
  EXPECT_EQ(v1.body[41], 1);
}

TEST_F(Exchange, OneDdpAckPerRunInTheFirstNeighboursVersion) {
  ospf->CreateNbr("v#1", 1, true, true);
  ospf->CreateNbr("w#1", 1, false, false);
  // The first owed one speaks version 1.
  for (const char* n : {"v#1", "w#1"}) Nbr(n)->m_byDDFlag = DD_OWE_DDPACK;
  ospf->m_pNbrs->Unlink(a);
  ospf->DealDDPAck();
  auto acks = OfType(Sent(), PKT_DDPACK);
  ASSERT_EQ(acks.size(), 2u);
  EXPECT_EQ(acks[0].to, "v#1");
  EXPECT_EQ(acks[0].bytes.size(), 39u);
  EXPECT_EQ(acks[1].to, "w#1");
  EXPECT_EQ(acks[1].bytes.size(), 40u);  // the version-2 trailer
  EXPECT_EQ(acks[1].packet.version, 1);
  EXPECT_EQ(Nbr("v#1")->m_byDDFlag, DD_OWE_NOTHING);
  EXPECT_EQ(ospf->m_nSendDdpAckPackets.load(), 2u);
  ospf->m_pNbrs->Append(a);
}

TEST_F(Exchange, AtMostFiftyDdpsARun) {
  for (int i = 0; i < 55; ++i) ospf->CreateNbr(("c" + std::to_string(i) + "#1").c_str(), 1, false, false);
  ospf->DealDDP();
  EXPECT_EQ(OfType(Sent(), PKT_DDP).size(), 50u);
  int untouched = 0;
  for (CNbr* n = ospf->m_pNbrs->First(); n; n = n->m_pNext) {
    if (n->m_byDDFlag == DD_OWE_DDP && n->m_byDDRetry == 0) ++untouched;
  }
  EXPECT_EQ(untouched, 6);  // a#1 is owed one too
}

TEST_F(Exchange, LsrsAreReadOnlyAfterTheDdp) {
  const Bytes lsr = V2Names(PKT_LSR, "a#1", {"x#1", "me#1", "nobody#1"});
  ASSERT_EQ(Receive(a, lsr), 0);
  EXPECT_EQ(a->m_byDDState, DD_UP);
  EXPECT_EQ(a->m_lstRetrans.Count(), 0);

  a->m_byDDState = DD_EXCHANGED;
  ASSERT_EQ(Receive(a, lsr), 0);
  ASSERT_EQ(Receive(a, lsr), 0);  // asked twice, queued once
  EXPECT_EQ(a->m_byDDState, DD_LOADING);
  std::vector<std::string> queued;
  for (LsaRef* e = a->m_lstRetrans.First(); e; e = a->m_lstRetrans.Next(e)) queued.push_back(e->m_pLsa->Name());
  EXPECT_THAT(queued, ElementsAre("x#1", "me#1"));

  // Version 1 looks up by base name: "x" finds x#1, "me" finds me#1, "x#1" nothing.
  a->m_lstRetrans.Clear();
  Bytes v1 = V1Header(PKT_LSR, "a", 2);
  for (const char* base : {"x", "x#1"}) {
    Bytes e(33, 0);
    memcpy(e.data(), base, strlen(base));
    v1.insert(v1.end(), e.begin(), e.end());
  }
  ASSERT_EQ(Receive(a, v1), 0);
  ASSERT_EQ(a->m_lstRetrans.Count(), 1);
  EXPECT_STREQ(a->m_lstRetrans.First()->m_pLsa->Name(), "x#1");
}

// With flood type 2 a client learns LSAs only by request. Its list may still
// hold x#1 as a flushed copy that has left the database when the next
// instance is installed: the request must be answered with the installed
// instance.
TEST_F(Exchange, RequestIsAnsweredWithTheInstalledInstanceNotARemovedCopy) {
  ospf->m_nFloodType = 2;
  ospf->CreateNbr("s#1", 0, false, false);
  CNbr* s = Nbr("s#1");
  a->m_lstRetrans.Clear();
  a->m_byDDState = DD_EXCHANGED;
  const Bytes lsr = V2Names(PKT_LSR, "a#1", {"x#1"});
  ASSERT_EQ(Receive(a, lsr), 0);
  ASSERT_NE(ospf->PacketLSU(a, false), 0u);  // sent, waiting for its acknowledgement

  ASSERT_EQ(Receive(s, V2Lsu("s#1", {prototest::Lsa("x#1", 6, {}, kMaxAge, 9)})), 0);
  // Held as a flush marker for a few ticks at most, then removed while a's
  // entry still holds it.
  for (int tick = 0; tick < 10 && Db("x#1") != nullptr; ++tick) {
    ospf->AgingTick();
    ospf->ReleaseFlushed();
  }
  ASSERT_EQ(Db("x#1"), nullptr);
  ASSERT_EQ(Receive(s, V2Lsu("s#1", {prototest::Lsa("x#1", 7, {}, 0, 9)})), 0);
  ASSERT_NE(Db("x#1"), nullptr);
  Sent();

  ASSERT_EQ(Receive(a, lsr), 0);
  ASSERT_EQ(a->m_lstRetrans.Count(), 1);
  EXPECT_EQ(a->m_lstRetrans.First()->m_pLsa, Db("x#1"));
  const uint32_t len = ospf->PacketLSU(a, false);
  ASSERT_NE(len, 0u);
  auto carried = V2Summaries(ParsePacket(Bytes(ospf->m_pWorkBuf, ospf->m_pWorkBuf + len)));
  ASSERT_EQ(carried.size(), 1u);
  EXPECT_EQ(carried[0].name, "x#1");
  EXPECT_EQ(carried[0].seq, 7u);
  EXPECT_LT(carried[0].age, kMaxAge);
}

TEST_F(Exchange, EmptyLsrStillMovesToLoading) {
  a->m_byDDState = DD_EXCHANGED;
  ASSERT_EQ(Receive(a, V2Names(PKT_LSR, "a#1", {})), 0);
  EXPECT_EQ(a->m_byDDState, DD_LOADING);
}

}  // namespace
}  // namespace prototest
