// Reports called from host threads while real work threads run the
// protocol: a small network of loaded copies of the plug-in converges and
// churns under the real clock. Run under ThreadSanitizer in CI.
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "host_standin/bus_messages.h"
#include "host_standin/loaded_node.h"
#include "host_standin/mgr_answer.h"
#include "host_standin/mgr_request.h"
#include "runtime/clock.h"

namespace {

namespace fs = std::filesystem;
constexpr uint32_t kFailed = 0xFFFFFFFFu;

// A star of real nodes: node 0 in the middle, the others its clients.
class ThreadedNet {
 public:
  explicit ThreadedNet(int n) {
    orvek::UseVirtualClock(false);
    for (int i = 0; i < n; ++i) {
      std::string error;
      std::string app = "node" + std::to_string(i);
      auto node = standin::LoadedNode::Create(standin::DefaultPluginPath(),
                                              standin::NodeSetup::Named(app, "1"), &error);
      if (!node) {
        ADD_FAILURE() << error;
        return;
      }
      names.push_back(app + "#1");
      nodes.push_back(std::move(node));
    }
    for (size_t i = 0; i < nodes.size(); ++i) {
      nodes[i]->Output().SetHandler([this, i](IEsbMessage* msg, IKnown*) { return Route(i, msg); });
    }
    for (auto& node : nodes) {
      node->Start();
      node->Post(standin::MakeRegisterConfirm());
    }
  }
  ~ThreadedNet() {
    // Stop every work thread before any node goes away.
    for (auto& node : nodes) node->Stop();
    for (auto& node : nodes) node->Output().SetHandler(nullptr);
    nodes.clear();
  }

  void Link(size_t hub, size_t leaf, bool down) {
    nodes[hub]->Post(standin::MakeNeighbourEvent(names[leaf].c_str(), "o2", 1, down));
    nodes[leaf]->Post(standin::MakeNeighbourEvent(names[hub].c_str(), "o2", 0, down));
  }

  std::vector<std::unique_ptr<standin::LoadedNode>> nodes;
  std::vector<std::string> names;

