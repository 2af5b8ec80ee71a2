// CalcSPF over inputs equal to those of its last full run skips Dijkstra;
// any change of what a run reads must bring a full run back. Every outcome
// is compared with a fresh database built from the same description and
// given its first run.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/alloc_fail.h"
#include "net_plan.h"

namespace topo_test {
namespace {

// d is reached over a and b alike; c behind a; e#1 is named by a link but
// has no LSA; i#1 and j#1 are an island no run reaches. The second a#1
// record in the table is shadowed by the first.
NetPlan Base() {
  NetPlan s;
  s.nbrs = {{"a#1", 0}, {"b#1", 1}, {"a#1", 1}};
  s.nodes = {{"own#1", To({"a#1", "b#1"})},
             {"a#1", To({"d#1", "c#1", "e#1"})},
             {"b#1", To({"d#1"})},
             {"c#1", {}},
             {"d#1", To({"own#1", "f#1"})},
             {"f#1", {}},
             {"i#1", To({"j#1"})},
             {"j#1", To({"i#1"})}};
  return s;
}

// A full run resets every state; a skipped one leaves this mark on the
// island, which no run reaches. (Writing it breaks the contract the skip
// relies on, on purpose: it is how a test tells the two kinds of run apart.)
constexpr uint8_t kMark = 0x5A;
void Mark(Graph& g) { g.m_db.SpfElt(g.Node("i#1"))->m_byTag = kMark; }
bool Skipped(Graph& g) {
  TPriQElt* e = g.m_db.SpfElt(g.Node("i#1"));
  const bool skipped = e->m_byTag == kMark;
  e->m_byTag = SPF_TAG_UNSEEN;  // what it held before the mark
  return skipped;
}

struct ChangeCase {
  const char* title;
  void (*edit)(NetPlan&);
};

const ChangeCase kChanges[] = {
    {"LinkAdded", [](NetPlan& s) { At(s, "own#1").links.push_back({"c#1"}); }},
    {"LinkRemoved", [](NetPlan& s) { At(s, "a#1").links.erase(At(s, "a#1").links.begin()); }},
    {"LinksReordered", [](NetPlan& s) { At(s, "own#1").links = To({"b#1", "a#1"}); }},
    {"LinkTargetRenamed", [](NetPlan& s) { At(s, "b#1").links = To({"c#1"}); }},
    {"LinkNameLengthened", [](NetPlan& s) { At(s, "b#1").links = To({"d#1x"}); }},
    {"CostChanged", [](NetPlan& s) { At(s, "own#1").links[0].cost = 2; }},
    {"LinkWithdrawn", [](NetPlan& s) { At(s, "own#1").links[0].state = kLinkWithdrawn; }},
    {"LsaInserted", [](NetPlan& s) { s.nodes.push_back({"e#1", {}}); }},
    {"LsaRemoved", [](NetPlan& s) { EraseNode(s, "b#1"); }},
    {"NbrFlagChanged", [](NetPlan& s) { s.nbrs[1].second = 0; }},
    {"NbrRecordsReordered", [](NetPlan& s) { std::swap(s.nbrs[0], s.nbrs[2]); }},
    {"NbrRenamed", [](NetPlan& s) { s.nbrs[1].first = "c#1"; }},
    {"NbrRemoved", [](NetPlan& s) { s.nbrs.erase(s.nbrs.begin() + 1); }},
    {"OwnNameMovesToAnotherLsa", [](NetPlan& s) { s.own = "b#1"; }},
    {"OwnNameWithoutLsa", [](NetPlan& s) { s.own = "nobody#1"; }},
    {"OwnLsaRemoved", [](NetPlan& s) { EraseNode(s, "own#1"); }},
    {"NoOwner", [](NetPlan& s) { s.owner = false; }},
};

class SpfChange : public ::testing::TestWithParam<ChangeCase> {};

// The change and its undoing each bring a full run with a fresh database's
// result; the change must also matter, or the test would prove nothing.
TEST_P(SpfChange, BringsAFullRun) {
  const NetPlan base = Base();
  NetPlan changed = base;
  GetParam().edit(changed);
  Graph live;
  Sync(live, base);
  live.m_db.CalcSPF();
  const Result before = Record(live);
  ASSERT_EQ(before, Fresh(base));

  Sync(live, changed);
  Mark(live);
  live.m_db.CalcSPF();
  EXPECT_FALSE(Skipped(live));
  const Result after = Record(live);
  EXPECT_NE(after, before) << "the change does not show in the result";
  EXPECT_EQ(after, Fresh(changed));

  Sync(live, base);
  Mark(live);
  live.m_db.CalcSPF();
  EXPECT_FALSE(Skipped(live));
  EXPECT_EQ(Record(live), before);
}

INSTANTIATE_TEST_SUITE_P(Inputs, SpfChange, ::testing::ValuesIn(kChanges),
                         [](const auto& info) { return std::string(info.param.title); });

struct SameCase {
  const char* title;
  void (*touch)(Graph&);
};

// What leaves every input of a run as it was.
const SameCase kSame[] = {
    {"Nothing", [](Graph&) {}},
    {"RouteQueries",
     [](Graph& g) {
       for (const char* d : {"d#1", "d#1", "f#1", "c#1", "a"}) g.Query(d);
     }},
    {"RefreshedHeaders",
     [](Graph& g) {
       for (TNode* n = g.m_db.Head(); n != nullptr; n = static_cast<TNode*>(n->Next())) {
         ++n->m_dwSeq;
         n->m_wAge = 7;
         n->m_wChecksum ^= 0xFFFF;
       }
     }},
    {"LinkArrayReallocated",
     [](Graph& g) {
       TNode* a = g.Node("a#1");
       ASSERT_TRUE(a->GrowLinks(static_cast<uint16_t>(a->m_wLinkCap + 8)));
     }},
    // Neither is read by a run.
    {"LinkRoleChanged", [](Graph& g) { g.Node("a#1")->m_pLinks[1].byRole ^= 1; }},
    // Link names are interned: bytes after their terminators are always 0.
    {"BytesAfterNameTerminators",
     [](Graph& g) {
       CNbr* r = g.m_owner.m_nbrs.First();
       memset(r->m_szNbrName + 5, 'Z', 20);
     }},
    {"NbrRecordsMadeAnew",
     [](Graph& g) {
       while (CNbr* r = g.m_owner.m_nbrs.PopFront()) delete r;
       FillNbrs(g, Base());
     }},
};

class SpfSame : public ::testing::TestWithParam<SameCase> {};

TEST_P(SpfSame, SkipsAndLeavesAFreshRunsResult) {
  Graph live;
  Sync(live, Base());
  live.m_db.CalcSPF();
  GetParam().touch(live);
  Mark(live);
  live.m_db.CalcSPF();
  EXPECT_TRUE(Skipped(live));
  EXPECT_EQ(Record(live), Fresh(Base()));
}

INSTANTIATE_TEST_SUITE_P(Inputs, SpfSame, ::testing::ValuesIn(kSame),
                         [](const auto& info) { return std::string(info.param.title); });

// A link array that moved without a LinksChanged (its contents are the
// same) is read where it is now by the next full run, never where it was.
TEST(SpfSkip, MovedLinkArrayIsReadWhereItIsNow) {
  Graph live;
  Sync(live, Base());
  live.m_db.CalcSPF();
  TNode* a = live.Node("a#1");
  const LSALink* before = a->m_pLinks;
  ASSERT_TRUE(a->GrowLinks(static_cast<uint16_t>(a->m_wLinkCap + 8)));
  ASSERT_NE(a->m_pLinks, before);
  NetPlan grown = Base();
  grown.nodes.push_back({"e#1", {}});
  live.Add("e#1");  // a new LSA: the next run is a full one
  live.m_db.CalcSPF();
  EXPECT_EQ(Record(live), Fresh(grown));
}

// An LSA removed and a new one of the same name and links inserted (as
// when an update withdraws an LSA and brings it back): the new object holds
// no result yet, even where the allocator hands it the old one's address.
TEST(SpfSkip, ReinsertedLsaBringsAFullRun) {
  Graph live;
  Sync(live, Base());
  live.m_db.CalcSPF();
  const Result before = Record(live);
  const void* oldAddress = live.Node("b#1");
  live.m_db.Remove(live.Node("b#1"));
  TNode* again = live.Add("b#1", To({"d#1"}));
  live.m_db.CalcSPF();
  SCOPED_TRACE(again == oldAddress ? "same address" : "new address");
  EXPECT_EQ(Record(live), before);
  EXPECT_EQ(live.m_db.Parent(live.Node("d#1"), 1), again);
}

// Route walks advance positions; the skipped run puts them back to 0, so
// the next queries answer as after a fresh run, round-robin order included.
TEST(SpfSkip, PositionsResetSoQueriesAnswerAsAfterAFreshRun) {
  NetPlan s = Base();
  At(s, "f#1").links = {};
  At(s, "c#1").links = To({"f#1"});  // f: over d (a or b) and over c (a)
  At(s, "a#1").links = To({"d#1", "c#1"});
  Graph live;
  Sync(live, s);
  live.m_db.CalcSPF();
  for (int i = 0; i < 3; ++i) {
    live.Query("d#1");
    live.Query("f#1");
  }
  ASSERT_NE(live.m_db.SpfVertex(live.Node("d#1"))->m_byNextParent, 0);
  ASSERT_NE(live.m_db.SpfVertex(live.Node("f#1"))->m_byNextParent, 0);
  Mark(live);
  live.m_db.CalcSPF();
  ASSERT_TRUE(Skipped(live));
  for (TNode* n = live.m_db.Head(); n != nullptr; n = static_cast<TNode*>(n->Next())) {
    EXPECT_EQ(live.m_db.SpfVertex(n)->m_byNextParent, 0) << n->Name();
  }
  std::unique_ptr<Graph> fresh = Build(s);
  fresh->m_db.CalcSPF();
  for (int i = 0; i < 4; ++i) {
    for (const char* d : {"d#1", "f#1", "c#1"}) {
      SCOPED_TRACE(std::string(d) + " round " + std::to_string(i));
      const std::vector<Hop> got = live.Query(d);
      EXPECT_FALSE(got.empty());
      EXPECT_EQ(got, fresh->Query(d));
    }
  }
}

// Without memory for keeping its inputs the run is a full one and none are
// kept: neither the inputs of that run nor those kept before may be skipped
// afterwards.
class SpfNoMemory : public ::testing::TestWithParam<bool> {};

TEST_P(SpfNoMemory, NoSnapshotIsKept) {
  const bool thenOlderInputs = GetParam();
  const NetPlan base = Base();
  NetPlan wide = base;
  for (int i = 0; i < 60; ++i) wide.nbrs.push_back({"ghost#" + std::to_string(i), 1});
  At(wide, "own#1").links[0].cost = 3;
  Graph live;
  Sync(live, base);
  live.m_db.CalcSPF();
  const Result before = Record(live);
  Sync(live, wide);  // in place: the set of LSAs, and so the link cache, stay
  {
    alloc_fail::Guard fail(0, 1);
    live.m_db.CalcSPF();
    ASSERT_EQ(fail.Failed(), 1) << "the kept inputs had to grow";
  }
  const Result wideResult = Record(live);
  EXPECT_EQ(wideResult, Fresh(wide));

  const NetPlan& next = thenOlderInputs ? base : wide;
  Sync(live, next);
  Mark(live);
  live.m_db.CalcSPF();
  EXPECT_FALSE(Skipped(live));
  EXPECT_EQ(Record(live), thenOlderInputs ? before : wideResult);

  Mark(live);  // memory again: that run kept its snapshot
  live.m_db.CalcSPF();
  EXPECT_TRUE(Skipped(live));
  EXPECT_EQ(Record(live), Fresh(next));
}

INSTANTIATE_TEST_SUITE_P(Then, SpfNoMemory, ::testing::Bool(), [](const auto& info) {
  return std::string(info.param ? "OlderInputs" : "SameInputs");
});

}  // namespace
}  // namespace topo_test
