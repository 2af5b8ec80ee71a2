// CalcSPF over inputs equal to those of its last full run skips Dijkstra;
// any change of what a run reads must bring a full run back. Every outcome
// is compared with a fresh database built from the same description and
// given its first run.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "alloc_fail.h"
#include "topo_fixture.h"

namespace topo_test {
namespace {

struct SpecNode {
  std::string name;
  std::vector<LinkSpec> links;
};

// Everything a run reads, described.
struct NetSpec {
  std::string own = "own#1";
  bool owner = true;
  std::vector<std::pair<std::string, uint8_t>> nbrs;  // in table order
  std::vector<SpecNode> nodes;
};

// d is reached over a and b alike; c behind a; e#1 is named by a link but
// has no LSA; i#1 and j#1 are an island no run reaches. The second a#1
// record in the table is shadowed by the first.
NetSpec Base() {
  NetSpec s;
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

SpecNode& At(NetSpec& s, const std::string& name) {
  for (SpecNode& n : s.nodes) {
    if (n.name == name) return n;
  }
  ADD_FAILURE() << "no node " << name;
  return s.nodes.front();
}

void EraseNode(NetSpec& s, const std::string& name) {
  std::erase_if(s.nodes, [&](const SpecNode& n) { return n.name == name; });
}

void FillNbrs(Graph& g, const NetSpec& s) {
  for (const auto& [name, flag] : s.nbrs) g.AddNbr(name, flag);
}

// Brings a live database to the description in place: links rewritten
// where they are, LSAs inserted or removed only where the set differs,
// neighbour records made anew.
void Sync(Graph& g, const NetSpec& s) {
  g.m_owner.m_own = s.own;
  g.m_db.SetOwner(s.owner ? &g.m_owner : nullptr);
  while (CNbr* r = g.m_owner.m_nbrs.PopFront()) delete r;
  FillNbrs(g, s);
  std::vector<TNode*> gone;
  for (TNode* n = g.m_db.Head(); n != nullptr; n = static_cast<TNode*>(n->m_pNext)) {
    bool kept = false;
    for (const SpecNode& sn : s.nodes) kept |= sn.name == n->m_szName;
    if (!kept) gone.push_back(n);
  }
  for (TNode* n : gone) g.m_db.Remove(n);
  for (const SpecNode& sn : s.nodes) {
    if (TNode* n = g.Node(sn.name)) {
      SetLinks(n, sn.links);
    } else {
      g.Add(sn.name, sn.links);
    }
  }
}

std::unique_ptr<Graph> Build(const NetSpec& s) {
  auto g = std::make_unique<Graph>(s.own);
  Sync(*g, s);
  return g;
}

// What a run leaves in one LSA, by name.
struct NodeState {
  int state;
  long key;  // -1 unless settled
  std::vector<std::string> parents;
  std::vector<int> flags;
  int next;
  bool operator==(const NodeState&) const = default;
};
using Result = std::map<std::string, NodeState>;

std::ostream& operator<<(std::ostream& os, const NodeState& n) {
  os << "{state " << n.state << " key " << n.key << " parents";
  for (size_t i = 0; i < n.parents.size(); ++i) os << " " << n.parents[i] << "/" << n.flags[i];
  return os << " next " << n.next << "}";
}

Result Record(const Graph& g) {
  Result r;
  for (const TNode* n = g.m_db.Head(); n != nullptr; n = static_cast<const TNode*>(n->m_pNext)) {
    NodeState s{n->m_bySPFState, n->m_bySPFState == SPF_SETTLED ? static_cast<long>(n->m_dwKey) : -1,
                {}, {}, n->m_byNextParent};
    for (int i = 0; i < n->m_byParentNum; ++i) {
      s.parents.emplace_back(n->m_pParents[i]->m_szName);
      s.flags.push_back(n->m_byParentFlag[i]);
    }
    r[n->m_szName] = s;
  }
  return r;
}

Result Fresh(const NetSpec& s) {
  std::unique_ptr<Graph> g = Build(s);
  g->m_db.CalcSPF();
  return Record(*g);
}

// A full run resets every state; a skipped one leaves this mark on the
// island, which no run reaches.
constexpr uint8_t kMark = 0x5A;
void Mark(Graph& g) { g.Node("i#1")->m_bySPFState = kMark; }
bool Skipped(Graph& g) {
  const bool skipped = g.Node("i#1")->m_bySPFState == kMark;
  g.Node("i#1")->m_bySPFState = SPF_UNSEEN;  // what it held before the mark
  return skipped;
}

struct ChangeCase {
  const char* title;
  void (*edit)(NetSpec&);
};

const ChangeCase kChanges[] = {
    {"LinkAdded", [](NetSpec& s) { At(s, "own#1").links.push_back({"c#1"}); }},
    {"LinkRemoved", [](NetSpec& s) { At(s, "a#1").links.erase(At(s, "a#1").links.begin()); }},
    {"LinksReordered", [](NetSpec& s) { At(s, "own#1").links = To({"b#1", "a#1"}); }},
    {"LinkTargetRenamed", [](NetSpec& s) { At(s, "b#1").links = To({"c#1"}); }},
    {"LinkNameLengthened", [](NetSpec& s) { At(s, "b#1").links = To({"d#1x"}); }},
    {"CostChanged", [](NetSpec& s) { At(s, "own#1").links[0].cost = 2; }},
    {"LinkWithdrawn", [](NetSpec& s) { At(s, "own#1").links[0].state = kLinkWithdrawn; }},
    {"LsaInserted", [](NetSpec& s) { s.nodes.push_back({"e#1", {}}); }},
    {"LsaRemoved", [](NetSpec& s) { EraseNode(s, "b#1"); }},
    {"NbrFlagChanged", [](NetSpec& s) { s.nbrs[1].second = 0; }},
    {"NbrRecordsReordered", [](NetSpec& s) { std::swap(s.nbrs[0], s.nbrs[2]); }},
    {"NbrRenamed", [](NetSpec& s) { s.nbrs[1].first = "c#1"; }},
    {"NbrRemoved", [](NetSpec& s) { s.nbrs.erase(s.nbrs.begin() + 1); }},
    {"OwnNameMovesToAnotherLsa", [](NetSpec& s) { s.own = "b#1"; }},
    {"OwnNameWithoutLsa", [](NetSpec& s) { s.own = "nobody#1"; }},
    {"OwnLsaRemoved", [](NetSpec& s) { EraseNode(s, "own#1"); }},
    {"NoOwner", [](NetSpec& s) { s.owner = false; }},
};

class SpfChange : public ::testing::TestWithParam<ChangeCase> {};

// The change and its undoing each bring a full run with a fresh database's
// result; the change must also matter, or the test would prove nothing.
TEST_P(SpfChange, BringsAFullRun) {
  const NetSpec base = Base();
  NetSpec changed = base;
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
       for (TNode* n = g.m_db.Head(); n != nullptr; n = static_cast<TNode*>(n->m_pNext)) {
         ++n->m_dwSeq;
         n->m_wAge = 7;
         n->m_wChecksum ^= 0xFFFF;
       }
     }},
    {"LinkChangedAndRestored",
     [](Graph& g) {
       SetLinks(g.Node("own#1"), To({"c#1"}));
       SetLinks(g.Node("own#1"), To({"a#1", "b#1"}));
     }},
    {"LinkArrayReallocated",
     [](Graph& g) {
       TNode* a = g.Node("a#1");
       ASSERT_TRUE(a->GrowLinks(static_cast<uint16_t>(a->m_wLinkCap + 8)));
     }},
    // Neither is read by a run.
    {"LinkRoleChanged", [](Graph& g) { g.Node("a#1")->m_pLinks[1].byRole ^= 1; }},
    {"BytesAfterNameTerminators",
     [](Graph& g) {
       memset(g.Node("b#1")->m_pLinks[0].szName + 5, 'Z', 20);  // "d#1" then NUL at 3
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
  EXPECT_EQ(live.Node("d#1")->m_pParents[1], again);
}

// Route walks advance positions; the skipped run puts them back to 0, so
// the next queries answer as after a fresh run, round-robin order included.
TEST(SpfSkip, PositionsResetSoQueriesAnswerAsAfterAFreshRun) {
  NetSpec s = Base();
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
  ASSERT_NE(live.Node("d#1")->m_byNextParent, 0);
  ASSERT_NE(live.Node("f#1")->m_byNextParent, 0);
  Mark(live);
  live.m_db.CalcSPF();
  ASSERT_TRUE(Skipped(live));
  for (TNode* n = live.m_db.Head(); n != nullptr; n = static_cast<TNode*>(n->m_pNext)) {
    EXPECT_EQ(n->m_byNextParent, 0) << n->m_szName;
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

// Without memory for the snapshot the run is a full one and none is kept:
// neither the inputs of that run nor those of the snapshot before it may be
// skipped afterwards.
class SpfNoMemory : public ::testing::TestWithParam<bool> {};

TEST_P(SpfNoMemory, NoSnapshotIsKept) {
  const bool thenOlderInputs = GetParam();
  const NetSpec base = Base();
  NetSpec wide = base;
  for (int i = 0; i < 60; ++i) At(wide, "own#1").links.push_back({"ghost#" + std::to_string(i)});
  At(wide, "own#1").links[0].cost = 3;
  Graph live;
  Sync(live, base);
  live.m_db.CalcSPF();
  const Result before = Record(live);
  Sync(live, wide);  // in place: the set of LSAs, and so the link cache, stay
  {
    topo_alloc::Guard fail(0, 1);
    live.m_db.CalcSPF();
    ASSERT_EQ(fail.Failed(), 1) << "the snapshot had to grow";
  }
  const Result wideResult = Record(live);
  EXPECT_EQ(wideResult, Fresh(wide));

  const NetSpec& next = thenOlderInputs ? base : wide;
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
