// DealMessage through real bus messages: counters, answers and log records
// of packets, neighbour events and their admission, and the other types.
#include <optional>

#include "component_fixture.h"
#include "host_standin/queue.h"
#include "lsdb/lsdb.h"

namespace dispatchtest {
namespace {

using wire::Bytes;

constexpr const char* kPeer = "peer#1";
constexpr const char* kHeaderSender = "hdr#9";  // differs from the bus sender on purpose

struct PacketCase {
  const char* what;
  const char* from;
  Bytes packet;
  int32_t result;
  RecvCounters counted;
  bool answered;
  std::optional<std::string> log4006;  // the text of a failed check
  const char* installed = nullptr;     // an LSA the packet carries...
  bool expectInstalled = false;        // ...and whether it reached the database
};

Bytes V2(uint8_t type, uint32_t count, const Bytes& body) {
  return wire::V2Packet(type, kHeaderSender, count, body);
}
Bytes V1(uint8_t type, uint32_t count, const Bytes& body) {
  return wire::V1Packet(type, kHeaderSender, count, body);
}
Bytes Names(std::initializer_list<const char*> names) {
  Bytes b;
  for (const char* n : names) wire::Str(b, n);
  return b;
}
Bytes NoTrailer(Bytes b) {
  b.back() = 'x';
  return b;
}

const PacketCase kPackets[] = {
    {"packet from a node that is no neighbour",
     "stranger#1",
     V2(PKT_DDPACK, 0, {}),
     0,
     {},
     false,
     {}},
    {"empty field 8", kPeer, Bytes{}, 0, {}, false, {}},
    {"v2 without its trailer", kPeer, NoTrailer(V2(PKT_LSR, 1, Names({"a#1"}))), 0, {}, false, {}},
    {"v1 shorter than its header", kPeer, Bytes(38, 1), 0, {}, false, {}},
    {"v1 DDPAck of 39 bytes", kPeer, V1(PKT_DDPACK, 0, {}), 0, {.ddpAck = 1}, false, {}},
    {"v1 DDP of 39 bytes: empty body", kPeer, V1(PKT_DDP, 0, {}), 0, {}, true, {}},
    {"v2 DDPAck count 10000", kPeer, V2(PKT_DDPACK, 10000, {}), 0, {.ddpAck = 1}, false, {}},
    {"v2 DDPAck count 10001",
     kPeer,
     V2(PKT_DDPACK, 10001, {}),
     -1,
     {.ddpAck = 1, .badDdpAck = 1},
     true,
     "type:2,errorno:-1,sender:hdr#9,LsaName:"},
    {"type 6 with a body", kPeer, V2(6, 1, Names({"x"})), 1, {}, false, {}},
    {"type 6 with an empty body", kPeer, V1(6, 0, {}), 0, {}, true, {}},
    {"bad DDP",
     kPeer,
     V2(PKT_DDP, 1, wire::Join({Bytes{0}, wire::V2Summary("old#1", 3601)})),
     -3,
     {.ddp = 1, .badDdp = 1},
     true,
     "type:1,errorno:-3,sender:hdr#9,LsaName:old#1"},
    {"bad v1 LSR",
     kPeer,
     V1(PKT_LSR, 1, Bytes(33, 'n')),
     -2,
     {.lsr = 1, .badLsr = 1},
     true,
     "type:3,errorno:-2,sender:hdr#9,LsaName:" + std::string(33, 'n')},
    {"bad LSU: count 2, one entry",
     kPeer,
     V2(PKT_LSU, 2, wire::V2Lsa("bad#1", {})),
     -5,
     {.lsu = 1, .badLsu = 1},
     true,
     "type:4,errorno:-5,sender:hdr#9,LsaName:",
     "bad#1",
     false},
    {"bad LSAck: name of 37",
     kPeer,
     V2(PKT_LSACK, 1, Names({"aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa"})),
     -2,
     {.lsAck = 1, .badLsAck = 1},
     true,
     "type:5,errorno:-2,sender:hdr#9,LsaName:aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa"},
    {"good DDP",
     kPeer,
     V2(PKT_DDP, 1, wire::Join({Bytes{0}, wire::V2Summary("far#1")})),
     0,
     {.ddp = 1},
     false,
     {}},
    {"good LSR", kPeer, V2(PKT_LSR, 1, Names({"self#1"})), 0, {.lsr = 1}, false, {}},
    {"good LSU",
     kPeer,
     V2(PKT_LSU, 1, wire::V2Lsa("far#1", {wire::Link{"peer#1"}})),
     0,
     {.lsu = 1},
     false,
     {},
     "far#1",
     true},
    {"good v1 LSAck",
     kPeer,
     V1(PKT_LSACK, 2, wire::Join({wire::V1Name("a"), wire::V1Name("b")})),
     0,
     {.lsAck = 1},
     false,
     {}},
};

class PacketDispatch : public ComponentFixture, public testing::WithParamInterface<PacketCase> {};

TEST_P(PacketDispatch, CountsAnswersAndLogs) {
  const PacketCase& c = GetParam();
  ASSERT_EQ(Init(), 1);
  AddNbr(kPeer);
  log.Clear();

  EXPECT_EQ(DealPacket(c.from, c.packet), c.result);
  EXPECT_EQ(ospf->m_nRecvPackets.load(), 1u);
  EXPECT_EQ(ReadRecv(*ospf), c.counted);
  EXPECT_EQ(last->Answers().size(), c.answered ? 1u : 0u);
  if (c.answered) {
    EXPECT_EQ(last->Answers()[0], std::optional<int32_t>(0));
  }

  auto records = log.WithCode(4006, "OSPF::DealMessage");
  ASSERT_EQ(records.size(), c.log4006 ? 1u : 0u);
  if (c.log4006) {
    EXPECT_EQ(records[0].text1, c.log4006);
  }
  EXPECT_EQ(log.CountCode(4012), 0u);
  if (c.installed != nullptr) {
    EXPECT_EQ(ospf->m_Lsdb.Find(c.installed) != nullptr, c.expectInstalled);
  }
}

INSTANTIATE_TEST_SUITE_P(Packets, PacketDispatch, testing::ValuesIn(kPackets),
                         CaseName<PacketCase>);

TEST_F(ComponentFixture, VersionThreeIsLoggedWithTheBusSender) {
  ASSERT_EQ(Init(), 1);
  AddNbr(kPeer);
  log.Clear();
  Bytes packet = V2(PKT_LSR, 1, Names({"a#1"}));
  packet[0] = 3;
  EXPECT_EQ(DealPacket(kPeer, packet), 0);
  EXPECT_EQ(ospf->m_nRecvPackets.load(), 1u);
  EXPECT_EQ(ReadRecv(*ospf), RecvCounters{});
  auto records = log.WithCode(4012, "OSPF::DealMessage");
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].text1, std::optional<std::string>(kPeer));
  EXPECT_TRUE(last->Answers().empty());
}

