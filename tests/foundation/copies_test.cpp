// Independent copies of the library in one process, release of a running
// component, and stepping a component under the virtual clock.
#include <chrono>
#include <thread>

#include "host_standin/bus_messages.h"
#include "node_fixture.h"

namespace {

using standin::StandinMessage;

TEST_F(PluginTest, TwoCopiesAreIndependentComponents) {
  auto a = Up("alpha");
  auto b = Up("beta");
  ASSERT_TRUE(a && b);
  EXPECT_NE(a->CopyPath(), b->CopyPath());
  // Separate modules: separate code, separate singletons.
  EXPECT_NE(a->Info().init, b->Info().init);
  EXPECT_NE(a->Instance(), b->Instance());
  EXPECT_EQ(a->getInstance(), a->Instance());
  EXPECT_EQ(b->getInstance(), b->Instance());

  a->Component()->SetName("only-a");
  EXPECT_STREQ(b->Component()->GetName(), "ospf");

  ASSERT_TRUE(a->Queue() && b->Queue());
  EXPECT_EQ(a->Post(standin::MakeTyped(99)), 0);
  EXPECT_EQ(a->Queue()->GetCount(), 1);
  EXPECT_EQ(b->Queue()->GetCount(), 0);

  // Unloading one leaves the other working.
  a->Shutdown();
  EXPECT_EQ(b->Component()->GetTypeCode(), 7);
  EXPECT_EQ(b->Component()->SendMsg(standin::MakeTyped(4)), 0);
  EXPECT_EQ(b->Output().KeptCount(), 1u);

  // A new copy starts from clean module state.
  auto c = Load();
  ASSERT_NE(c->Instantiate(), nullptr);
  EXPECT_STREQ(c->Component()->GetName(), "");
}

// Registration messages (type 2) the node has sent so far.
int Registrations(standin::LoadedNode& node) {
  int n = 0;
  for (IEsbMessage* m : node.Output().Kept()) {
    auto* s = standin::AsStandin(m);
    if (s && s->Type() == kMsgRegister) ++n;
  }
  return n;
}

TEST_F(PluginTest, ThreadedReleaseStopsAndJoinsRunningThreads) {
  orvek::UseVirtualClock(false);
  auto node = Up("alpha");
  ASSERT_TRUE(node);
  ASSERT_EQ(node->Start(), 0);
  // The register thread sends until the bus confirms, which it never does.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (Registrations(*node) == 0 && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  ASSERT_GT(Registrations(*node), 0);

  // Straight to Release, both threads still running.
  node->ReleaseComponent();
  const int64_t posts = node->Output().PostCalls();
  std::this_thread::sleep_for(std::chrono::milliseconds(150));
  EXPECT_EQ(node->Output().PostCalls(), posts);  // nothing is left sending
  node->Shutdown();
}

TEST_F(PluginTest, ThreadedFullLifecycleUnderTheRealClock) {
  orvek::UseVirtualClock(false);
  const int64_t before = StandinMessage::LiveCount();
  {
    auto node = Up("alpha");
    ASSERT_TRUE(node);
    ASSERT_EQ(node->Start(), 0);
    for (int i = 0; i < 20; ++i) node->Post(standin::MakeTyped(99));
    node->Shutdown();  // OnStop, OnExit, Release, with both threads still busy
    EXPECT_EQ(node->Log().WithCode(4005, "OSPF::OnExit").size(), 1u);
  }
  EXPECT_EQ(StandinMessage::LiveCount(), before);  // nothing leaked or lost
}

TEST_F(PluginTest, StepDrainsTheQueueIntoTheComponent) {
  auto node = Up("alpha");
  ASSERT_TRUE(node);
  node->Start();  // starts nothing under the virtual clock
  const int64_t before = StandinMessage::LiveCount();
  for (int i = 0; i < 3; ++i) node->Post(standin::MakeTyped(99));
  EXPECT_EQ(node->Queue()->GetCount(), 3);
  EXPECT_EQ(node->Step(), 3);
  EXPECT_EQ(node->Queue()->GetCount(), 0);
  EXPECT_EQ(node->Queue()->GetMaxCount(), 3);
  EXPECT_EQ(StandinMessage::LiveCount() - static_cast<int64_t>(node->Output().KeptCount()),
            before);
  EXPECT_EQ(node->Step(), 0);

  const uint32_t t0 = GetTimeSinceStart();
  node->Drive(5, 200);
  EXPECT_EQ(GetTimeSinceStart() - t0, 1000u);
}

TEST_F(PluginTest, StepIsRefusedUnderTheRealClock) {
  auto node = Up("alpha");
  ASSERT_TRUE(node);
  orvek::UseVirtualClock(false);
  node->Post(standin::MakeTyped(99));
  EXPECT_LT(node->Step(), 0);
  EXPECT_EQ(node->Queue()->GetCount(), 1);
}

}  // namespace
