// Networks described as data, brought into a live database in place, and
// the result a run leaves, by name: for comparing a database that has been
// through changes with a fresh one built from the same description.
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "topo_fixture.h"

namespace topo_test {

struct PlanNode {
  std::string name;
  std::vector<LinkDef> links;
};

// Everything a run reads, described.
struct NetPlan {
  std::string own = "own#1";
  bool owner = true;
  std::vector<std::pair<std::string, uint8_t>> nbrs;  // in table order
  std::vector<PlanNode> nodes;
};

inline PlanNode& At(NetPlan& s, const std::string& name) {
  for (PlanNode& n : s.nodes) {
    if (n.name == name) return n;
  }
  ADD_FAILURE() << "no node " << name;
  return s.nodes.front();
}

inline void EraseNode(NetPlan& s, const std::string& name) {
  std::erase_if(s.nodes, [&](const PlanNode& n) { return n.name == name; });
}

inline void FillNbrs(Graph& g, const NetPlan& s) {
  for (const auto& [name, flag] : s.nbrs) g.AddNbr(name, flag);
}

// Brings a live database to the description in place: links rewritten
// where they are, LSAs inserted or removed only where the set differs,
// neighbour records made anew.
inline void Sync(Graph& g, const NetPlan& s) {
  g.m_owner.m_own = s.own;
  g.m_db.SetOwner(s.owner ? &g.m_owner : nullptr);
  while (CNbr* r = g.m_owner.m_nbrs.PopFront()) delete r;
  FillNbrs(g, s);
  std::vector<TNode*> gone;
  for (TNode* n = g.m_db.Head(); n != nullptr; n = static_cast<TNode*>(n->Next())) {
    bool kept = false;
    for (const PlanNode& sn : s.nodes) kept |= sn.name == n->Name();
    if (!kept) gone.push_back(n);
  }
  for (TNode* n : gone) g.m_db.Remove(n);
  for (const PlanNode& sn : s.nodes) {
    if (TNode* n = g.Node(sn.name)) {
      g.Relink(n, sn.links);
    } else {
      g.Add(sn.name, sn.links);
    }
  }
}

inline std::unique_ptr<Graph> Build(const NetPlan& s) {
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

inline std::ostream& operator<<(std::ostream& os, const NodeState& n) {
  os << "{state " << n.state << " key " << n.key << " parents";
  for (size_t i = 0; i < n.parents.size(); ++i) os << " " << n.parents[i] << "/" << n.flags[i];
  return os << " next " << n.next << "}";
}

inline Result Record(const Graph& g) {
  Result r;
  for (const TNode* n = g.m_db.Head(); n != nullptr; n = static_cast<const TNode*>(n->Next())) {
    const TSpfVertex* v = g.m_db.SpfVertex(n);
    const uint8_t state = g.m_db.SpfState(n);
    NodeState s{state, state == SPF_SETTLED ? static_cast<long>(g.m_db.SpfKey(n)) : -1, {}, {},
                v != nullptr ? v->m_byNextParent : 0};
    for (const TNode* p : g.ParentNodes(n)) {
      s.parents.emplace_back(p->Name());
      s.flags.push_back(v->m_byParentFlag);
    }
    r[n->Name()] = s;
  }
  return r;
}

inline Result Fresh(const NetPlan& s) {
  std::unique_ptr<Graph> g = Build(s);
  g->m_db.CalcSPF();
  return Record(*g);
}

}  // namespace topo_test