// Without a log service nothing is logged and the failure still counts.
TEST_F(ComponentFixture, FailedCheckWithoutLogService) {
  ASSERT_EQ(Init(), 1);
  AddNbr(kPeer);
  ospf->m_pLog = nullptr;
  log.Clear();
  EXPECT_EQ(DealPacket(kPeer, V2(PKT_DDPACK, 20000, {})), -1);
  EXPECT_EQ(ospf->m_nRecvBadDdpAckPackets.load(), 1u);
  EXPECT_EQ(log.Count(), 0u);
}

struct EventCase {
  const char* what;
  const char* pluginType;
  int32_t event;
  uint8_t joinTopo;
  bool created;
  uint8_t oldAR;
  uint8_t fromO1;
};

// "peer" is on the old-AR list (compared by base name).
const EventCase kEvents[] = {
    {"o2 neighbour up", "o2", 0, 0, true, 0, 0},
    {"o1 neighbour on the list", "o1", 0, 0, true, 1, 1},
    {"o1 with more text after '#'", "o1#x7", 0, 0, true, 1, 1},
    {"o2 neighbour on the list", "o2#3", 0, 0, true, 0, 0},
    {"k2 without k2_join_topo", "k2", 0, 0, false, 0, 0},
    {"k2 with k2_join_topo", "k2", 0, 1, true, 0, 0},
    {"k2initiator with k2_join_topo", "k2initiator#2", 0, 1, true, 0, 0},
    {"unknown type with k2_join_topo", "k3", 0, 1, false, 0, 0},
    {"type only beginning with o1", "o12", 0, 1, false, 0, 0},
    {"event 2", "o2", 2, 0, false, 0, 0},
};

class NeighbourEvents : public ComponentFixture, public testing::WithParamInterface<EventCase> {};

