// Updates: what a received LSU does to the database, the floods and the
// LSAck, and how LSUs are built from the retransmission lists.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

#include "lsdb/age_wheel.h"
#include "tests/protocol/lsu_fixture.h"

namespace prototest {
namespace {

using ::testing::ElementsAre;


TEST_F(Lsu, NewNewerAndOlderInOneUpdate) {
  ASSERT_EQ(Receive(a, V2Lsu("a#1", {prototest::Lsa("x#1", 5), prototest::Lsa("y#1", 5)})), 0);
  Clear();
  ASSERT_EQ(Receive(a, V2Lsu("a#1", {prototest::Lsa("z#1", 1), prototest::Lsa("x#1", 6),
                                     prototest::Lsa("y#1", 4)})),
            0);

  auto acks = OfType(Sent(), PKT_LSACK);
  ASSERT_EQ(acks.size(), 1u);
  EXPECT_EQ(acks[0].to, "a#1");
  EXPECT_THAT(V2NameList(acks[0].packet), ElementsAre("z#1", "x#1", "y#1"));
  ASSERT_NE(Db("z#1"), nullptr);
  EXPECT_EQ(Db("x#1")->m_dwSeq, 6u);
  EXPECT_EQ(Db("y#1")->m_dwSeq, 5u);
  // Relayed to b; the stale sender gets our copy of y back.
  EXPECT_THAT(Pending(b), ElementsAre("z#1", "x#1", "y#1"));
  EXPECT_THAT(Pending(a), ElementsAre("y#1"));
  EXPECT_EQ(ospf->m_nSendLsAckPackets.load(), 2u);
}

TEST_F(Lsu, NewerInstanceOfOwnLsaIsAnsweredOneHigher) {
  ospf->CreateNbr("v#1", 1, true, true);  // a first-generation old AR
  Clear();
  ASSERT_EQ(Receive(a, V2Lsu("a#1", {prototest::Lsa("me#1", 40)})), 0);
  EXPECT_EQ(Db("me#1")->m_dwSeq, 41u);
  EXPECT_THAT(Pending(a), ElementsAre("me#1"));
  EXPECT_THAT(Pending(b), ElementsAre("me#1"));
  EXPECT_THAT(Pending(Nbr("v#1")), ElementsAre("me#1"));
}

TEST_F(Lsu, FloodType2RelaysServerUpdatesToServersAndRequestsForClients) {
  ospf->m_nFloodType = 2;
  ospf->CreateNbr("s1#1", 0, false, false);
  ospf->CreateNbr("s2#1", 0, false, false);
  Receive(Nbr("s1#1"), V2Lsu("s1#1", {prototest::Lsa("x#1", 1)}));
  Clear();
  ASSERT_EQ(Receive(Nbr("s1#1"), V2Lsu("s1#1", {prototest::Lsa("x#1", 2)})), 0);
  EXPECT_THAT(Pending(Nbr("s2#1")), ElementsAre("x#1"));
  EXPECT_TRUE(Pending(Nbr("s1#1")).empty());
  for (CNbr* client : {a, b}) {
    EXPECT_TRUE(Pending(client).empty());
    ASSERT_NE(client->m_lstRequest.Find("x#1", false), nullptr) << client->m_szNbrName;
  }
}

// A first-generation peer's LSAs are acknowledged in 33-byte entries and
// never installed; an echo of our own is answered one higher.
TEST_F(Lsu, VersionOneUpdateIsAcknowledgedNotInstalled) {
  ospf->CreateNbr("v#1", 1, true, true);
  CNbr* v = Nbr("v#1");
  Clear();
  v->AddRequest("v", ospf->m_pNameFree);
  const uint32_t seq = Db("me#1")->m_dwSeq;
  Bytes lsu = V1Header(PKT_LSU, "v", 2);
  for (const Bytes& e : {V1LsuEntry("me", seq), V1LsuEntry("v", 3)}) lsu.insert(lsu.end(), e.begin(), e.end());
  ASSERT_EQ(Receive(v, lsu), 0);

  EXPECT_EQ(Db("me#1")->m_dwSeq, seq + 1);
  EXPECT_EQ(ospf->m_Lsdb.Count(), 1u);
  EXPECT_EQ(v->m_lstRequest.Count(), 0u);
  auto acks = OfType(Sent(), PKT_LSACK);
  ASSERT_EQ(acks.size(), 1u);
  EXPECT_EQ(acks[0].packet.version, 1);
  EXPECT_EQ(acks[0].packet.count, 2u);
  ASSERT_EQ(acks[0].bytes.size(), 39u + 2 * 33u);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(&acks[0].packet.body[0])), "me");
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(&acks[0].packet.body[33])), "v");

  // Its version-1 LSAck clears our own LSA by base name.
  ASSERT_THAT(Pending(v), ElementsAre("me#1"));
  ASSERT_GT(ospf->PacketLSU(v, true), 0u);
  Bytes ack = V1Header(PKT_LSACK, "v", 1);
  Bytes entry(33, 0);
  memcpy(entry.data(), "me", 2);
  ack.insert(ack.end(), entry.begin(), entry.end());
  ASSERT_EQ(Receive(v, ack), 0);
  EXPECT_TRUE(Pending(v).empty());
}

