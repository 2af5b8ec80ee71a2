// The link-target cache across changes of the database: whatever it keeps
// from earlier runs, each run leaves what a fresh database's first run
// leaves, and no parent is anything but a live LSA of the database (the
// address sanitizer build also catches any look at a destroyed one).
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "net_plan.h"

namespace topo_test {
namespace {

// x#1 and y#1 are named by links but have no LSA yet.
NetPlan Base() {
  NetPlan s;
  s.nbrs = {{"a#1", 1}};
  s.nodes = {{"own#1", To({"a#1", "b#1"})},
             {"a#1", To({"c#1", "x#1"})},
             {"b#1", To({"c#1", "y#1"})},
             {"c#1", To({"d#1"})},
             {"d#1", {}}};
  return s;
}

// One change between runs: of the description (Sync then applies it in
// place), or of the live database directly.
using Step = void (*)(Graph&, NetPlan&);

struct CacheCase {
  const char* title;
  std::vector<Step> steps;
  int rounds = 1;  // the steps over again, each followed by a run
};

// Names z0#1 .. z<count-1>#1, each LSA linked to a#1 and d#1 and named by
// a link of own#1, so that they are reached.
void AddMany(NetPlan& s, int count) {
  for (int i = 0; i < count; ++i) {
    const std::string name = "z" + std::to_string(i) + "#1";
    s.nodes.push_back({name, To({"a#1", "d#1"})});
    At(s, "own#1").links.push_back({name, 2});
  }
}

// The same object out and back in, kept alive by a reference of our own.
void OutAndBackIn(Graph& g, const char* name) {
  TNode* n = g.Node(name);
  ASSERT_NE(n, nullptr);
  LsaAddRef(n);
  g.m_db.Remove(n);
  ASSERT_TRUE(g.m_db.Insert(n));  // takes over our reference
}

const CacheCase kCases[] = {
    {"OnlyInsertions",
     {[](Graph&, NetPlan& s) { s.nodes.push_back({"x#1", To({"d#1"})}); },
      [](Graph&, NetPlan& s) {
        s.nodes.push_back({"y#1", {}});
        s.nodes.push_back({"e#1", To({"a#1"})});
      }}},
    {"InsertionsWhileLinksMove",
     {[](Graph&, NetPlan& s) {
        s.nodes.push_back({"x#1", {}});
        At(s, "a#1").links = To({"x#1", "d#1", "c#1"});
      },
      [](Graph&, NetPlan& s) {
        s.nodes.push_back({"y#1", To({"c#1"})});
        At(s, "b#1").links = To({"y#1"});
      }}},
    {"RemovalAndInsertion",
     {[](Graph&, NetPlan& s) {
        EraseNode(s, "c#1");
        s.nodes.push_back({"x#1", To({"d#1"})});
      },
      [](Graph&, NetPlan& s) { s.nodes.push_back({"c#1", To({"d#1"})}); }}},
    // Same name, same links, a new object: the old one is destroyed.
    {"TargetReplaced",
     {[](Graph& g, NetPlan&) {
        g.m_db.Remove(g.Node("c#1"));
        g.Add("c#1", To({"d#1"}));
      },
      [](Graph& g, NetPlan&) {
        g.m_db.Remove(g.Node("d#1"));
        g.Add("d#1", {});
        g.Add("x#1", {});
      }}},
    {"TwoInsertedOneRemoved",
     {[](Graph&, NetPlan& s) {
        s.nodes.push_back({"x#1", {}});
        s.nodes.push_back({"y#1", {}});
        EraseNode(s, "c#1");
      }}},
    {"EmptiedAndRefilled",
     {[](Graph&, NetPlan& s) { s.nodes.clear(); }, [](Graph&, NetPlan& s) { s = Base(); }}},
    // Links renamed in place after a run has checked their cached targets:
    // told for that LSA (Sync does), or for no LSA in particular.
    {"RenamedAfterChecked",
     {[](Graph&, NetPlan& s) { At(s, "a#1").links = To({"x#1", "c#1"}); },
      [](Graph& g, NetPlan& s) {
        At(s, "a#1").links = To({"b#1", "d#1"});
        SetLinks(g.Node("a#1"), At(s, "a#1").links);
        g.m_db.LinksChanged();
      }}},
    // More changes between two runs than are noted one by one.
    {"ManyChangesAtOnce",
     {[](Graph&, NetPlan& s) {
        EraseNode(s, "c#1");
        AddMany(s, 40);
      },
      [](Graph&, NetPlan& s) { s = Base(); }}},
    {"OutAndBackIn",
     {[](Graph& g, NetPlan&) { OutAndBackIn(g, "c#1"); },
      [](Graph& g, NetPlan&) {
        OutAndBackIn(g, "a#1");
        OutAndBackIn(g, "d#1");
        OutAndBackIn(g, "a#1");
      }}},
    // A removed LSA's memory may come back as a new one of another name.
    {"OutThenNewInItsPlace",
     {[](Graph& g, NetPlan& s) {
        g.m_db.Remove(g.Node("c#1"));
        EraseNode(s, "c#1");
        s.nodes.push_back({"x#1", To({"d#1"})});
        At(s, "a#1").links = To({"x#1"});
      }}},
    // Links added to LSAs already in: some and then more than one run notes.
    {"LinksOutgrowTheirSlices",
     {[](Graph&, NetPlan& s) { At(s, "a#1").links = To({"x#1", "b#1", "c#1", "d#1"}); },
      [](Graph&, NetPlan& s) { At(s, "own#1").links = To({"a#1", "b#1", "c#1"}); },
      [](Graph&, NetPlan& s) {
        AddMany(s, 20);
        s.nodes.push_back({"x#1", To({"d#1"})});
      },
      [](Graph&, NetPlan& s) {
        for (PlanNode& n : s.nodes) n.links.push_back({"c#1", 5});
      }}},
    // LSAs come and go for long enough that the slices of those gone would
    // outweigh the rest.
    {"Churn",
     {[](Graph&, NetPlan& s) {
        EraseNode(s, "b#1");
        s.nodes.push_back({"y#1", To({"c#1", "d#1"})});
      },
      [](Graph&, NetPlan& s) {
        EraseNode(s, "y#1");
        s.nodes.push_back({"b#1", To({"c#1", "y#1"})});
      }},
     40},
};

class LinkTargets : public ::testing::TestWithParam<CacheCase> {};

TEST_P(LinkTargets, EveryRunAsOnAFreshDatabase) {
  NetPlan plan = Base();
  Graph live;
  Sync(live, plan);
  live.m_db.CalcSPF();
  std::vector<Step> steps;
  for (int r = 0; r < GetParam().rounds; ++r) {
    steps.insert(steps.end(), GetParam().steps.begin(), GetParam().steps.end());
  }
  int step = 0;
  for (Step change : steps) {
    SCOPED_TRACE("step " + std::to_string(++step));
    change(live, plan);
    Sync(live, plan);
    live.m_db.CalcSPF();
    EXPECT_EQ(Record(live), Fresh(plan));
    std::set<const TNode*> lsas;
    for (const TNode* n = live.m_db.Head(); n != nullptr; n = static_cast<const TNode*>(n->Next())) {
      lsas.insert(n);
    }
    for (const TNode* n : lsas) {
      const std::vector<TNode*> parents = live.ParentNodes(n);
      for (size_t i = 0; i < parents.size(); ++i) {
        EXPECT_TRUE(lsas.count(parents[i])) << n->Name() << " parent " << i;
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Changes, LinkTargets, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.title); });

}  // namespace
}  // namespace topo_test
