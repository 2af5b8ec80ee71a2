// Two nodes in this process, each served by its own thread beside its
// plug-in's work and register threads: the places where threads meet
// (the outbox, route queries and management calls from the node's thread,
// control clients on the test's) for ThreadSanitizer.
#include <sys/eventfd.h>

#include "daemon/node_daemon.h"
#include "daemon/node_file.h"
#include "tests/daemon/bus_lab.h"

namespace busd_test {
namespace {

struct InProcessNode {
  std::unique_ptr<busd::NodeDaemon> node;
  int stopFd = eventfd(0, EFD_CLOEXEC);
  std::thread thread;

  void Stop() {
    const uint64_t one = 1;
    EXPECT_EQ(write(stopFd, &one, sizeof one), static_cast<ssize_t>(sizeof one));
    if (thread.joinable()) thread.join();
    node.reset();  // Shutdown: the component stops in the host's order
    close(stopFd);
  }
};

TEST(DaemonThreaded, TwoNodesInOneProcessExchangeMessages) {
  sim::Topology topo = Shape(sim::Shape::kLine, 2);
  ASSERT_EQ(topo.Finish(), "");
  const std::string dir = MakeTempDir();
  ASSERT_FALSE(dir.empty());
  const std::vector<busd::PlannedNode> plan = busd::PlanNodes(topo, {FreePort(), FreePort()}, dir);
  InProcessNode nodes[2];
  for (size_t i = 0; i < 2; ++i) {
    busd::NodeDaemon::OpenError kind;
    std::string error;
    nodes[i].node = busd::NodeDaemon::Open(busd::ParseNodeFile(plan[i].yaml, plan[i].file),
                                           OSPF_PLUGIN_PATH, &kind, &error);
    ASSERT_TRUE(nodes[i].node) << error;
  }
  for (InProcessNode& n : nodes) n.thread = std::thread([&n] { n.node->Run(n.stopFd); });

  busd::ControlClient a(plan[0].control);
  busd::ControlClient b(plan[1].control);
  std::string error;
  auto ask = [&](busd::ControlClient& c, const json& req) { return c.Request(req, 3000, &error).value_or(json::object()); };
  EXPECT_TRUE(WaitUntil(
      [&] { return !ask(a, {{"op", "route"}, {"dest", plan[1].name}}).value("routes", json::array()).empty(); },
      30s));
  for (int k = 0; k < 50; ++k)
    EXPECT_TRUE(ask(a, {{"op", "send"}, {"to", plan[1].name}, {"payload", std::to_string(k)}}).value("ok", false));
  size_t got = 0;
  EXPECT_TRUE(WaitUntil(
      [&] {
        got += ask(b, {{"op", "recv"}, {"timeout_ms", 100}, {"max", 100}}).value("messages", json::array()).size();
        return got >= 50;
      },
      10s, 0ms));
  EXPECT_EQ(got, 50u);
  EXPECT_EQ(ask(b, {{"op", "mgmt"}, {"func", "nbr"}})["answer"]["rows"].size(), 1u);

  for (InProcessNode& n : nodes) n.Stop();
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace busd_test
