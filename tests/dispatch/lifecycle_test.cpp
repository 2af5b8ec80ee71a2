// OnStart, OnStop and OnExit under the virtual clock: no thread runs, so
// every effect is visible at once.
#include "component_fixture.h"
#include "ospf/work_thread.h"
#include "tests/support/alloc_fail.h"

namespace dispatchtest {
namespace {

using Lifecycle = ComponentFixture;

constexpr const char* kNoOwnName = "no own name: AppInfo lacks AppName or AppID";

TEST_F(Lifecycle, StartOnceThenStop) {
  ASSERT_EQ(Init(), 1);
  orvek::SetVirtualTime(12345);
  EXPECT_EQ(ospf->OnStart(), 0);
  EXPECT_EQ(ospf->m_nStartTime.load(), 12345u);
  EXPECT_EQ(ospf->m_nWorkBufSize, kWorkBufInitial);
  ASSERT_NE(ospf->m_pWorkBuf, nullptr);
  EXPECT_NE(ospf->m_pRegThread, nullptr);
  EXPECT_EQ(ospf->m_byRunState, RUN_STARTED);

  // Running: a second start does nothing, not even the log record.
  orvek::SetVirtualTime(20000);
  EXPECT_EQ(ospf->OnStart(), 0);
  EXPECT_EQ(ospf->m_nStartTime.load(), 12345u);
  EXPECT_EQ(log.WithCode(4003, "OSPF::OnStart").size(), 1u);

  testing::internal::CaptureStdout();
  EXPECT_EQ(ospf->OnStop(), 0);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "OSPF msg: OnStop done...\n");
  EXPECT_EQ(log.WithCode(4004, "OSPF::OnStop").size(), 1u);
  EXPECT_EQ(ospf->m_bStop.load(), 1);
  EXPECT_EQ(ospf->m_bRegStop.load(), 1);

  // The withdrawal waits in the component's own queue, sent by the component.
  IEsbMessageQueue* q = ospf->m_pQueue;
  ASSERT_EQ(q->GetCount(), 1);
  IKnown* sender = nullptr;
  Msg withdrawal(standin::AsStandin(q->Get(0, &sender, 0)));
  ASSERT_NE(withdrawal, nullptr);
  EXPECT_EQ(withdrawal->Type(), kMsgWithdraw);
  EXPECT_EQ(sender, static_cast<IKnown*>(ospf.get()));
  // A host driving the slots itself hands it over.
  EXPECT_EQ(ospf->DealMessage(withdrawal.get()), 0);
  EXPECT_EQ(ospf->m_bStopping, 1);

  // A restart would run a loop that leaves at once: refused.
  EXPECT_EQ(ospf->OnStart(), -1);
  EXPECT_EQ(log.WithCode(4003, "OSPF::OnStart").size(), 2u);
  EXPECT_EQ(ospf->m_byRunState, RUN_STOPPED);

