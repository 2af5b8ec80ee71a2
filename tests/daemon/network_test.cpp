// Networks of ospf-busd processes on loopback: convergence against the
// simulator's oracle, a crash and a restart, application messages.
#include <atomic>
#include <map>
#include <set>

#include "tests/daemon/bus_lab.h"

namespace busd_test {
namespace {

constexpr auto kConverge = 40s;

// Node `i`'s sequence number for the LSA of `name` (GetTopo), or -1.
int64_t SeqOf(BusLab& lab, size_t i, const std::string& name) {
  json reply = lab.Ask(i, {{"op", "mgmt"}, {"func", "topo"}});
  if (!reply.value("ok", false)) return -1;
  for (const json& row : reply["answer"]["rows"])
    if (row.value("appname", "") == name) return row.value("sqo_no", -1);
  return -1;
}

void ExpectConverged(BusLab& lab, const std::vector<bool>& running) {
  std::string why;
  EXPECT_TRUE(WaitUntil([&] { return lab.RoutesMatchOracle(running, &why); }, kConverge, 250ms))
      << "last mismatch: " << why << "\n" << lab.Log(0);
}

TEST(BusNetwork, LinesAndRingsConvergeToTheOracleAndStopCleanly) {
  const struct {
    sim::Shape shape;
    int nodes;
  } cases[] = {{sim::Shape::kLine, 6}, {sim::Shape::kRing, 7}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(sim::ShapeName(c.shape)) + " of " + std::to_string(c.nodes));
    BusLab lab(Shape(c.shape, c.nodes));
    lab.StartAll();
    ExpectConverged(lab, std::vector<bool>(lab.Size(), true));
    // A node stopped with SIGTERM withdraws its LSA on the way out: its
    // neighbour's database drops it at once (a crashed node's stays).
    lab.Signal(1, SIGTERM);
    EXPECT_EQ(lab.Wait(1, 10s), std::optional<int>(0)) << lab.Log(1);
    EXPECT_TRUE(WaitUntil([&] { return SeqOf(lab, 0, lab.Node(1).name) == -1; }, 5s));
    // SIGTERM stops every node in the host's order, with exit status 0.
    for (size_t i = 0; i < lab.Size(); ++i)
      if (i != 1) lab.Signal(i, SIGTERM);
    for (size_t i = 0; i < lab.Size(); ++i) {
      if (i != 1) {
        EXPECT_EQ(lab.Wait(i, 10s), std::optional<int>(0)) << lab.Log(i);
      }
      EXPECT_NE(lab.Log(i).find("4004 OSPF::OnStop"), std::string::npos);
      EXPECT_FALSE(std::filesystem::exists(lab.Node(i).control.substr(6)));
    }
  }
}

TEST(BusNetwork, KilledNodeIsRoutedAroundAndRejoinsWithAHigherSequence) {
  BusLab lab(Shape(sim::Shape::kRing, 6));
  lab.StartAll();
  std::vector<bool> running(lab.Size(), true);
  ExpectConverged(lab, running);
  const std::string victim = lab.Node(1).name;
  // Some churn first (its neighbour n2 goes and comes back twice), so that
  // the victim's LSA number is well above what a fresh start reaches.
  const int64_t seqStart = SeqOf(lab, 0, victim);
  for (int round = 0; round < 2; ++round) {
    lab.Signal(2, SIGKILL);
    ASSERT_TRUE(lab.Wait(2, 5s));
    ASSERT_TRUE(WaitUntil([&] { return lab.FirstHop(1, lab.Node(2).name).empty(); }, 10s));
    lab.Start(2);
    ExpectConverged(lab, running);
  }
  ASSERT_TRUE(WaitUntil([&] { return SeqOf(lab, 0, victim) >= seqStart + 4; }, 10s));
  const int64_t seqBefore = SeqOf(lab, 0, victim);
  // From n0, n2 lies behind the victim; afterwards it must go the other way.
  ASSERT_EQ(lab.FirstHop(0, lab.Node(2).name), victim);

  lab.Signal(1, SIGKILL);
  ASSERT_EQ(lab.Wait(1, 5s), std::optional<int>(128 + SIGKILL));
  running[1] = false;
  ExpectConverged(lab, running);
  EXPECT_EQ(lab.FirstHop(0, lab.Node(2).name), lab.Node(5).name);

  lab.Start(1);
  running[1] = true;
  ExpectConverged(lab, running);
  EXPECT_TRUE(WaitUntil([&] { return SeqOf(lab, 0, victim) > seqBefore; }, 20s))
      << "before " << seqBefore << ", now " << SeqOf(lab, 0, victim);
}

// What node `i` says of the messages it sent.
json Forwarding(BusLab& lab, size_t i) { return lab.Ask(i, {{"op", "status"}})["forwarding"]; }

// Takes everything node `i` delivered until `want` messages came or the
// time is up: src/id -> how often.
std::map<uint64_t, int> Receive(BusLab& lab, size_t i, size_t want, std::chrono::milliseconds timeout) {
  std::map<uint64_t, int> seen;
  size_t total = 0;
  WaitUntil(
      [&] {
        json reply = lab.Ask(i, {{"op", "recv"}, {"timeout_ms", 200}, {"max", 1000}});
        for (const json& m : reply.value("messages", json::array())) {
          ++seen[m["id"].get<uint64_t>()];
          ++total;
        }
        return total >= want;
      },
      timeout, 0ms);
  return seen;
}

TEST(BusNetwork, MessagesArriveExactlyOnceAndEveryLossIsCounted) {
  BusLab lab(Shape(sim::Shape::kRing, 6));
  lab.StartAll();
  ExpectConverged(lab, std::vector<bool>(lab.Size(), true));
  const std::string dest = lab.Node(3).name;

  // Steady state: both equal-cost ways around the ring carry them.
  constexpr int kSteady = 300;
  std::set<std::string> vias;
  for (int k = 0; k < kSteady; ++k) {
    json reply = lab.Ask(0, {{"op", "send"}, {"to", dest}, {"app", "test"}, {"payload", std::to_string(k)}});
    ASSERT_TRUE(reply.value("ok", false)) << reply.dump();
    vias.insert(reply["via"].get<std::string>());
  }
  EXPECT_EQ(vias, (std::set<std::string>{lab.Node(1).name, lab.Node(5).name}));
  std::map<uint64_t, int> seen = Receive(lab, 3, kSteady, 10s);
  EXPECT_EQ(seen.size(), static_cast<size_t>(kSteady));
  for (const auto& [id, n] : seen) EXPECT_EQ(n, 1) << "message " << id;
  EXPECT_TRUE(WaitUntil([&] { return Forwarding(lab, 0).value("confirmed", 0) == kSteady; }, 5s));

  // A node on one of the ways hangs while messages flow, so that what was
  // sent its way piles up in it, then crashes.
  constexpr int kDuring = 600;
  uint64_t firstId = 0;
  int refused = 0;
  for (int k = 0; k < kDuring; ++k) {
    if (k == kDuring / 4) lab.Signal(1, SIGSTOP);
    if (k == kDuring / 2) lab.Signal(1, SIGKILL);
    json reply = lab.Ask(0, {{"op", "send"}, {"to", dest}, {"app", "test"}, {"payload", "x"}});
    ASSERT_TRUE(reply.contains("id")) << reply.dump();
    if (k == 0) firstId = reply["id"];
    if (!reply.value("ok", false)) ++refused;
    std::this_thread::sleep_for(2ms);
  }
  seen = Receive(lab, 3, kDuring - refused, 8s);
  for (const auto& [id, n] : seen) {
    EXPECT_EQ(n, 1) << "message " << id;
    EXPECT_GE(id, firstId);
  }
  // Every message the source accepted is settled within its window: as
  // confirmed or as unconfirmed. What did not arrive is among the latter.
  json fwd;
  ASSERT_TRUE(WaitUntil(
      [&] {
        fwd = Forwarding(lab, 0);
        return fwd.value("pending", 1) == 0;
      },
      10s));
  const int64_t accepted = kDuring - refused;
  const int64_t missing = accepted - static_cast<int64_t>(seen.size());
  EXPECT_EQ(fwd["confirmed"].get<int64_t>() + fwd["unconfirmed"].get<int64_t>(), kSteady + accepted)
      << fwd.dump();
  EXPECT_LE(missing, fwd["unconfirmed"].get<int64_t>()) << fwd.dump();
  EXPECT_LE(fwd["confirmed"].get<int64_t>() - kSteady, static_cast<int64_t>(seen.size()));
}

TEST(BusNetwork, ControlEndpointAnswersWhileTheNodeForwardsAFlood) {
  BusLab lab(Shape(sim::Shape::kLine, 3));
  lab.StartAll();
  ExpectConverged(lab, std::vector<bool>(lab.Size(), true));
  const std::string dest = lab.Node(2).name;
  std::atomic<bool> stop{false};
  std::atomic<int> sent{0};
  std::vector<std::thread> flood;
  for (int t = 0; t < 4; ++t) {
    flood.emplace_back([&] {
      busd::ControlClient client(lab.Node(0).control);
      std::string error;
      while (!stop.load()) {
        if (client.Request({{"op", "send"}, {"to", dest}, {"payload", std::string(1000, 'x')}}, 2000, &error))
          sent.fetch_add(1);
      }
    });
  }
  // The forwarding node and the sending node both answer status while
  // the flood lasts (a bound generous enough for sanitizer builds).
  int answered = 0;
  for (int k = 0; k < 40; ++k) {
    for (size_t i : {size_t{0}, size_t{1}}) {
      json status = lab.Ask(i, {{"op", "status"}}, 5000);
      if (status.value("ok", false)) ++answered;
    }
    std::this_thread::sleep_for(25ms);
  }
  stop.store(true);
  for (std::thread& t : flood) t.join();
  EXPECT_EQ(answered, 80);
  EXPECT_GT(sent.load(), 200);
  EXPECT_GT(lab.Ask(1, {{"op", "status"}})["forwarding"].value("forwarded", 0), 200);
}

}  // namespace
}  // namespace busd_test