// An LSA with a proxy link to itself: proxy maintenance must not take its
// name, or the LSA would go into a bin and onto lists although the
// database refused it.
TEST_F(Lsu, SelfLinkedLsaIsInstalledOnceAndAgesOutCleanly) {
  ASSERT_EQ(Receive(a, V2Lsu("a#1", {prototest::Lsa("x#1", 1, {Link("x#1", 0, 1), Link("y#1", 1, 1)})})),
            0);
  TNode* x = Db("x#1");
  ASSERT_NE(x, nullptr);
  EXPECT_EQ(x->m_byProxy, 0);
  EXPECT_THAT(Links(x), ElementsAre("x#1:0:1", "y#1:1:1"));
  EXPECT_EQ(x->m_wFlags & kLsaInBin, kLsaInBin);
  ASSERT_NE(Db("y#1"), nullptr);
  EXPECT_EQ(Db("y#1")->m_byProxy, 1);
  EXPECT_THAT(Links(Db("y#1")), ElementsAre("x#1:0:0"));
  EXPECT_EQ(ospf->m_Lsdb.Count(), 3u);  // own, x, proxy y
  EXPECT_THAT(Pending(b), ElementsAre("x#1"));

  for (int t = 0; t < 3601; ++t) ospf->AgingTick();
  EXPECT_EQ(Db("x#1"), nullptr);
  EXPECT_EQ(ospf->m_nAgedOut.load(), 1u);
  b->m_lstRetrans.Clear();  // the last holder lets go
}

TEST_F(Lsu, ExhaustedEntriesGiveAnEmptyLsuAndAskForCollection) {
  Queue(a, Db("me#1"));
  for (int send = 0; send < 10; ++send) {
    const uint32_t len = ospf->PacketLSU(a, false);
    EXPECT_EQ(ParsePacket(Bytes(ospf->m_pWorkBuf, ospf->m_pWorkBuf + len)).count, 1u);
  }
  EXPECT_EQ(ospf->m_bGarbage, 0);
  const uint32_t len = ospf->PacketLSU(a, false);
  ASSERT_GT(len, 0u);
  EXPECT_EQ(ParsePacket(Bytes(ospf->m_pWorkBuf, ospf->m_pWorkBuf + len)).count, 0u);
  EXPECT_EQ(ospf->m_bGarbage, 1);
  ospf->GatherGarbage();
  EXPECT_TRUE(Pending(a).empty());
  EXPECT_EQ(ospf->m_bGarbage, 0);
  EXPECT_EQ(log.WithCode(4010, "OSPF::GatherGarbage").size(), 1u);
}

// An LSA changed in place while its entry is on a list (the own LSA
// answered one higher, a received LSA replaced by a newer instance) goes
// out ten times in its new instance, not what the older one left of ten.
TEST_F(Lsu, InstanceChangedInPlaceGetsTenSendsOfItsOwn) {
  const struct {
    const char* name;
    uint32_t received;  // the instance a sends after seven sends to b
    uint32_t newSeq;    // what the database then holds
  } cases[] = {{"me#1", 40, 41}, {"x#1", 6, 6}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Clear();
    ASSERT_EQ(Receive(a, V2Lsu("a#1", {prototest::Lsa("x#1", 5)})), 0);
    Queue(b, Db(c.name));
    auto carriedSeqs = [&] {
      const uint32_t len = ospf->PacketLSU(b, false);
      std::vector<uint32_t> seqs;
      for (const auto& s : V2Summaries(ParsePacket(Bytes(ospf->m_pWorkBuf, ospf->m_pWorkBuf + len))))
        if (s.name == c.name) seqs.push_back(s.seq);
      return seqs;
    };
    for (int send = 0; send < 7; ++send) ASSERT_EQ(carriedSeqs().size(), 1u);
    ASSERT_EQ(Receive(a, V2Lsu("a#1", {prototest::Lsa(c.name, c.received)})), 0);
    ASSERT_EQ(Db(c.name)->m_dwSeq, c.newSeq);
    int newer = 0;
    for (std::vector<uint32_t> seqs; !(seqs = carriedSeqs()).empty(); ++newer) {
      ASSERT_EQ(seqs.size(), 1u);
      EXPECT_EQ(seqs[0], c.newSeq);
      ASSERT_LE(newer, 10);
    }
    EXPECT_EQ(newer, 10);
  }
}

