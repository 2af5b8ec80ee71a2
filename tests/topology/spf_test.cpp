// CalcSPF on small hand-built graphs: costs, parent lists and their order.
#include <gtest/gtest.h>

#include <cstring>

#include <string>
#include <vector>

#include "net_plan.h"
#include "tests/support/alloc_fail.h"
#include "topo_fixture.h"

namespace topo_test {
namespace {

struct NodeDef {
  std::string name;
  std::vector<LinkDef> links;
};

struct Expect {
  std::string name;
  int key;  // -1: not reached
  std::vector<std::string> parents;
};

struct SpfCase {
  const char* title;
  std::vector<NodeDef> nodes;  // inserted in this order; "own#1" is the root
  std::vector<Expect> expect;
};

// m#01..m#11 lie at distances 1..11 and each offers d the same cost 12, so
// they are settled in name order and all before d.
std::vector<NodeDef> ElevenParents() {
  std::vector<NodeDef> nodes = {{"own#1", {}}, {"d#1", {}}};
  for (int i = 1; i <= 11; ++i) {
    const std::string m = std::string("m#") + (i < 10 ? "0" : "") + std::to_string(i);
    nodes[0].links.push_back({m, static_cast<uint8_t>(i)});
    nodes.push_back({m, {{"d#1", static_cast<uint8_t>(12 - i)}}});
  }
  return nodes;
}

std::vector<NodeDef> CheaperAfterTenCostlier() {
  std::vector<NodeDef> nodes = {{"own#1", {}}, {"d#1", {}}, {"c#1", {{"d#1", 1}}}};
  for (int i = 0; i < 10; ++i) {
    const std::string m = "m#" + std::to_string(i);
    nodes[0].links.push_back({m, 1});
    nodes.push_back({m, {{"d#1", 9}}});
  }
  nodes[0].links.push_back({"c#1", 2});
  return nodes;
}

const SpfCase kCases[] = {
    {"TwoEqualPathsInSettleOrder",
     {{"own#1", To({"a#1", "b#1"})}, {"a#1", To({"d#1"})}, {"b#1", To({"d#1"})}, {"d#1", {}}},
     {{"own#1", 0, {}}, {"a#1", 1, {"own#1"}}, {"b#1", 1, {"own#1"}}, {"d#1", 2, {"a#1", "b#1"}}}},
    // z is inserted into the queue first, so it is settled first: not by name.
    {"TieBrokenByQueueNotName",
     {{"own#1", To({"z#1", "a#1"})}, {"a#1", To({"d#1"})}, {"z#1", To({"d#1"})}, {"d#1", {}}},
     {{"d#1", 2, {"z#1", "a#1"}}}},
    {"ElevenEqualParentsKeepTen",
     ElevenParents(),
     {{"d#1", 12, {"m#01", "m#02", "m#03", "m#04", "m#05", "m#06", "m#07", "m#08", "m#09", "m#10"}},
      {"m#11", 11, {"own#1"}}}},
    // b is settled after a but offers d the cheaper path: only b stays.
    {"CheaperPathAfterCostlier",
     {{"own#1", {{"a#1", 1}, {"b#1", 3}}}, {"a#1", {{"d#1", 5}}}, {"b#1", {{"d#1", 1}}}, {"d#1", {}}},
     {{"d#1", 4, {"b#1"}}}},
    // Ten costlier offers fill the slots before the cheap one arrives.
    {"CheaperPathAfterTenCostlier", CheaperAfterTenCostlier(), {{"d#1", 3, {"c#1"}}}},
    {"CostZeroAndCost200",
     {{"own#1", {{"a#1", 0}, {"x#1", 200}}}, {"a#1", {{"b#1", 0}}}, {"b#1", {}},
      {"x#1", {{"y#1", 200}}}, {"y#1", {}}},
     {{"a#1", 0, {"own#1"}}, {"b#1", 0, {"a#1"}}, {"x#1", 200, {"own#1"}}, {"y#1", 400, {"x#1"}}}},
    {"WithdrawnLinkIsNoEdge",
     {{"own#1", {{"a#1", 1, kLinkWithdrawn}, {"b#1", 1, kLinkProxy}}}, {"a#1", {}}, {"b#1", {}}},
     {{"a#1", -1, {}}, {"b#1", 1, {"own#1"}}}},
    {"WithdrawnLinkBypassed",
     {{"own#1", {{"a#1", 1, kLinkWithdrawn}, {"b#1"}}}, {"b#1", To({"a#1"})}, {"a#1", {}}},
     {{"a#1", 2, {"b#1"}}}},
    {"LinkToMissingNameIgnored",
     {{"own#1", To({"ghost#1", "a#1"})}, {"a#1", To({"ghost#2"})}},
     {{"a#1", 1, {"own#1"}}}},
    {"SelfAndBackLinksRecordNothing",
     {{"own#1", To({"own#1", "a#1"})}, {"a#1", To({"a#1", "own#1"})}},
     {{"own#1", 0, {}}, {"a#1", 1, {"own#1"}}}},
    {"DuplicateLinkRecordsParentTwice",
     {{"own#1", To({"a#1", "a#1"})}, {"a#1", {}}},
     {{"a#1", 1, {"own#1", "own#1"}}}},
    {"UnreachableIsland",
     {{"own#1", To({"a#1"})}, {"a#1", {}}, {"i#1", To({"j#1"})}, {"j#1", To({"i#1", "own#1"})}},
     {{"i#1", -1, {}}, {"j#1", -1, {}}}},
};

class SpfTable : public ::testing::TestWithParam<SpfCase> {};

TEST_P(SpfTable, CostsAndParents) {
  const SpfCase& c = GetParam();
  Graph g;
  for (const NodeDef& n : c.nodes) g.Add(n.name, n.links);
  g.m_db.CalcSPF();
  for (const Expect& e : c.expect) {
    SCOPED_TRACE(e.name);
    const TNode* n = g.Node(e.name);
    ASSERT_NE(n, nullptr);
    if (e.key < 0) {
      EXPECT_EQ(g.m_db.SpfState(n), SPF_UNSEEN);
    } else {
      EXPECT_EQ(g.m_db.SpfState(n), SPF_SETTLED);
      EXPECT_EQ(g.m_db.SpfKey(n), static_cast<uint32_t>(e.key));
    }
    EXPECT_EQ(g.Parents(e.name), e.parents);
  }
}

INSTANTIATE_TEST_SUITE_P(Graphs, SpfTable, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.title); });

