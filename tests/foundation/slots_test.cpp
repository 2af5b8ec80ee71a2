// The component's message-service slots, called as a host calls them.
#include <string>

#include "host_standin/bus_messages.h"
#include "node_fixture.h"

namespace {

using standin::OutputService;
using standin::StandinMessage;

// GetTypeCode is asked again after the reserved slots because Reserved3 returns nothing to check:
// the repeated 7 shows that the component still answers as before.
TEST_F(PluginTest, FixedAnswersOfTheSimpleSlots) {
  auto node = Up("alpha");
  ASSERT_TRUE(node);
  IOspfComponent* c = node->Component();
  EXPECT_EQ(c->GetTypeCode(), 7);
  EXPECT_EQ(c->Reserved1(), 0);
  EXPECT_EQ(c->Reserved2(), 0);
  c->Reserved3();
  EXPECT_EQ(c->GetTypeCode(), 7);
}

TEST_F(PluginTest, SetNameKeepsAtMost260Characters) {
  auto node = Load();
  ASSERT_NE(node->Instantiate(), nullptr);
  IOspfComponent* c = node->Component();
  EXPECT_STREQ(c->GetName(), "");
  struct Case {
    std::string given;
    std::string kept;
  } cases[] = {
      {"ospf-a", "ospf-a"},
      {std::string(260, 'n'), std::string(260, 'n')},
      {std::string(261, 'm'), std::string(260, 'm')},
      {std::string(1000, 'x'), std::string(260, 'x')},
      {"", ""},
  };
  // The cases share one component, so each name overwrites the one before it. 261 characters keep
  // the first 260, and the empty name follows a 260-character one, so a leftover of the longer
  // name would show.
  for (const Case& k : cases) {
    c->SetName(k.given.c_str());
    EXPECT_EQ(std::string(c->GetName()), k.kept) << k.given.size();
  }
  // The loop ended with an empty name. A real one goes in first, so that the empty result below
  // can only come from the null.
  c->SetName("before");
  c->SetName(nullptr);
  EXPECT_STREQ(c->GetName(), "");
}

TEST_F(PluginTest, BypassLinksOutputAndInputToEachOther) {
  auto node = Load();
  ASSERT_NE(node->Instantiate(), nullptr);
  IOspfComponent* c = node->Component();
  OutputService out("out"), in("in");
  EXPECT_EQ(c->Bypass(), 0);  // nothing linked: nothing to do

  EXPECT_EQ(c->SetOutput(&out), 0);
  EXPECT_EQ(c->Bypass(), 0);
  // With an output but no input linked, Bypass still calls the output's SetInput and passes null.
  EXPECT_EQ(out.SetInputCalls(), 1);
  EXPECT_EQ(out.LastSetInput(), nullptr);

  EXPECT_EQ(c->SetInput(&in), 0);
  EXPECT_EQ(c->Bypass(), 0);
  EXPECT_EQ(out.LastSetInput(), &in);
  EXPECT_EQ(in.LastSetOutput(), &out);
  // The output is told its input and the input is told its output. A SetInput call on the input
  // would mean the link was also made backwards.
  EXPECT_EQ(in.SetInputCalls(), 0);
}

TEST_F(PluginTest, PostMessageQueuesWithItsSender) {
  auto node = Up("alpha");
  ASSERT_TRUE(node && node->Queue());
  StandinMessage* msg = standin::MakeTyped(99);
  OutputService sender("sender");
  EXPECT_EQ(node->Component()->PostMessage(msg, &sender), 0);
  // A null message is answered with 0 like a real one but adds nothing, so the count below stays
  // at 1.
  EXPECT_EQ(node->Component()->PostMessage(nullptr, &sender), 0);
  ASSERT_EQ(node->Queue()->GetCount(), 1);
  IKnown* from = nullptr;
  IEsbMessage* got = node->Queue()->Get(0, &from, 0);
  EXPECT_EQ(got, msg);
  EXPECT_EQ(from, &sender);
  // Get passes the queued reference to its caller, who must release it.
  got->Release();
}

TEST_F(PluginTest, PostMessageWithoutAQueueReleasesTheMessage) {
  standin::NodeSetup setup = standin::NodeSetup::Named("alpha", "1");
  // Without the injected factory the component comes up with no queue, which the assertion below
  // confirms.
  setup.injectFactory = false;
  std::string error;
  auto node = standin::LoadedNode::Create(OSPF_PLUGIN_PATH, std::move(setup), &error);
  ASSERT_TRUE(node) << error;
  ASSERT_EQ(node->Queue(), nullptr);
  const int64_t before = StandinMessage::LiveCount();
  StandinMessage* msg = standin::MakeTyped(99);
  EXPECT_EQ(node->Component()->PostMessage(msg, nullptr), 0);
  // PostMessage answered 0 although nothing could be queued, so only the live count tells a
  // released message from a leaked one.
  EXPECT_EQ(StandinMessage::LiveCount(), before);
}

TEST_F(PluginTest, SendMsgStampsNamesAndHandsOverOrReleases) {
  enum Output { NONE, TAKES, REFUSES };
  struct Case {
    Output output;
    bool success;
    size_t kept;
  } cases[] = {{NONE, false, 0}, {TAKES, true, 1}, {REFUSES, false, 0}};
  for (const Case& k : cases) {
    auto node = Up("alpha");
    ASSERT_TRUE(node);
    IOspfComponent* c = node->Component();
    c->SetName("svc-a");
    // The node comes up with its output already linked, so only the NONE case has to take it away.
    if (k.output == NONE) c->SetOutput(nullptr);
    node->Output().SetRefuse(k.output == REFUSES);

    const int64_t before = StandinMessage::LiveCount();
    StandinMessage* msg = standin::MakeTyped(4);
    const int32_t result = c->SendMsg(msg);
    // Only zero or non-zero is compared: the test does not fix which code a failure returns.
    EXPECT_EQ(result == 0, k.success) << k.output;
    ASSERT_EQ(node->Output().KeptCount(), k.kept) << k.output;
    if (k.kept) {
      EXPECT_EQ(node->Output().Kept()[0], msg);
      EXPECT_EQ(msg->Field(kTagNames)->String(1), "svr#1");
      EXPECT_EQ(msg->Field(kTagNames)->String(2), "svc-a");
      EXPECT_EQ(node->Output().LastSender(), node->Instance());
      EXPECT_EQ(msg->RefCount(), 1);  // the output's, not two
      // This drops the output's reference, so the live count must return to its start in all three
      // cases, whoever released the message.
      node->Output().ClearKept();
    }
    EXPECT_EQ(StandinMessage::LiveCount(), before) << k.output;
  }
}

}  // namespace
