// The periodic loop under the virtual clock: which tasks run at which
// passes, the debug print, SendPending's order and the register thread's
// run, each driven from the test thread.
#include <set>

#include "component_fixture.h"
#include "ospf/packet_read.h"
#include "ospf/work_thread.h"

namespace dispatchtest {
namespace {

using WorkLoop = ComponentFixture;

struct Ran {
  bool aging, ddp, fast;
};

// One pass at `ms`; which timer tasks ran, read from their last-run marks.
Ran PassAt(OSPF& o, uint32_t ms) {
  // OSPFWork takes its time from the virtual clock, so the clock is set before the pass. The
  // component counts in ticks of 100 ms: 3200 ms gives an m_nNow of 32.
  orvek::SetVirtualTime(ms);
  uint32_t aging = o.m_nLastAging, ddp = o.m_nLastDdp, fast = o.m_nLastFast;
  EXPECT_EQ(o.OSPFWork(), 1);
  EXPECT_EQ(o.m_nNow, ms / 100);
  // A task counts as run only if its mark moved and now equals the current tick. At tick 0 a mark
  // of 0 cannot move, so that pass reports nothing.
  auto ran = [&](uint32_t before, uint32_t after) { return after != before && after == o.m_nNow; };
  return {ran(aging, o.m_nLastAging), ran(ddp, o.m_nLastDdp), ran(fast, o.m_nLastFast)};
}

TEST_F(WorkLoop, TasksRunWhenTheirPeriodHasPassed) {
  ASSERT_EQ(Init(), 1);
  std::set<uint32_t> aging, ddp, fast;
  // A pass every 100 ms, as with an idle queue, for five seconds.
  for (uint32_t t = 0; t <= 5000; t += 100) {
    Ran r = PassAt(*ospf, t);
    if (r.aging) aging.insert(t / 100);
    if (r.ddp) ddp.insert(t / 100);
    if (r.fast) fast.insert(t / 100);
  }
  // A task runs once more ticks than its period lie between its mark and now: over 10 for aging,
  // 15 for ddp and 5 for fast. Aging is skipped at tick 10, runs at 11 and sets its mark there, so
  // 22 is next. A fifth run, at 55, would lie past the last pass at tick 50.
  EXPECT_EQ(aging, (std::set<uint32_t>{11, 22, 33, 44}));
  EXPECT_EQ(ddp, (std::set<uint32_t>{16, 32, 48}));
  EXPECT_EQ(fast, (std::set<uint32_t>{6, 12, 18, 24, 30, 36, 42, 48}));
}

TEST_F(WorkLoop, FirstPassRunsWhatItsClockAlreadyExceeds) {
  const struct {
    uint32_t ms;
    Ran expect;
  } cases[] = {{500, {false, false, false}},
               {600, {false, false, true}},
               {1200, {true, false, true}},
               {2000, {true, true, true}}};
  for (const auto& c : cases) {
    // Zeroed marks make each row independent of the one before, and the tick itself is then the
    // elapsed time. Tick 12 exceeds 10 and 5 but not 15, so aging and fast run and ddp waits.
    ospf->m_nLastAging = ospf->m_nLastDdp = ospf->m_nLastFast = 0;
    Ran r = PassAt(*ospf, c.ms);
    EXPECT_EQ(r.aging, c.expect.aging) << c.ms;
    EXPECT_EQ(r.ddp, c.expect.ddp) << c.ms;
    EXPECT_EQ(r.fast, c.expect.fast) << c.ms;
  }
}

TEST_F(WorkLoop, DebugOffPrintsNothingAndAllocatesNothing) {
  ASSERT_EQ(Init(), 1);
  testing::internal::CaptureStdout();
  for (uint32_t t = 0; t <= 8000; t += 100) PassAt(*ospf, t);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  EXPECT_EQ(ospf->m_AR, nullptr);
  EXPECT_EQ(ospf->m_nLastPrint, 0u);
}

TEST_F(WorkLoop, DebugWithEmptyDatabasePrintsNothing) {
  ospf->m_bDebug = 1;  // no OnInit: no own LSA, an empty database
  testing::internal::CaptureStdout();
  PassAt(*ospf, 100);
  EXPECT_NE(ospf->m_AR, nullptr);
  EXPECT_EQ(ospf->m_nLastPrint, 0u);  // not due yet
  PassAt(*ospf, 3100);
  // The mark moves to 3100 / 100 = 31 although an empty database gives no output.
  EXPECT_EQ(ospf->m_nLastPrint, 31u);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
}

TEST_F(WorkLoop, DebugPrintShowsEachLsaWithItsLinks) {
  Configure();
  Args().SetAttr("debug", "1");
  ASSERT_EQ(Init(), 1);
  TNode* own = ospf->OwnLsa();
  ASSERT_NE(own, nullptr);
  {
    // A link on the own LSA, only to see it printed.
    ORVEK2::CAutoMutex lock(ospf->m_Lsdb.Lock());
    // Room for links comes first, then the entry, and the count last, so that m_wLinkNum never
    // covers an unfilled entry.
    ASSERT_TRUE(own->GrowLinks(5));
    LSALink& l = own->m_pLinks[0];
    l.byCost = 1;
    l.byRole = 1;
    l.byState = 1;
    ASSERT_TRUE(l.SetName("sub#3"));
    own->m_wLinkNum = 1;
  }
  ospf->m_nLastPrint = 0;
  testing::internal::CaptureStdout();
  PassAt(*ospf, 3200);
  std::string out = testing::internal::GetCapturedStdout();
  char line[160];
  // Built after the pass with the clock still at 3200 ms, so CurrentAge gives the age that was
  // printed.
  snprintf(line, sizeof line, "self#1     to self#1     age:%3d checksum:%d Seq:%d by:%d \n",
           own->CurrentAge(), own->m_wChecksum, static_cast<int32_t>(own->m_dwSeq),
           ospf->m_Lsdb.ParentNum(own));
  EXPECT_NE(out.find(line), std::string::npos) << out;
  EXPECT_NE(out.find("           sub#3  C Proxy\n"), std::string::npos) << out;
  EXPECT_EQ(out.front(), '\n');
  EXPECT_EQ(ospf->m_nLastPrint, 32u);
  {
    ORVEK2::CAutoMutex lock(ospf->m_Lsdb.Lock());
    own->m_wLinkNum = 0;
  }
}

TEST_F(WorkLoop, SendPendingSendsTheRequestBeforeTheUpdate) {
  ASSERT_EQ(Init(), 1);
  // CThread starts nothing under the virtual clock, so SendPending below still runs on the test
  // thread alone.
  ospf->StartWorkThread();
  CNbr* nbr = AddNbr("peer#1");
  nbr->AddRequest("far#1", ospf->m_pNameFree);
  Queue(nbr, ospf->OwnLsa());
  ospf->SendPending();

  auto sent = SentPackets();
  ASSERT_EQ(sent.size(), 2u);
  // Byte 0 of a packet is its version and byte 1 its type.
  EXPECT_EQ(sent[0][1], PKT_LSR);
  EXPECT_EQ(sent[1][1], PKT_LSU);
  EXPECT_EQ(ospf->m_nSendLsrPackets.load(), 1u);
  EXPECT_EQ(ospf->m_nSendLsuPackets.load(), 1u);
  EXPECT_EQ(ospf->m_nSendPackets.load(), 2u);
  for (IEsbMessage* m : output.Kept()) {
    EXPECT_EQ(standin::AsStandin(m)->Field(kTagPeer)->String(0), "peer#1");
  }
}

TEST_F(WorkLoop, OldArNeighboursGetVersionOnePackets) {
  ASSERT_EQ(Init(), 1);
  ospf->StartWorkThread();
  CNbr* nbr = AddNbr("old#1", true);
  nbr->AddRequest("far#1", ospf->m_pNameFree);
  ospf->SendPending();
  auto sent = SentPackets();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0][0], 1);
  EXPECT_EQ(sent[0].size(), kV1HeaderLen + kV1NameEntryLen);  // no trailer in version 1
}