TEST(Spf, WithoutOwnLsaNothingIsReached) {
  for (bool withOwner : {true, false}) {
    Graph g("absent#1");
    if (!withOwner) g.m_db.SetOwner(nullptr);
    g.Add("own#1", To({"a#1"}));
    g.Add("a#1", To({"own#1"}));
    g.m_db.CalcSPF();
    for (const char* name : {"own#1", "a#1"}) {
      EXPECT_EQ(g.m_db.SpfState(g.Node(name)), SPF_UNSEEN) << name;
      EXPECT_EQ(g.m_db.ParentNum(g.Node(name)), 0) << name;
    }
  }
}

// A rerun starts from scratch: a node cut off since the last run loses its
// parents, and the round-robin positions return to 0.
TEST(Spf, RerunResetsParentsAndPositions) {
  Graph g;
  TNode* own = g.Add("own#1", To({"a#1", "b#1"}));
  g.Add("a#1", To({"d#1"}));
  g.Add("b#1", To({"d#1"}));
  g.Add("d#1");
  g.m_db.CalcSPF();
  g.Query("d#1");
  EXPECT_EQ(g.m_db.SpfVertex(g.Node("d#1"))->m_byNextParent, 1);
  g.m_db.CalcSPF();
  EXPECT_EQ(g.m_db.SpfVertex(g.Node("d#1"))->m_byNextParent, 0);
  EXPECT_EQ(g.Parents("d#1"), (std::vector<std::string>{"a#1", "b#1"}));

  g.Relink(own, To({"a#1"}));
  g.Relink(g.Node("a#1"), {});
  g.m_db.CalcSPF();
  EXPECT_EQ(g.m_db.SpfState(g.Node("d#1")), SPF_UNSEEN);
  EXPECT_TRUE(g.Parents("d#1").empty());
  EXPECT_TRUE(g.Parents("b#1").empty());
  EXPECT_EQ(g.m_db.SpfKey(g.Node("own#1")), 0u);
}

// Links rewritten in place between runs (a received instance replacing the
// stored one) are followed as they now read, though the database's set of
// LSAs did not change.
TEST(Spf, LinksChangedInPlaceBetweenRuns) {
  Graph g;
  TNode* own = g.Add("own#1", To({"a#1"}));
  g.Add("a#1", To({"c#1"}));
  g.Add("b#1");
  g.Add("c#1");
  g.m_db.CalcSPF();
  EXPECT_EQ(g.Parents("c#1"), std::vector<std::string>{"a#1"});

  g.Relink(own, To({"b#1"}));
  g.m_db.CalcSPF();
  EXPECT_EQ(g.m_db.SpfState(g.Node("a#1")), SPF_UNSEEN);
  EXPECT_EQ(g.Parents("b#1"), std::vector<std::string>{"own#1"});

  g.Relink(own, To({"b#1", "ghost#1", "a#1", "c#1"}));  // more links than before
  g.m_db.CalcSPF();
  EXPECT_EQ(g.Parents("c#1"), std::vector<std::string>{"own#1"});
  EXPECT_EQ(g.m_db.SpfKey(g.Node("a#1")), 1u);
}