TEST_P(NeighbourEvents, AdmissionAndVersionFlags) {
  const EventCase& c = GetParam();
  ASSERT_EQ(Init(), 1);
  OSPF::ParseNameList("peer", &ospf->m_OldArNames);
  ospf->m_nJoinTopo = c.joinTopo;

  standin::StandinMessage* msg = standin::MakeNeighbourEvent(kPeer, c.pluginType, 1, false);
  msg->GetItem(kTagNbrEvent)->SetInt(c.event, 0);
  testing::internal::CaptureStdout();
  EXPECT_EQ(Deal(msg), 0);
  std::string console = testing::internal::GetCapturedStdout();

  EXPECT_EQ(ospf->m_nRecvPackets.load(), 1u);
  std::string line =
      std::string("ospf msg: New neighbor [peer#1] from plugin [") + c.pluginType + "]........\n";
  EXPECT_EQ(console.find(line) != std::string::npos, c.event == 0);
  CNbr* nbr = ospf->m_pNbrs->Find(kPeer);
  ASSERT_EQ(nbr != nullptr, c.created);
  if (nbr == nullptr) return;
  EXPECT_EQ(nbr->m_bIsOldAR, c.oldAR);
  EXPECT_EQ(nbr->m_bIsFromO1, c.fromO1);
  EXPECT_EQ(nbr->m_byFlag, 1);  // the role from field 101
}

INSTANTIATE_TEST_SUITE_P(Events, NeighbourEvents, testing::ValuesIn(kEvents), CaseName<EventCase>);

TEST_F(ComponentFixture, NeighbourDownRemovesTheNeighbour) {
  ASSERT_EQ(Init(), 1);
  Deal(standin::MakeNeighbourEvent("long-name-of-forty-characters-xxxxxx#12", "o2", 0, false));
  ASSERT_NE(ospf->m_pNbrs->Find("long-name-of-forty-characters-xxxxxx#"), nullptr);
  // The name is cut to 37 characters, so the down event finds the record.
  EXPECT_EQ(
      Deal(standin::MakeNeighbourEvent("long-name-of-forty-characters-xxxxxx#99", "o2", 0, true)),
      0);
  EXPECT_EQ(ospf->m_pNbrs->Count(), 0);
  EXPECT_EQ(ospf->m_nRecvPackets.load(), 2u);
}

TEST_F(ComponentFixture, OtherMessageTypes) {
  ASSERT_EQ(Init(), 1);
  log.Clear();
  EXPECT_EQ(Deal(standin::MakeTyped(7)), 0);
  auto records = log.WithCode(4006, "OSPF::DealMessage");
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].text1, std::nullopt);

  EXPECT_EQ(g_byRegistered.load(), 0);
  EXPECT_EQ(Deal(standin::MakeRegisterConfirm()), 0);
  EXPECT_EQ(g_byRegistered.load(), 1);
  EXPECT_EQ(ospf->m_nRecvPackets.load(), 2u);
  EXPECT_EQ(ReadRecv(*ospf), RecvCounters{});
}

TEST_F(ComponentFixture, WithdrawalWithoutNeighboursOnlyMarksStopping) {
  ASSERT_EQ(Init(), 1);
  TNode* own = ospf->OwnLsa();
  ASSERT_NE(own, nullptr);
  uint32_t seq = own->m_dwSeq;
  EXPECT_EQ(Deal(standin::MakeTyped(kMsgWithdraw)), 0);
  EXPECT_EQ(ospf->m_bStopping, 1);
  EXPECT_EQ(own->m_dwSeq, seq);
  EXPECT_NE(own->m_wAge, kMaxAge);
  EXPECT_EQ(ospf->m_nRecvPackets.load(), 1u);
  EXPECT_EQ(output.KeptCount(), 0u);
}

// Flood type 3 floods nothing, yet the withdrawal still raises the
// sequence, ages the own LSA out and sends what is pending.
TEST_F(ComponentFixture, WithdrawalWithFloodTypeThree) {
  Configure();
  Args().SetAttr("flood_type", "3");
  ASSERT_EQ(Init(), 1);
  ospf->StartWorkThread();
  CNbr* nbr = AddNbr(kPeer);
  nbr->AddRequest("far#1", ospf->m_pNameFree);
  TNode* own = ospf->OwnLsa();
  ASSERT_NE(own, nullptr);
  uint32_t seq = own->m_dwSeq;

  EXPECT_EQ(Deal(standin::MakeTyped(kMsgWithdraw)), 0);
  EXPECT_EQ(ospf->m_bStopping, 1);
  EXPECT_EQ(own->m_dwSeq, seq + 1);
  EXPECT_EQ(own->m_wAge, kMaxAge);
  auto sent = SentPackets();
  ASSERT_FALSE(sent.empty());
  EXPECT_EQ(sent[0][1], PKT_LSR);
}