TEST_F(Lsu, AckOfAnEntryRequeuedSinceItsLastSendLeavesIt) {
  Queue(a, Db("me#1"));
  ASSERT_GT(ospf->PacketLSU(a, false), 0u);
  Queue(a, Db("me#1"));  // a newer instance is owed
  ASSERT_EQ(Receive(a, V2Names(PKT_LSACK, "a#1", {"me#1"})), 0);
  EXPECT_THAT(Pending(a), ElementsAre("me#1"));
  const uint32_t len = ospf->PacketLSU(a, false);
  EXPECT_THAT(V2Summaries(ParsePacket(Bytes(ospf->m_pWorkBuf, ospf->m_pWorkBuf + len))).size(), 1u);
  ASSERT_EQ(Receive(a, V2Names(PKT_LSACK, "a#1", {"me#1"})), 0);
  EXPECT_TRUE(Pending(a).empty());
}

// Version-1 entries carry one 50-byte record per distinct link base name:
// each is sized before it is written, and one that its 16-bit length
// cannot describe is never sent.
TEST_F(Lsu, VersionOneEntriesAreSizedOneByOne) {
  ospf->CreateNbr("v#1", 1, true, true);
  CNbr* v = Nbr("v#1");
  v->m_lstRetrans.Clear();
  Queue(v, Insert("huge#1", 1400));  // 53 + 50 * 1400 > 65535
  Queue(v, Insert("big#1", 60));     // 3053 bytes, beyond 2553 per entry
  const uint32_t len = ospf->PacketLSU(v, true);
  ASSERT_GT(len, 0u);
  EXPECT_LE(len, ospf->m_nWorkBufSize);
  Parsed p = ParsePacket(Bytes(ospf->m_pWorkBuf, ospf->m_pWorkBuf + len));
  EXPECT_EQ(p.version, 1);
  EXPECT_EQ(p.count, 1u);
  EXPECT_EQ(len, 39u + 53u + 50u * 60u);
  EXPECT_EQ(Get16(&p.body[2]), 53 + 50 * 60);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(&p.body[8])), "big");

  auto notices = log.WithCode(4013, "OSPF::PacketLSU");
  ASSERT_EQ(notices.size(), 1u);
  EXPECT_EQ(notices[0].text1.value_or(""), "huge#1");
  EXPECT_EQ(v->m_lstRetrans.First()->m_bySends, kMaxSends);
  EXPECT_EQ(ospf->m_bGarbage, 1);
}

// Many long-named neighbours: the own LSA's true length passes 65535 and
// its 16-bit m_wLength wraps; the LSU is sized from the true length, and an
// encoding its length field cannot describe is not sent.
TEST_F(Lsu, OwnLsaBeyond65535BytesIsNotSent) {
  for (int i = 0; i < 1700; ++i) {
    std::string name = "neighbour-with-a-longer-name-" + std::to_string(10000 + i) + "#1";
    ASSERT_EQ(name.size(), 36u);
    ospf->CreateNbr(name.c_str(), 1, false, false);
  }
  TNode* own = Db("me#1");
  ASSERT_GT(own->WireLength(), 65535u);
  EXPECT_NE(own->m_wLength, own->WireLength());
  const uint32_t len = ospf->PacketLSU(a, false);
  ASSERT_GT(len, 0u);
  EXPECT_LE(len, ospf->m_nWorkBufSize);
  EXPECT_EQ(ParsePacket(Bytes(ospf->m_pWorkBuf, ospf->m_pWorkBuf + len)).count, 0u);
  EXPECT_EQ(log.WithCode(4013, "OSPF::PacketLSU").size(), 1u);
}

}  // namespace
}  // namespace prototest
