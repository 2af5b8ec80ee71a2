// The pieces below the network: generated shapes, event texts and
// durations, and the bus's faults.
#include <gtest/gtest.h>

#include <deque>
#include <set>

#include "simulator/bus.h"
#include "simulator/events.h"
#include "simulator/generators.h"
#include "simulator/packet_buffers.h"

namespace sim {
namespace {

// Nodes reachable from node 0 over the links, as an undirected graph.
size_t Reachable(const Topology& t) {
  // Both ends must name declared nodes, because the result of `IndexOf` is used as an index
  // without a check.
  std::vector<std::vector<int>> adj(t.nodes.size());
  for (const LinkDecl& l : t.links) {
    adj[t.IndexOf(l.a.node)].push_back(t.IndexOf(l.b.node));
    adj[t.IndexOf(l.b.node)].push_back(t.IndexOf(l.a.node));
  }
  std::vector<bool> seen(t.nodes.size(), false);
  // The search starts at node 0 unconditionally, so the topology must have at least one node.
  std::deque<int> q{0};
  seen[0] = true;
  size_t n = 1;
  while (!q.empty()) {
    int v = q.front();
    q.pop_front();
    for (int u : adj[v])
      if (!seen[u]) {
        // Marked when queued, not when taken out: in a ring the far node is found from both sides
        // and would otherwise be counted twice.
        seen[u] = true;
        ++n;
        q.push_back(u);
      }
  }
  return n;
}

// `links` is the expected count. A ring of 6 has 6, but a ring of 2 has 1, as a second would
// repeat the same pair. A grid of 7 fills rows of 3, 3 and 1: 4 links across and 4 down make 8.
// The random shape reads `degree` as an average: 100 * 4 / 2 = 200.
struct ShapeCase {
  Shape shape;
  int nodes;
  int degree;
  size_t links;
};

// The parameterised runs register as Shapes/Generators, so the plain tests named Generators below
// form a suite of their own.
class Generators : public ::testing::TestWithParam<ShapeCase> {};

TEST_P(Generators, MakeConnectedShapesOfTheDeclaredSize) {
  const ShapeCase& c = GetParam();
  GenParams g;
  g.shape = c.shape;
  g.nodes = c.nodes;
  g.degree = c.degree;
  Topology t = Generate(g);
  ASSERT_EQ(t.nodes.size(), static_cast<size_t>(c.nodes));
  EXPECT_EQ(t.links.size(), c.links);
  // The right number of links does not prove the shape connected, since a cycle could stand beside
  // a separate node.
  EXPECT_EQ(Reachable(t), t.nodes.size());
  for (const LinkDecl& l : t.links) {
    // The lower-numbered end serves the other.
    EXPECT_LT(t.IndexOf(l.a.node), t.IndexOf(l.b.node));
    // `sees` is the role of the other end: a serves, so it sees a client.
    EXPECT_EQ(l.a.sees, Role::kClient);
    EXPECT_EQ(l.b.sees, Role::kServer);
    EXPECT_EQ(l.a.type, "o2");
  }
}

INSTANTIATE_TEST_SUITE_P(Shapes, Generators,
                         ::testing::Values(ShapeCase{Shape::kLine, 6, 0, 5},
                                           ShapeCase{Shape::kRing, 6, 0, 6},
                                           ShapeCase{Shape::kRing, 2, 0, 1},
                                           ShapeCase{Shape::kStar, 7, 0, 6},
                                           ShapeCase{Shape::kGrid, 9, 0, 12},
                                           ShapeCase{Shape::kGrid, 7, 0, 8},
                                           ShapeCase{Shape::kTree, 15, 2, 14},
                                           ShapeCase{Shape::kTree, 13, 3, 12},
                                           ShapeCase{Shape::kRandom, 100, 4, 200},
                                           ShapeCase{Shape::kFull, 5, 0, 10},
                                           ShapeCase{Shape::kLine, 1, 0, 0}));

TEST(Generators, RandomShapeFollowsTheSeed) {
  GenParams g;
  g.shape = Shape::kRandom;
  g.nodes = 50;
  // Collected into a set of name pairs, so two topologies compare equal whatever order their links
  // were made in.
  auto links = [](const Topology& t) {
    std::set<std::pair<std::string, std::string>> s;
    for (const LinkDecl& l : t.links) s.emplace(l.a.node, l.b.node);
    return s;
  };
  g.seed = 5;
  auto first = links(Generate(g));
  // A second call with the same parameters must repeat the result, so no random state may carry
  // over between calls.
  EXPECT_EQ(first, links(Generate(g)));
  g.seed = 6;
  EXPECT_NE(first, links(Generate(g)));
}

TEST(Generators, MarksVersion1PeersAndHangsProxiedLeaves) {
  GenParams g;
  g.shape = Shape::kRing;
  g.nodes = 6;
  g.v1 = 2;
  g.proxied = 3;
  Topology t = Generate(g);
  int v1 = 0, proxied = 0;
  for (const NodeDecl& n : t.nodes) {
    v1 += n.kind == NodeKind::kV1;
    proxied += n.kind == NodeKind::kProxied;
  }
  // Version-1 nodes are taken from the 6 ring nodes, while proxied ones are added, each with one
  // link: 6 + 3 = 9 nodes and 6 + 3 = 9 links.
  EXPECT_EQ(v1, 2);
  EXPECT_EQ(proxied, 3);
  EXPECT_EQ(t.nodes.size(), 9u);
  EXPECT_EQ(t.links.size(), 9u);
  EXPECT_EQ(Reachable(t), t.nodes.size());
  EXPECT_THROW(Generate(GenParams{Shape::kRing, 0}), std::invalid_argument);
}

TEST(EventText, ParsesDurationsAndRejectsTheRest) {
  // An empty `ms` means the text must be refused. A bare number counts as milliseconds. The
  // largest minute value gives 307445734561825 * 60000 = 18446744073709500000, just below 2^64;
  // one minute more would pass it.
  struct {
    const char* text;
    std::optional<uint64_t> ms;
  } cases[] = {{"250", 250},  {"250ms", 250}, {"30s", 30000}, {"1.5s", 1500}, {"2m", 120000},
               {"1h", 3600000}, {"", {}},      {"s", {}},      {"10x", {}},    {"1.5ms", {}},
               {"-3s", {}},   {"1.s", {}},
               // Times that would wrap around are refused, the largest that fits is not.
               {"307445734561826m", {}}, {"5124095576031h", {}}, {"307445734561825m", 18446744073709500000u}};
  for (const auto& c : cases) EXPECT_EQ(ParseDuration(c.text), c.ms) << c.text;
}

TEST(EventText, ParsesEveryKind) {
  Event e = ParseEventText("30s link-down a#1 b#1");
  EXPECT_EQ(e.kind, EventKind::kLinkDown);
  EXPECT_EQ(e.atMs, 30000u);
  EXPECT_EQ(e.node, "a#1");
  EXPECT_EQ(e.peer, "b#1");
  EXPECT_EQ(ParseEventText("1s link-up a#1 b#1").kind, EventKind::kLinkUp);
  EXPECT_EQ(ParseEventText("1s stop a#1").kind, EventKind::kStop);
  EXPECT_EQ(ParseEventText("1s crash a#1").kind, EventKind::kCrash);
  EXPECT_EQ(ParseEventText("1s start a#1").kind, EventKind::kStart);
  e = ParseEventText("2s group a#1 3 -1");
  EXPECT_EQ(e.kind, EventKind::kGroupFlag);
  EXPECT_EQ(e.index, 3);
  EXPECT_EQ(e.value, -1);
  e = ParseEventText("3s faults a#1 b#1 loss=0.5 delay=20ms reorder_window=1s");
  EXPECT_EQ(e.kind, EventKind::kFaults);
  EXPECT_DOUBLE_EQ(e.faults.loss, 0.5);
  EXPECT_EQ(e.faults.delayMs, 20u);
  EXPECT_EQ(e.faults.reorderMs, 1000u);
  // The star stands for every link and is stored as an empty node name.
  e = ParseEventText("3s faults * corrupt=0.1");
  EXPECT_TRUE(e.node.empty());
  EXPECT_DOUBLE_EQ(e.faults.corrupt, 0.1);
  // Besides broken syntax, these cover values out of range: a probability above 1, an index too
  // large for an int, and a value one below the 32-bit minimum.
  for (const char* bad : {"", "30s", "soon stop a#1", "1s stop", "1s stop a#1 b#1", "1s melt a#1",
                          "1s group a#1 x 1", "1s faults a#1 b#1 loss=2", "1s faults * fog=1",
                          "1s faults * loss", "1s group a#1 99999999999 1", "1s group a#1 1 -2147483649"})
    EXPECT_THROW(ParseEventText(bad), std::invalid_argument) << bad;
}

InFlight Packet(size_t bytes) {
  InFlight p;
  p.from = 0;
  p.to = 1;
  p.link = 0;
  p.msgType = 4;
  // The uniform fill lets the corruption test count changed bytes, and the size tells packets
  // apart in the ordering test.
  p.bytes.assign(bytes, 0xAB);
  return p;
}

TEST(BusFaults, LossDropsAndDuplicationCopies) {
  Rng rng(1);
  BusStats stats;
  Bus bus;
  FaultPlan lose;
  // A probability of 1.0 makes the outcome certain whatever the generator draws.
  lose.loss = 1.0;
  bus.Send(Packet(10), 0, lose, 100, rng, stats);
  EXPECT_EQ(bus.InFlightCount(), 0u);
  EXPECT_EQ(stats.lost.messages, 1u);
  FaultPlan dup;
  dup.duplicate = 1.0;
  bus.Send(Packet(10), 0, dup, 100, rng, stats);
  // Two packets are in flight, but the statistics below count only the extra copy. Sent at 0 with
  // a step of 100, the original is due at 1 and the copy at 101.
  ASSERT_EQ(bus.InFlightCount(), 2u);
  InFlight p;
  EXPECT_FALSE(bus.PopDue(0, &p));  // never before the next step
  ASSERT_TRUE(bus.PopDue(1, &p));
  EXPECT_FALSE(bus.PopDue(1, &p));  // the copy comes a step later
  ASSERT_TRUE(bus.PopDue(101, &p));
  EXPECT_EQ(stats.duplicated.messages, 1u);
}

TEST(BusFaults, CorruptionChangesExactlyOneByte) {
  Rng rng(3);
  BusStats stats;
  Bus bus;
  FaultPlan f;
  f.corrupt = 1.0;
  // Repeated because a corrupted byte must really differ: a random replacement that could equal
  // the old value would sometimes leave 0 changes.
  for (int i = 0; i < 50; ++i) {
    bus.Send(Packet(40), 0, f, 100, rng, stats);
    InFlight p;
    ASSERT_TRUE(bus.PopDue(1, &p));
    int changed = 0;
    for (uint8_t b : p.bytes) changed += b != 0xAB;
    EXPECT_EQ(changed, 1);
  }
  EXPECT_EQ(stats.corrupted.messages, 50u);
}

TEST(BusFaults, DelayAndReorderDecideDeliveryOrder) {
  Rng rng(7);
  BusStats stats;
  Bus bus;
  FaultPlan slow;
  slow.delayMs = 500;
  InFlight a = Packet(1), b = Packet(2);
  bus.Send(a, 0, slow, 100, rng, stats);
  bus.Send(b, 100, FaultPlan{}, 100, rng, stats);
  InFlight p;
  // Both packets are due by 1000, so the order of the pops shows that the earlier due time goes
  // first, not the earlier send.
  ASSERT_TRUE(bus.PopDue(1000, &p));
  EXPECT_EQ(p.bytes.size(), 2u);  // the later, undelayed packet overtakes
  ASSERT_TRUE(bus.PopDue(1000, &p));
  EXPECT_EQ(p.bytes.size(), 1u);
  // Held-back packets arrive within the window, in the order of their due times.
  FaultPlan shuffle;
  shuffle.reorder = 1.0;
  shuffle.reorderMs = 1000;
  for (size_t i = 1; i <= 20; ++i) bus.Send(Packet(i), 0, shuffle, 100, rng, stats);
  std::vector<size_t> order;
  while (bus.PopDue(1001, &p)) order.push_back(p.bytes.size());
  EXPECT_EQ(order.size(), 20u);
  // The sizes 1 to 20 were sent in rising order, so a sorted result would mean no reordering. The
  // fixed seed makes the outcome repeatable.
  EXPECT_FALSE(std::is_sorted(order.begin(), order.end()));
  EXPECT_EQ(stats.reordered.messages, 20u);
}

// A buffer given back comes out again with its storage, emptied; storage
// that is none or large is not kept.
TEST(PacketBuffers, KeptStorageIsTakenAgain) {
  // The store outlives a single test, so buffers kept earlier are drained first. A capacity of 0
  // tells that none is left.
  while (TakePacketBuffer().capacity() != 0) {
  }
  std::vector<uint8_t> small(300, 1);
  // Moving a vector hands over its storage, so this address identifies the same block when it
  // comes back.
  const uint8_t* at = small.data();
  KeepPacketBuffer(std::move(small));
  KeepPacketBuffer(std::vector<uint8_t>(100000, 2));
  KeepPacketBuffer({});
  std::vector<uint8_t> back = TakePacketBuffer();
  EXPECT_EQ(back.data(), at);
  EXPECT_TRUE(back.empty());
  EXPECT_GE(back.capacity(), 300u);
  // Nothing is left after one take, which shows that neither the 100000-byte buffer nor the empty
  // one was kept.
  EXPECT_EQ(TakePacketBuffer().capacity(), 0u);
}

TEST(TraceDigestTest, DependsOnTimeEndsAndBytes) {
  const uint8_t bytes[] = {1, 2, 3};
  // Each call digests a single packet from a fresh state, so two values can differ only through
  // the time, the sender or the last byte.
  auto digest = [&](uint64_t t, const char* from, uint8_t last) {
    TraceDigest d;
    uint8_t b[] = {bytes[0], bytes[1], last};
    d.Add(t, from, "b#1", 4, b, sizeof b);
    return d.Value();
  };
  EXPECT_EQ(digest(100, "a#1", 3), digest(100, "a#1", 3));
  EXPECT_NE(digest(100, "a#1", 3), digest(200, "a#1", 3));
  EXPECT_NE(digest(100, "a#1", 3), digest(100, "c#1", 3));
  EXPECT_NE(digest(100, "a#1", 3), digest(100, "a#1", 4));
}

}  // namespace
}  // namespace sim