 private:
  int32_t Route(size_t from, IEsbMessage* msg) {
    std::string to = msg->GetItem(kTagPeer)->GetString(0);
    for (size_t i = 0; i < nodes.size(); ++i) {
      if (i != from && names[i] == to) {
        msg->GetItem(kTagPeer)->SetString(names[from].c_str(), 0);
        nodes[i]->Post(msg);
        return 0;
      }
    }
    msg->Release();
    return 0;
  }
};

uint32_t Call(IManager* mgr, int32_t id, standin::MgrAnswer& answer) {
  answer.Clear();
  standin::MgrRequest request = standin::MgrRequest::ForFunction(id);
  return mgr->CallFunc(&request, &answer);
}

// What every answer must be, whenever it is taken: whole rows of the
// declared kinds, and lists that a torn walk would break.
void CheckAnswer(int32_t id, uint32_t result, const standin::MgrAnswer& a, size_t nodes) {
  const size_t cols = a.Columns().size();
  if (id == 2 || id == 13) {
    EXPECT_EQ(result, kFailed);
    return;
  }
  EXPECT_EQ(result, 0u) << id;
  if (cols == 0) {
    EXPECT_TRUE(id == 4 || id == 16) << id;
    return;
  }
  EXPECT_EQ(a.Cells().size() % cols, 0u) << "incomplete row in " << id;
  if (id == 1) {  // GetTopo: names strictly ascending, at most one per node
    EXPECT_LE(a.RowCount(), nodes);
    for (size_t r = 1; r < a.RowCount(); ++r) EXPECT_LT(a.StringAt(r - 1, 0), a.StringAt(r, 0));
  }
  if (id == 14) {  // GetNbr
    EXPECT_LE(a.RowCount(), nodes - 1);
  }
  if (id == 6) {
    EXPECT_LE(a.IntAt(0, 0), static_cast<int32_t>(nodes));
  }
}

TEST(ThreadedReports, ReportsStayWholeWhileNetworkConvergesAndChurns) {
  const fs::path old = fs::current_path();
  const fs::path dir = fs::temp_directory_path() / ("mgr_threaded_" + std::to_string(::getpid()));
  fs::create_directories(dir);
  fs::current_path(dir);  // "PrintAVLTree" writes into the working directory
  {
    constexpr int kNodes = 4;
    ThreadedNet net(kNodes);
    ASSERT_EQ(net.nodes.size(), static_cast<size_t>(kNodes));
    for (size_t leaf = 1; leaf < kNodes; ++leaf) net.Link(0, leaf, false);

    std::atomic<bool> stop{false};
    std::atomic<int> calls{0};
    std::vector<std::thread> readers;
    for (int t = 0; t < 2; ++t) {
      readers.emplace_back([&, t] {
        standin::MgrAnswer answer;
        while (!stop.load()) {
          for (int32_t id = 0; id <= 17 && !stop.load(); ++id) {
            IManager* mgr = net.nodes[(id + t) % kNodes]->Manager();
            uint32_t result = Call(mgr, id, answer);
            CheckAnswer(id, result, answer, kNodes);
            calls.fetch_add(1);
          }
        }
      });
    }

    // Churn: one leaf goes down and comes back, several times.
    for (int round = 0; round < 4; ++round) {
      std::this_thread::sleep_for(std::chrono::milliseconds(300));
      net.Link(0, 1 + round % (kNodes - 1), true);
      std::this_thread::sleep_for(std::chrono::milliseconds(200));
      net.Link(0, 1 + round % (kNodes - 1), false);
    }

    // Then the network settles: every node holds every LSA and owes nothing.
    bool settled = false;
    standin::MgrAnswer answer;
    for (int wait = 0; wait < 600 && !settled; ++wait) {
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
      settled = true;
      for (auto& node : net.nodes) {
        Call(node->Manager(), 6, answer);
        const int32_t lsas = answer.IntAt(0, 0);
        Call(node->Manager(), 7, answer);
        settled = settled && lsas == kNodes && answer.IntAt(0, 0) == 0 && answer.IntAt(0, 1) == 0;
      }
    }
    stop = true;
    for (auto& r : readers) r.join();
    EXPECT_GT(calls.load(), 0);
    EXPECT_TRUE(settled) << "the network did not settle";

    // The hub reports the three leaves, the topology every node.
    Call(net.nodes[0]->Manager(), 5, answer);
    EXPECT_EQ(answer.IntAt(0, 0), kNodes - 1);
    Call(net.nodes[2]->Manager(), 1, answer);
    ASSERT_EQ(answer.RowCount(), static_cast<size_t>(kNodes));
    for (size_t r = 0; r < kNodes; ++r) EXPECT_EQ(answer.StringAt(r, 0), net.names[r]);
  }
  fs::current_path(old);
  fs::remove_all(dir);
}

// Start, stop and reports from different host threads at once, on a node
// that keeps its event history: every report the node offers, taken while
// two threads start it and one of them stops it again.
TEST(ThreadedReports, ThreadedStartStopAndReportsOverlap) {
  orvek::UseVirtualClock(false);
  for (int round = 0; round < 5; ++round) {
    standin::NodeSetup setup = standin::NodeSetup::Named("node" + std::to_string(round), "1");
    setup.plugin->Child("args").SetAttr("history", "1");
    std::string error;
    auto node = standin::LoadedNode::Create(standin::DefaultPluginPath(), std::move(setup), &error);
    ASSERT_NE(node, nullptr) << error;
    IManager* mgr = node->Manager();

    std::atomic<bool> stopped{false};
    std::thread reader([&] {
      standin::MgrAnswer answer;
      while (!stopped.load()) {
        for (int32_t id : {16, 0, 1, 5, 6, 7, 8, 9, 10, 11, 14, 15, 17}) {
          CheckAnswer(id, Call(mgr, id, answer), answer, 1);
        }
      }
    });
    std::thread second([&] { EXPECT_EQ(mgr->Control(1), 1); });
    EXPECT_EQ(mgr->Control(1), 1);
    second.join();
    EXPECT_EQ(mgr->Control(2), 1);
    stopped = true;
    reader.join();
    EXPECT_EQ(node->Log().WithCode(4003, "OSPF::OnStart").size(), 1u) << round;
    EXPECT_EQ(node->Log().WithCode(4004, "OSPF::OnStop").size(), 1u) << round;
  }
}

}  // namespace
