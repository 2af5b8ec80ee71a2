// End-to-end scenarios: real plug-in copies on the simulated bus under the
// virtual clock, each showing one behaviour of the whole network.
#include <gtest/gtest.h>

#include "sim_fixture.h"
#include "simulator/fake_time.h"

namespace sim {
namespace {

using testing::BadPackets;
using testing::ExpectRoutesOk;
using testing::LsaSeq;
using testing::Shaped;
using testing::StartNetwork;

struct ShapeCase {
  const char* name;
  Shape shape;
  int nodes;
  int degree;
};

class ConvergesOnShape : public ::testing::TestWithParam<ShapeCase> {};

TEST_P(ConvergesOnShape, EveryDatabaseEqualAndRoutesOnShortestPaths) {
  const ShapeCase& c = GetParam();
  auto net = StartNetwork(Shaped(c.shape, c.nodes, c.degree));
  std::optional<uint64_t> at = net->RunUntilConverged(120000);
  ASSERT_TRUE(at) << net->CheckConverged().why;
  EXPECT_GT(*at, 0u);
  // Every node holds one LSA per node.
  for (const NodeDecl& n : net->topo().nodes)
    for (const NodeDecl& m : net->topo().nodes) EXPECT_TRUE(LsaSeq(*net, n.name, m.name)) << n.name << " lacks " << m.name;
  ExpectRoutesOk(*net);
}

INSTANTIATE_TEST_SUITE_P(BuiltInShapes, ConvergesOnShape,
                         ::testing::Values(ShapeCase{"line", Shape::kLine, 5, 0},
                                           ShapeCase{"ring", Shape::kRing, 6, 0},
                                           ShapeCase{"star", Shape::kStar, 6, 0},
                                           ShapeCase{"grid", Shape::kGrid, 9, 0},
                                           ShapeCase{"tree", Shape::kTree, 7, 2},
                                           ShapeCase{"random", Shape::kRandom, 12, 3},
                                           ShapeCase{"full", Shape::kFull, 5, 0}),
                         [](const auto& info) { return std::string(info.param.name); });

// Two triangles joined by one bridge:  a1-a2-a3 (triangle) -- b1-b2-b3.
Scenario Barbell() {
  return ParseScenario(R"(
nodes: [a1#1, a2#1, a3#1, b1#1, b2#1, b3#1]
links:
  - [a1#1, a2#1]
  - [a2#1, a3#1]
  - [a3#1, a1#1]
  - [b1#1, b2#1]
  - [b2#1, b3#1]
  - [b3#1, b1#1]
  - [a3#1, b1#1]
)");
}

TEST(Scenario, PartitionThatHeals) {
  auto net = StartNetwork(Barbell());
  ASSERT_TRUE(net->RunUntilConverged(60000));
  EXPECT_FALSE(net->QueryRoute(0, "b3#1").empty());

  net->Apply(ParseEventText("0s link-down a3#1 b1#1"));
  ASSERT_TRUE(net->RunUntilConverged(60000)) << net->CheckConverged().why;
  EXPECT_EQ(net->CheckConverged().components, 2);
  // Nothing routes across the cut, though the far side's LSAs are still held.
  EXPECT_TRUE(net->QueryRoute(0, "b3#1").empty());
  EXPECT_TRUE(net->QueryRoute(5, "a1#1").empty());
  EXPECT_TRUE(LsaSeq(*net, "a1#1", "b3#1"));
  ExpectRoutesOk(*net);

  net->Apply(ParseEventText("0s link-up a3#1 b1#1"));
  ASSERT_TRUE(net->RunUntilConverged(60000)) << net->CheckConverged().why;
  EXPECT_EQ(net->CheckConverged().components, 1);
  auto hop = net->QueryRoute(0, "b3#1");
  ASSERT_FALSE(hop.empty());
  EXPECT_EQ(hop[0].first, "a3#1");
  ExpectRoutesOk(*net);
  ASSERT_EQ(net->episodes().size(), 3u);
  for (const Episode& e : net->episodes()) EXPECT_TRUE(e.convergedMs) << e.cause;
}

TEST(Scenario, CrashedNodeRestartsAboveItsOldSequenceNumber) {
  auto net = StartNetwork(Shaped(Shape::kRing, 5));
  ASSERT_TRUE(net->RunUntilConverged(60000));
  // Some churn first, so that the old LSA's number is well above a fresh start's.
  for (const char* e : {"0s link-down n2#1 n3#1", "0s link-up n2#1 n3#1", "0s link-down n2#1 n3#1",
                        "0s link-up n2#1 n3#1"}) {
    net->Apply(ParseEventText(e));
    ASSERT_TRUE(net->RunUntilConverged(60000));
  }
  const uint32_t before = *LsaSeq(*net, "n0#1", "n2#1");
  net->Apply(ParseEventText("0s crash n2#1"));
  ASSERT_TRUE(net->RunUntilConverged(60000));
  EXPECT_TRUE(net->QueryRoute(0, "n2#1").empty());
  EXPECT_EQ(*LsaSeq(*net, "n0#1", "n2#1"), before);  // the old instance stays until it ages out

  net->Apply(ParseEventText("0s start n2#1"));
  ASSERT_TRUE(net->RunUntilConverged(60000)) << net->CheckConverged().why;
  std::optional<uint32_t> after = LsaSeq(*net, "n2#1", "n2#1");
  ASSERT_TRUE(after);
  EXPECT_GT(*after, before);  // the fresh copy took over above its old instance
  for (const char* viewer : {"n0#1", "n1#1", "n3#1", "n4#1"}) EXPECT_EQ(LsaSeq(*net, viewer, "n2#1"), after);
  ExpectRoutesOk(*net);
}

TEST(Scenario, GracefulStopWithdrawsAndRestartRejoins) {
  auto net = StartNetwork(Shaped(Shape::kLine, 4));
  ASSERT_TRUE(net->RunUntilConverged(60000));
  net->Apply(ParseEventText("0s stop n3#1"));
  ASSERT_TRUE(net->RunUntilConverged(60000)) << net->CheckConverged().why;
  EXPECT_FALSE(net->IsRunning(3));
  EXPECT_TRUE(net->QueryRoute(0, "n3#1").empty());
  ExpectRoutesOk(*net);
  net->Apply(ParseEventText("0s start n3#1"));
  ASSERT_TRUE(net->RunUntilConverged(60000)) << net->CheckConverged().why;
  ASSERT_FALSE(net->QueryRoute(0, "n3#1").empty());
  EXPECT_EQ(net->QueryRoute(0, "n3#1")[0].first, "n1#1");
  ExpectRoutesOk(*net);
}

TEST(Scenario, ProxiedNeighbourIsRoutedThroughItsProxy) {
  auto net = StartNetwork(ParseScenario(R"(
nodes:
  - a#1
  - b#1
  - c#1
  - {name: old#1, kind: proxied}
links:
  - [a#1, b#1]
  - [b#1, c#1]
  - [c#1, old#1]
)"));
  ASSERT_TRUE(net->RunUntilConverged(60000)) << net->CheckConverged().why;
  // Every node holds the proxy LSA that c's link implies, and routes to old#1 via c.
  for (const char* viewer : {"a#1", "b#1", "c#1"}) EXPECT_TRUE(LsaSeq(*net, viewer, "old#1")) << viewer;
  auto hop = net->QueryRoute(net->topo().IndexOf("a#1"), "old#1");
  ASSERT_FALSE(hop.empty());
  EXPECT_EQ(hop[0].first, "b#1");
  hop = net->QueryRoute(net->topo().IndexOf("c#1"), "old#1");
  ASSERT_FALSE(hop.empty());
  EXPECT_EQ(hop[0].first, "old#1");
  standin::MgrAnswer nbrs;
  ASSERT_EQ(net->CallManagement(net->topo().IndexOf("c#1"), 14, &nbrs), 0u);
  bool sawProxy = false;
  for (size_t r = 0; r < nbrs.RowCount(); ++r)
    if (nbrs.StringAt(r, 0) == "old#1") sawProxy = nbrs.StringAt(r, 5) == "Need Proxy";
  EXPECT_TRUE(sawProxy) << nbrs.RenderText();
  ExpectRoutesOk(*net);

  // The proxy goes: the proxied node becomes unreachable everywhere.
  net->Apply(ParseEventText("0s link-down c#1 old#1"));
  ASSERT_TRUE(net->RunUntilConverged(60000)) << net->CheckConverged().why;
  EXPECT_TRUE(net->QueryRoute(net->topo().IndexOf("a#1"), "old#1").empty());
  ExpectRoutesOk(*net);
}

// A proxied device forwards no packets: nodes joined only through it never
// hear of each other, and the route check expects no route between them.
TEST(Scenario, NodesJoinedOnlyThroughAProxiedDeviceLearnOnlyTheDevice) {
  auto net = StartNetwork(ParseScenario(R"(
nodes: [a#1, {name: p#1, kind: proxied}, c#1]
links: [[a#1, p#1], [c#1, p#1]]
)"));
  ASSERT_TRUE(net->RunUntilConverged(60000)) << net->CheckConverged().why;
  for (const char* from : {"a#1", "c#1"}) {
    const int i = net->topo().IndexOf(from);
    EXPECT_FALSE(net->QueryRoute(i, "p#1").empty()) << from;
    EXPECT_TRUE(net->QueryRoute(i, from[0] == 'a' ? "c#1" : "a#1").empty()) << from;
  }
  RouteCheck rc = CheckRoutes(*net, 1000, 1);
  EXPECT_EQ(rc.pairs, 4u);
  EXPECT_EQ(rc.missing, 0u) << (rc.failures.empty() ? "" : rc.failures[0]);
  EXPECT_TRUE(rc.Passed());
}

TEST(Scenario, Version1PeersTalkVersion1AndAcknowledgeEverything) {
  auto net = StartNetwork(ParseScenario(R"(
nodes:
  - a#1
  - b#1
  - c#1
  - {name: first#1, kind: v1}
links:
  - [a#1, b#1]
  - [b#1, c#1]
  - [b#1, first#1]
)"));
  // Converged includes every retransmission list empty, also towards and
  // at the version-1 peer: its acknowledgements were understood.
  ASSERT_TRUE(net->RunUntilConverged(60000)) << net->CheckConverged().why;
  EXPECT_GT(net->stats().version1.messages, 0u);
  for (const char* n : {"a#1", "b#1", "c#1", "first#1"}) EXPECT_EQ(BadPackets(*net, n), 0) << n;
  // Version-1 updates are acknowledged but never installed.
  EXPECT_FALSE(LsaSeq(*net, "a#1", "first#1"));
  standin::MgrAnswer nbrs;
  ASSERT_EQ(net->CallManagement(1, 14, &nbrs), 0u);
  bool old = false;
  for (size_t r = 0; r < nbrs.RowCount(); ++r)
    if (nbrs.StringAt(r, 0) == "first#1") old = nbrs.StringAt(r, 3) == "true";
  EXPECT_TRUE(old) << nbrs.RenderText();
  ExpectRoutesOk(*net);
}

TEST(Scenario, LossOnEveryLinkStillConverges) {
  Scenario sc = Shaped(Shape::kRing, 6);
  for (LinkDecl& l : sc.topo.links) l.faults.loss = 0.15;
  auto net = StartNetwork(std::move(sc), 3);
  ASSERT_TRUE(net->RunUntilConverged(600000)) << net->CheckConverged().why;
  EXPECT_GT(net->stats().lost.messages, 0u);
  ExpectRoutesOk(*net);
}

// A node stops just after a change of its LSA, under heavy loss,
// duplication, reordering and jitter, so that the change and the withdrawal
// travel at once, and copies of the change arrive after the withdrawal.
// Once the faults stop the network settles within a minute, with nothing
// left of the stopped node.
class StopUnderFaults : public ::testing::TestWithParam<uint64_t> {};

TEST_P(StopUnderFaults, SettlesSoonAfterTheFaultsStop) {
  GenParams g;
  g.shape = Shape::kRandom;
  g.nodes = 40;
  g.seed = 3;
  Scenario sc;
  sc.topo = Generate(g);
  for (LinkDecl& l : sc.topo.links) {
    l.faults.loss = 0.27;
    l.faults.duplicate = 0.1;
    l.faults.reorder = 0.3;
    l.faults.delayMs = 50;
    l.faults.jitterMs = 200;
  }
  auto net = StartNetwork(std::move(sc), GetParam());
  ASSERT_TRUE(net->RunUntilConverged(600000)) << net->CheckConverged().why;

  net->Apply(ParseEventText("0s link-down n0#1 n1#1"));
  net->RunFor(1000);
  net->Apply(ParseEventText("0s stop n0#1"));
  net->RunFor(60000);
  net->Apply(ParseEventText("0s faults * loss=0 duplicate=0 reorder=0 delay=0 jitter=0"));
  ASSERT_TRUE(net->RunUntilConverged(60000)) << net->CheckConverged().why;
  for (const NodeDecl& n : net->topo().nodes) {
    if (n.name != "n0#1") {
      EXPECT_FALSE(LsaSeq(*net, n.name, "n0#1")) << n.name;
    }
  }
  ExpectRoutesOk(*net);
}

INSTANTIATE_TEST_SUITE_P(Seeds, StopUnderFaults, ::testing::Values(2u, 3u, 4u));

TEST(Scenario, CorruptedPacketsAreRefusedAndTheNetworkRecovers) {
  Scenario sc = Shaped(Shape::kRing, 5);
  for (LinkDecl& l : sc.topo.links) l.faults.corrupt = 0.3;
  sc.events.push_back(ParseEventText("60s faults * corrupt=0"));
  auto net = StartNetwork(std::move(sc), 11);
  net->RunFor(60000);
  EXPECT_GT(net->stats().corrupted.messages, 0u);
  int32_t bad = 0;
  for (const NodeDecl& n : net->topo().nodes) bad += BadPackets(*net, n.name);
  EXPECT_GT(bad, 0);
  // Once the links are clean, every node still runs and the network settles.
  ASSERT_TRUE(net->RunUntilConverged(1200000)) << net->CheckConverged().why;
  for (size_t i = 0; i < net->topo().nodes.size(); ++i) EXPECT_TRUE(net->IsRunning(static_cast<int>(i)));
}

// Everything random in a run comes from its seed: faults, and through the
// deterministic time() the checksums and refresh intervals of the copies.
struct RunResult {
  std::string digest;
  uint64_t delivered;
  std::optional<uint64_t> converged;
};

RunResult Churn(uint64_t seed, int threads = 1) {
  Scenario sc = Shaped(Shape::kRandom, 10, 3);
  for (LinkDecl& l : sc.topo.links) {
    l.faults.loss = 0.1;
    l.faults.duplicate = 0.05;
    l.faults.reorder = 0.1;
    l.faults.jitterMs = 150;
  }
  for (const char* e : {"5s link-down n0#1 n1#1", "9s crash n4#1", "14s start n4#1", "15s group n2#1 3 1",
                        "20s link-up n0#1 n1#1"})
    sc.events.push_back(ParseEventText(e));
  auto net = StartNetwork(std::move(sc), seed, false, threads);
  net->RunFor(40000);
  return {net->digest().Hex(), net->stats().delivered.messages, net->episodes().back().convergedMs};
}

TEST(Determinism, TwoRunsOneDigest) {
  RunResult a = Churn(42);
  EXPECT_GT(DeterministicTimeCalls(), 0u) << "time() of the plug-in copies is not the simulator's";
  RunResult b = Churn(42);
  EXPECT_EQ(a.digest, b.digest);
  EXPECT_EQ(a.delivered, b.delivered);
  EXPECT_EQ(a.converged, b.converged);
  RunResult c = Churn(43);
  EXPECT_NE(a.digest, c.digest);
}

// Nodes stepped on several threads at once make the run one thread makes,
// event for event (CI runs this under ThreadSanitizer too).
TEST(Determinism, ThreadedPassesGiveTheSameRun) {
  const RunResult one = Churn(42);
  for (int threads : {2, 3}) {
    SCOPED_TRACE(threads);
    const RunResult many = Churn(42, threads);
    EXPECT_EQ(many.digest, one.digest);
    EXPECT_EQ(many.delivered, one.delivered);
    EXPECT_EQ(many.converged, one.converged);
  }
}

TEST(Determinism, OwnLsaChecksumsFollowTheSeed) {
  auto checksums = [](uint64_t seed) {
    auto net = StartNetwork(Shaped(Shape::kLine, 3), seed);
    EXPECT_TRUE(net->RunUntilConverged(60000));
    standin::MgrAnswer a;
    net->CallManagement(0, 1, &a);
    std::vector<int32_t> out;
    for (size_t r = 0; r < a.RowCount(); ++r) out.push_back(a.IntAt(r, 2));
    return out;
  };
  std::vector<int32_t> first = checksums(5);
  EXPECT_EQ(first, checksums(5));
  EXPECT_NE(first, checksums(6));
}

}  // namespace
}  // namespace sim
