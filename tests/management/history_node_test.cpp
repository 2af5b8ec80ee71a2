// The history of a loaded node, as the host sees it: neighbour events
// recorded by the protocol and reported by function 16.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host_standin/bus_messages.h"
#include "host_standin/loaded_node.h"
#include "host_standin/mgr_answer.h"
#include "host_standin/mgr_request.h"
#include "runtime/clock.h"

namespace {

// Loads the plug-in as a node, feeds it neighbour events under a virtual clock and checks what
// function 16 answers. BringUp creates the node with an optional history setting, Neighbour posts
// one event and steps the node so that it is handled, and History fills the shared answer that the
// tests inspect. The virtual clock is switched on before a node exists and off only after the node
// is gone.
class HistoryNode : public ::testing::Test {
 protected:
  void SetUp() override { orvek::UseVirtualClock(true); }
  void TearDown() override {
    node.reset();
    orvek::UseVirtualClock(false);
  }

  // A null history leaves the attribute out, which is a separate case from "0". ASSERT_NE only
  // leaves this helper, so callers wrap it in ASSERT_NO_FATAL_FAILURE before they use node.
  void BringUp(const char* history) {
    standin::NodeSetup setup = standin::NodeSetup::Named("hub", "1");
    if (history) setup.plugin->Child("args").SetAttr("history", history);
    std::string error;
    node = standin::LoadedNode::Create(standin::DefaultPluginPath(), std::move(setup), &error);
    ASSERT_NE(node, nullptr) << error;
  }

  // The event is handled on the next step, at the current virtual time.
  void Neighbour(const char* name, bool down) {
    node->Post(standin::MakeNeighbourEvent(name, "o2", 1, down));
    node->Step();
  }

  uint32_t History() {
    answer.Clear();
    standin::MgrRequest request = standin::MgrRequest::ForFunction(16);
    return node->Manager()->CallFunc(&request, &answer);
  }

  std::unique_ptr<standin::LoadedNode> node;
  standin::MgrAnswer answer;
};

TEST_F(HistoryNode, CreatedAndDeletedTwiceGivesFourRowsInEventOrder) {
  orvek::SetVirtualTime(50000);
  ASSERT_NO_FATAL_FAILURE(BringUp("1"));
  ASSERT_EQ(node->Start(), 0);
  // Times count from the start at 50000 ms, not from zero: 3725000 ms is 1 h 2 min 5 s. The last
  // event comes 3786500 ms after the start, and its half second is dropped, giving 01: 03: 06.
  const struct {
    uint32_t advanceMs;
    bool down;
    const char* action;
    int32_t line;
    const char* time;
  } events[] = {
      {3725000, false, "Create Nbr", 431, "01: 02: 05"},
      {1000, true, "Delete Nbr", 504, "01: 02: 06"},
      {59000, false, "Create Nbr", 431, "01: 03: 05"},
      {1500, true, "Delete Nbr", 504, "01: 03: 06"},
  };
  for (const auto& e : events) {
    orvek::AdvanceVirtualTime(e.advanceMs);
    Neighbour("leaf#7", e.down);
  }
  ASSERT_EQ(History(), 0u);
  ASSERT_EQ(answer.Columns().size(), 5u);
  ASSERT_EQ(answer.RowCount(), std::size(events));
  for (size_t r = 0; r < std::size(events); ++r) {
    EXPECT_EQ(answer.StringAt(r, 0), "leaf#7") << r;
    EXPECT_EQ(answer.StringAt(r, 1), events[r].action) << r;
    EXPECT_EQ(answer.StringAt(r, 2), events[r].time) << r;
    EXPECT_EQ(answer.IntAt(r, 3), events[r].line) << r;
    EXPECT_EQ(answer.StringAt(r, 4), "ospf/ospf") << r;
  }
}

TEST_F(HistoryNode, HistoryOffRecordsNothingAndWritesNothing) {
  for (const char* setting : {static_cast<const char*>(nullptr), "0", "no"}) {
    ASSERT_NO_FATAL_FAILURE(BringUp(setting));
    ASSERT_EQ(node->Start(), 0);
    Neighbour("leaf#7", false);
    Neighbour("leaf#7", true);
    EXPECT_EQ(History(), 0u);
    EXPECT_TRUE(answer.Columns().empty()) << (setting ? setting : "(absent)");
    EXPECT_TRUE(answer.Cells().empty());
    node.reset();
  }
}

}  // namespace