TEST_F(ComponentFixture, GroupFlagMessages) {
  ASSERT_EQ(Init(), 1);
  OSPF::ParseNameList("old", &ospf->m_OldArNames);
  CNbr* listed = AddNbr("old#4");
  CNbr* other = AddNbr("new#4");
  TNode* own = ospf->OwnLsa();
  ASSERT_NE(own, nullptr);
  uint32_t seq = own->m_dwSeq;
  uint8_t before[10];
  memcpy(before, ospf->m_byGroupFlags, 10);

  EXPECT_EQ(Deal(standin::MakeGroupFlag(3, 5)), 0);
  EXPECT_EQ(ospf->m_byGroupFlags[3], 5);
  // Index 12 changes no flag, yet the own LSA is still queued.
  EXPECT_EQ(Deal(standin::MakeGroupFlag(12, 1)), 0);
  before[3] = 5;
  EXPECT_EQ(memcmp(before, ospf->m_byGroupFlags, 10), 0);

  EXPECT_EQ(listed->m_lstRetrans.Count(), 1);
  ASSERT_NE(listed->m_lstRetrans.First(), nullptr);
  EXPECT_EQ(listed->m_lstRetrans.First()->m_pLsa, own);
  EXPECT_EQ(other->m_lstRetrans.Count(), 0);
  EXPECT_EQ(own->m_dwSeq, seq);
  EXPECT_EQ(ospf->m_nFloodTimes.load(), 0u);
  EXPECT_EQ(ospf->m_nRecvPackets.load(), 2u);
}

// A host's queue whose Put answers 0, its length, or a refusal it does not
// act on: in every case it holds the message afterwards.
enum class PutAnswer { kZero, kLength, kMinusOne };

class AnsweringQueue final : public IEsbMessageQueue {
 public:
  explicit AnsweringQueue(PutAnswer answer) : m_answer(answer) {}
  int32_t QueryInterface(const char*, void**) override { return 0; }
  int32_t AddRef() override { return 1; }
  int32_t Release() override { return 1; }
  IEsbMessage* Get(int32_t timeoutMs, IKnown** sender, int32_t flags) override {
    return m_inner.Get(timeoutMs, sender, flags);
  }
  int32_t Put(IEsbMessage* msg, IKnown* sender, int32_t flags) override {
    m_inner.Put(msg, sender, flags);
    switch (m_answer) {
      case PutAnswer::kZero: return 0;
      case PutAnswer::kLength: return m_inner.GetCount();
      case PutAnswer::kMinusOne: return -1;
    }
    return 0;
  }
  int32_t GetCount() override { return m_inner.GetCount(); }
  int32_t GetMaxCount() override { return m_inner.GetMaxCount(); }

 private:
  standin::MessageQueue m_inner;
  PutAnswer m_answer;
};

TEST_F(ComponentFixture, PostMessageLeavesTheMessageToTheQueueWhateverPutAnswers) {
  for (PutAnswer answer : {PutAnswer::kZero, PutAnswer::kLength, PutAnswer::kMinusOne}) {
    const int which = static_cast<int>(answer);
    AnsweringQueue queue(answer);
    ospf->m_pQueue = &queue;
    standin::StandinMessage* msg = standin::MakeTyped(7);
    EXPECT_EQ(ospf->PostMessage(msg, ospf.get()), 0) << which;
    IKnown* sender = nullptr;
    Msg queued(standin::AsStandin(queue.Get(0, &sender, 0)));
    ASSERT_EQ(queued.get(), msg) << which;
    EXPECT_EQ(queued->RefCount(), 1) << which;
    EXPECT_EQ(queued->Type(), 7) << which;
    EXPECT_EQ(sender, static_cast<IKnown*>(ospf.get())) << which;
    ospf->m_pQueue = nullptr;
  }
}

}  // namespace
}  // namespace dispatchtest
