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
};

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
};

class LinkTargets : public ::testing::TestWithParam<CacheCase> {};

TEST_P(LinkTargets, EveryRunAsOnAFreshDatabase) {
  NetPlan plan = Base();
  Graph live;
  Sync(live, plan);
  live.m_db.CalcSPF();
  int step = 0;
  for (Step change : GetParam().steps) {
    SCOPED_TRACE("step " + std::to_string(++step));
    change(live, plan);
    Sync(live, plan);
    live.m_db.CalcSPF();
    EXPECT_EQ(Record(live), Fresh(plan));
    std::set<const TNode*> lsas;
    for (const TNode* n = live.m_db.Head(); n != nullptr; n = static_cast<const TNode*>(n->m_pNext)) {
      lsas.insert(n);
    }
    for (const TNode* n : lsas) {
      for (int i = 0; i < n->m_byParentNum; ++i) {
        EXPECT_TRUE(lsas.count(n->m_pParents[i])) << n->m_szName << " parent " << i;
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Changes, LinkTargets, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.title); });

}  // namespace
}  // namespace topo_test