struct RegisterCase {
  const char* what;
  int failFirst;  // CreateMessage failures before the first message
  int confirmAt;  // the bus confirms on this message (0: already confirmed)
  bool stopAsked;
  int64_t messages;
};

// The loop checks the stop flag before sending and the confirmation after it. That is why the
// first row still sends one message although it is confirmed from the start, while the last row
// sends none. In the third row four attempts fail and the fifth gives the one message.
const RegisterCase kRegister[] = {
    {"confirmed before the first check", 0, 0, false, 1},
    {"confirmed on the third message", 0, 3, false, 3},
    {"retries while no message can be made", 4, 0, false, 1},
    {"asked to end", 0, 0, true, 0},
};

class RegisterThread : public ComponentFixture, public testing::WithParamInterface<RegisterCase> {};

TEST_P(RegisterThread, SendsUntilConfirmed) {
  const RegisterCase& c = GetParam();
  ASSERT_EQ(Init(), 1);
  ospf->SetName("svc-ospf");
  int64_t seen = 0;
  output.SetHandler([&](IEsbMessage* msg, IKnown*) {
    standin::StandinMessage* s = standin::AsStandin(msg);
    EXPECT_EQ(s->HeadWhich(), 2);
    EXPECT_EQ(s->HeadType(), kMsgRegister);
    EXPECT_EQ(s->Field(kTagNames)->String(2), "svc-ospf");
    EXPECT_EQ(s->Field(kTagNames)->String(1), "svr#1");
    // Confirmation arrives while the message is being posted, so the loop finds it set right
    // after. The count is at least 1 here, so a confirmAt of 0 never matches.
    if (++seen == c.confirmAt) g_byRegistered = 1;
    msg->Release();
    return 0;
  });
  if (c.confirmAt == 0) g_byRegistered = 1;
  // Run loops on this thread, so whatever ends it has to be set beforehand or inside the handler.
  ospf->m_bRegStop = c.stopAsked ? 1 : 0;
  factory.FailNextMessages(c.failFirst);

  COSPFRigsterThread reg(ospf.get());
  EXPECT_EQ(reg.Run(), 0);  // on this thread: SleepX returns at once
  EXPECT_EQ(seen, c.messages);
  EXPECT_EQ(factory.MessagesRefused(), c.failFirst);
}

INSTANTIATE_TEST_SUITE_P(Cases, RegisterThread, testing::ValuesIn(kRegister),
                         CaseName<RegisterCase>);

// With the stop flag already set the loop takes nothing from the queue.
TEST_F(WorkLoop, WorkThreadLeavesAtOnceWhenStopped) {
  ASSERT_EQ(Init(), 1);
  ospf->PostMessage(standin::MakeTyped(7), nullptr);
  // Run is called directly, so the flag must be set first or the loop would not return. The posted
  // message stays queued.
  ospf->m_bStop = 1;
  COSPFThread loop(ospf.get());
  EXPECT_EQ(loop.Run(), 0);
  EXPECT_EQ(ospf->m_pQueue->GetCount(), 1);
  EXPECT_EQ(ospf->m_nRecvPackets.load(), 0u);
}

}  // namespace
}  // namespace dispatchtest