  EXPECT_EQ(ospf->OnExit(), 0);
  EXPECT_EQ(log.WithCode(4005, "OSPF::OnExit").size(), 1u);
}

TEST_F(Lifecycle, StartRefused) {
  enum Pub { FULL, NO_ID, NO_APP_INFO };
  const struct {
    const char* what;
    bool factory;
    std::string appName;
    Pub pub;
    const char* reason;  // text of the 4014 record, null: none
  } cases[] = {
      {"no queue: no factory", false, "self", FULL, nullptr},
      {"no thread object: name too long", true, std::string(33, 'a'), FULL, nullptr},
      {"no own name: AppID missing", true, "self", NO_ID, kNoOwnName},
      {"no own name: no AppInfo", true, "self", NO_APP_INFO, kNoOwnName},
  };
  // Each case's "pub" tree outlives the component that borrows it.
  std::vector<std::unique_ptr<standin::ConfigNode>> trees;
  for (const auto& c : cases) {
    TearDown();
    SetUp();
    log.Clear();
    if (!c.factory) ospf->m_pFactory = nullptr;
    if (c.pub == FULL) {
      Configure(c.appName);
    } else {
      trees.push_back(std::make_unique<standin::ConfigNode>());
      standin::ConfigNode& bare = *trees.back();
      if (c.pub == NO_ID) bare.Child("AppInfo").SetAttr("AppName", c.appName);
      plugin.Child("args");
      ospf->m_pPubCfg = &bare;
      ospf->m_pPluginCfg = &plugin;
    }
    testing::internal::CaptureStdout();
    ospf->OnInit();
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(ospf->OnStart(), -1) << c.what;
    EXPECT_EQ(log.WithCode(4003, "OSPF::OnStart").size(), 1u) << c.what;
    const auto refused = log.WithCode(4014, "OSPF::OnStart");
    ASSERT_EQ(refused.size(), c.reason ? 1u : 0u) << c.what;
    if (c.reason) {
      EXPECT_EQ(refused[0].text1, c.reason) << c.what;
    }
    EXPECT_EQ(ospf->m_pWorkBuf, nullptr) << c.what;
    EXPECT_EQ(ospf->m_pRegThread, nullptr) << c.what;
    EXPECT_NE(ospf->m_byRunState, RUN_STARTED) << c.what;
  }
}

// A thread object whose thread cannot be made: the start is reported and
// refused, and the component can be started once a thread can be had.
TEST_F(Lifecycle, ThreadStartFailureIsReportedAndLeavesTheComponentStartable) {
#if defined(_WIN32)
  GTEST_SKIP() << "the runtime DLL allocates with its own operator new";
#else
  ASSERT_EQ(Init(), 1);
  delete ospf->m_pThread;
  {
    alloc_fail::Guard fail(1, 1);  // the thread object, then its state in the runtime
    ospf->m_pThread = new (std::nothrow) COSPFThread(ospf.get());
    ASSERT_EQ(fail.Failed(), 1);
  }
  ASSERT_NE(ospf->m_pThread, nullptr);
  EXPECT_EQ(ospf->OnStart(), 3);
  const auto refused = log.WithCode(4014, "OSPF::OnStart");
  ASSERT_EQ(refused.size(), 1u);
  EXPECT_EQ(refused[0].text1, "the work thread could not be started");
  EXPECT_EQ(ospf->m_byRunState, RUN_CREATED);
  EXPECT_EQ(ospf->m_pRegThread, nullptr);

  delete ospf->m_pThread;
  ospf->m_pThread = new COSPFThread(ospf.get());
  EXPECT_EQ(ospf->OnStart(), 0);
  EXPECT_EQ(ospf->m_byRunState, RUN_STARTED);
  EXPECT_NE(ospf->m_pRegThread, nullptr);
  EXPECT_EQ(log.WithCode(4003, "OSPF::OnStart").size(), 2u);
  EXPECT_EQ(log.WithCode(4014).size(), 1u);
#endif
}

TEST_F(Lifecycle, StopWithoutFactoryPostsNothing) {
  ASSERT_EQ(Init(), 1);
  ASSERT_EQ(ospf->OnStart(), 0);
  ospf->m_pFactory = nullptr;
  testing::internal::CaptureStdout();
  EXPECT_EQ(ospf->OnStop(), 0);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "OSPF msg: OnStop done...\n");
  EXPECT_EQ(ospf->m_pQueue->GetCount(), 0);
  EXPECT_EQ(ospf->m_bStop.load(), 1);
}

// A failed message for the withdrawal still stops the component.
TEST_F(Lifecycle, StopWhenNoMessageCanBeMade) {
  ASSERT_EQ(Init(), 1);
  ASSERT_EQ(ospf->OnStart(), 0);
  factory.FailNextMessages(1);
  testing::internal::CaptureStdout();
  EXPECT_EQ(ospf->OnStop(), 0);
  testing::internal::GetCapturedStdout();
  EXPECT_EQ(ospf->m_pQueue->GetCount(), 0);
  EXPECT_EQ(ospf->m_byRunState, RUN_STOPPED);
}

}  // namespace
}  // namespace dispatchtest