// Each parent entry carries the flag of the neighbour record bearing the
// node's own name (the first such record); 0 without one. Names alike in
// their first bytes and large tables must not confuse it.
struct FlagCase {
  const char* title;
  int fillers;  // extra neighbour records ahead of the named ones
};

class SpfFlags : public ::testing::TestWithParam<FlagCase> {};

TEST_P(SpfFlags, ParentFlagsFromNeighbourRecord) {
  Graph g;
  for (int i = 0; i < GetParam().fillers; ++i) g.AddNbr("filler#" + std::to_string(i), 1);
  g.AddNbr("longname#1", 1);
  g.AddNbr("longname#1", 0);  // a second record of the name does not count
  g.AddNbr("longnamf#2", 1);
  g.AddNbr("s#1", 1);
  g.Add("own#1", To({"longname#1", "longname#1", "longname#2", "s#1", "s"}));
  g.Add("longname#1", To({"c#1"}));
  g.Add("longname#2", To({"c#1"}));
  g.Add("s#1");  // its name is interned: nothing after the terminator
  g.Add("s");
  g.Add("c#1");
  g.m_db.CalcSPF();
  const std::vector<std::pair<std::string, std::vector<int>>> want = {
      {"longname#1", {1, 1}}, {"longname#2", {0}}, {"s#1", {1}}, {"s", {0}}, {"c#1", {0, 0}}};
  for (const auto& [name, flags] : want) {
    const TSpfVertex* v = g.m_db.SpfVertex(g.Node(name));
    ASSERT_NE(v, nullptr) << name;
    ASSERT_EQ(v->m_byParentNum, flags.size()) << name;
    for (size_t i = 0; i < flags.size(); ++i) EXPECT_EQ(v->m_byParentFlag, flags[i]) << name;
  }
}

INSTANTIATE_TEST_SUITE_P(Tables, SpfFlags,
                         ::testing::Values(FlagCase{"Small", 0}, FlagCase{"Large", 700}),
                         [](const auto& info) { return std::string(info.param.title); });

// Parents past the two a vertex holds go to the run's pool. Without memory
// for a block of it the run leaves nothing reached (never a short parent
// list) and keeps no inputs, so the next run is a full one.
TEST(Spf, NoMemoryForParentsLeavesNothingReached) {
  Graph g;
  g.Add("own#1", To({"a#1", "b#1", "c#1"}));
  g.Add("a#1", To({"d#1"}));
  g.Add("b#1", To({"d#1"}));
  TNode* c = g.Add("c#1", To({"x#1"}));
  g.Add("d#1");
  g.Add("x#1");
  g.m_db.CalcSPF();
  ASSERT_EQ(g.Parents("d#1"), (std::vector<std::string>{"a#1", "b#1"}));

  g.Relink(c, To({"d#1"}));  // a third parent: the pool's first block
  {
    alloc_fail::Guard fail(0, 1);
    g.m_db.CalcSPF();
    ASSERT_EQ(fail.Failed(), 1);
  }
  for (const TNode* n = g.m_db.Head(); n != nullptr; n = static_cast<const TNode*>(n->Next())) {
    EXPECT_EQ(g.m_db.SpfState(n), SPF_UNSEEN) << n->Name();
    EXPECT_EQ(g.m_db.ParentNum(n), 0) << n->Name();
  }
  EXPECT_TRUE(g.Query("d#1").empty());
  g.m_db.CalcSPF();
  EXPECT_EQ(g.Parents("d#1"), (std::vector<std::string>{"a#1", "b#1", "c#1"}));
  EXPECT_EQ(g.Query("d#1"), Hops({"a#1", "a#1", "b#1", "c#1"}));
}

// Whichever allocation of a first run fails (slots, heap elements, the
// link-target cache, parent blocks, the kept inputs), the run leaves either
// the whole result or nothing reached, and the next run the whole result.
TEST(Spf, AnyAllocationFailingLeavesAllOrNothing) {
  auto build = [] {
    auto g = std::make_unique<Graph>();
    for (const NodeDef& n : ElevenParents()) g->Add(n.name, n.links);
    return g;
  };
  const Result none = Record(*build());
  const Result want = [&] {
    auto g = build();
    g->m_db.CalcSPF();
    return Record(*g);
  }();
  ASSERT_NE(want, none);
  for (int k = 0;; ++k) {
    SCOPED_TRACE("allocation " + std::to_string(k + 1));
    auto g = build();
    int failed = 0;
    {
      alloc_fail::Guard fail(k, 1);
      g->m_db.CalcSPF();
      failed = fail.Failed();
    }
    const Result got = Record(*g);
    if (failed == 0) {  // past the run's last allocation
      EXPECT_EQ(got, want);
      EXPECT_GT(k, 3);
      break;
    }
    EXPECT_TRUE(got == want || got == none);
    g->m_db.CalcSPF();
    EXPECT_EQ(Record(*g), want);
  }
}

}  // namespace
}  // namespace topo_test
