// Reports of identity, counts and counters.
#include "mgr_fixture.h"

namespace mgrtest {
namespace {

using CounterReports = ComponentFixture;

TEST_F(CounterReports, PacketCountersInColumnOrder) {
  // The order of the pointers is the column order expected of report 9, and that of the next array
  // the order of report 10. A counter added to a report needs its place both here and in the table
  // below.
  Counter32* recv[] = {
      &ospf->m_nCreateNbrTimes,     &ospf->m_nDeleteNbrTimes,       &ospf->m_nRecvPackets,
      &ospf->m_nRecvDdpPackets,     &ospf->m_nRecvDdpAckPackets,    &ospf->m_nRecvLsrPackets,
      &ospf->m_nRecvLsuPackets,     &ospf->m_nRecvLsAckPackets,     &ospf->m_nRecvBadDdpPackets,
      &ospf->m_nRecvBadDdpAckPackets, &ospf->m_nRecvBadLsrPackets, &ospf->m_nRecvBadLsuPackets,
      &ospf->m_nRecvBadLsAckPackets,
  };
  Counter32* send[] = {
      &ospf->m_nSendPackets,    &ospf->m_nSendDdpPackets, &ospf->m_nSendDdpAckPackets,
      &ospf->m_nSendLsrPackets, &ospf->m_nSendLsuPackets, &ospf->m_nSendLsAckPackets,
  };
  // Distinct values show that no two columns are swapped.
  uint32_t v = 100;
  // The value runs on from one array to the next: the 13 receive counters get 100 to 112 and the 6
  // send counters 113 to 118, so a counter shown in the wrong report is noticed too.
  for (Counter32* c : recv) c->store(v++);
  for (Counter32* c : send) c->store(v++);

  const struct {
    int32_t id;
    std::vector<std::string> columns;
    std::vector<std::string> row;
  } cases[] = {
      {9,
       {"CreateNbrTimes:I:255:4", "DeleteNbrTimes:I:255:4", "recv_packets:I:255:4",
        "recv_ddp_packets:I:255:4", "recv_ddpack_packets:I:255:4", "recv_lsr_packets:I:255:4",
        "recv_lsu_packets:I:255:4", "recv_lsack_packets:I:255:4", "recv_badddp_packets:I:255:4",
        "recv_badddpack_packets:I:255:4", "recv_badlsr_packets:I:255:4",
        "recv_badlsu_packets:I:255:4", "recv_badlsack_packets:I:255:4"},
       {"100", "101", "102", "103", "104", "105", "106", "107", "108", "109", "110", "111",
        "112"}},
      {10,
       {"send_packets:I:255:4", "send_ddp_packets:I:255:4", "send_ddpack_packets:I:255:4",
        "send_lsr_packets:I:255:4", "send_lsu_packets:I:255:4", "send_lsack_packets:I:255:4"},
       {"113", "114", "115", "116", "117", "118"}},
  };
  for (const auto& c : cases) {
    ASSERT_EQ(Call(c.id), 0u);
    EXPECT_EQ(ColumnDecls(answer), c.columns) << c.id;
    ASSERT_EQ(answer.RowCount(), 1u) << c.id;
    EXPECT_EQ(RowText(answer, 0), c.row) << c.id;
    // The text of a cell does not show its type, so agreement with the declared columns is checked
    // separately.
    EXPECT_EQ(answer.TypeMismatches(), 0) << c.id;
  }
  // Reading resets nothing.
  ASSERT_EQ(Call(9), 0u);
  EXPECT_EQ(RowText(answer, 0).front(), "100");
}

TEST_F(CounterReports, SingleRowReports) {
  ospf->m_nFloodType = 2;
  ospf->m_nFloodTimes = 77;
  ospf->m_nAgedOut = 5;
  // Three neighbours against two LSAs, so that reports 5 and 6 cannot pass with each other's
  // count.
  AddNbr("n1#1");
  AddNbr("n2#1");
  AddNbr("n3#1");
  AddLsa("a#1");
  AddLsa("b#1");
  // These two are globals, not members of the component. Their old values are kept and put back at
  // the end, so that other tests do not see 41 and 3.
  const uint16_t savedMax = g_wMaxLsaRef.exchange(41);
  const uint32_t savedFailures = g_dwRefFailures.exchange(3);

  // The kinds give the type of each cell in the row, one letter per column, which may differ from
  // the declared type, as report 3 shows. The 3600 of report 8 is not set by this test; the report
  // supplies it.
  const struct {
    int32_t id;
    std::vector<std::string> columns;
    std::vector<std::string> row;
    std::string kinds;
  } cases[] = {
      // Both columns are declared as text; the flood type is an integer.
      {3, {"id:S:255:4", "flood_type:S:255:4"}, {"me#1", "2"}, "SI"},
      {5, {"nbrnum:I:255:4"}, {"3"}, "I"},
      {6, {"lsadbnum:I:255:4", "MaxLsaRef:I:255:4", "RefFailures:I:255:4"}, {"2", "41", "3"},
       "III"},
      {8, {"floodtimes:I:255:4", "LsaMaxAge:I:255:4"}, {"77", "3600"}, "II"},
      {11, {"getaginglsanum:I:255:4"}, {"5"}, "I"},
  };
  for (const auto& c : cases) {
    ASSERT_EQ(Call(c.id), 0u) << c.id;
    EXPECT_EQ(ColumnDecls(answer), c.columns) << c.id;
    ASSERT_EQ(answer.RowCount(), 1u) << c.id;
    EXPECT_EQ(RowText(answer, 0), c.row) << c.id;
    // The text "2" would look the same from a text cell as from an integer one; only the kinds
    // tell them apart.
    EXPECT_EQ(RowKinds(answer, 0), c.kinds) << c.id;
  }
  g_wMaxLsaRef = savedMax;
  g_dwRefFailures = savedFailures;
}

// A queue that reports fixed counts.
class FixedQueue : public IEsbMessageQueue {
 public:
  int32_t QueryInterface(const char*, void**) override { return 0; }
  // The counting calls answer a constant and never delete, because the test keeps the queue on its
  // stack.
  int32_t AddRef() override { return 1; }
  int32_t Release() override { return 1; }
  IEsbMessage* Get(int32_t, IKnown**, int32_t) override { return nullptr; }
  int32_t Put(IEsbMessage*, IKnown*, int32_t) override { return -1; }
  // Differs from the maximum of 9, so that swapped columns would show.
  int32_t GetCount() override { return 4; }
  int32_t GetMaxCount() override { return 9; }
};

TEST_F(CounterReports, MsgListInfoAnswersMaxThenCurrentOrNoRowWithoutQueue) {
  const std::vector<std::string> columns = {"MaxMsgInQ:I:255:4", "MSGsInQ:I:255:4"};
  // No queue is set yet: the call still succeeds and declares its columns, but adds no cells.
  ASSERT_EQ(Call(17), 0u);
  EXPECT_EQ(ColumnDecls(answer), columns);
  EXPECT_TRUE(answer.Cells().empty());

  FixedQueue queue;
  ospf->m_pQueue = &queue;
  ASSERT_EQ(Call(17), 0u);
  EXPECT_EQ(ColumnDecls(answer), columns);
  ASSERT_EQ(answer.RowCount(), 1u);
  EXPECT_EQ(RowText(answer, 0), (std::vector<std::string>{"9", "4"}));
  // The component belongs to the fixture and outlives the local queue, so the pointer is cleared
  // before the queue goes out of scope.
  ospf->m_pQueue = nullptr;
}

}  // namespace
}  // namespace mgrtest
