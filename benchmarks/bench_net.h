// Random networks for the benchmarks: the same graph as a database of LSAs
// and as an arc list any other graph library can be built from.
//
// Each node adds two random edges, linked both ways, so the average
// out-degree is 4. Costs are all 1 (as own LSAs write them) or drawn from
// 1..10 per arc.
#pragma once

#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "lsdb/lsa_owner.h"
#include "lsdb/lsdb.h"
#include "lsdb/nbr.h"

namespace bench {

class Owner : public ILsaOwner {
 public:
  const char* OwnName() const override { return m_own.c_str(); }
  CNbrList* Neighbours() const override { return const_cast<CNbrList*>(&m_nbrs); }
  void MaintainProxyLink(CLSA*, uint16_t) override {}
  bool FullGroupSupport() const override { return m_groups; }
  void GroupFlagsV1(uint8_t out[10]) const override { memset(out, 0, 10); }
  void LogNotice(const char*, int32_t, const char*) const override {}

  std::string m_own;
  CNbrList m_nbrs;
  bool m_groups = false;
};

// Instances of one application share a base name: four per application.
inline std::string NodeName(int i) {
  return "svc" + std::to_string(i / 4) + "#" + std::to_string(i % 4);
}

struct Arc {
  int to;
  uint8_t cost;
};

struct Topology {
  int n = 0;
  std::vector<std::vector<Arc>> adj;  // out-arcs, in link order
};

inline Topology MakeTopology(int n, uint32_t seed, bool randomCosts) {
  Topology t;
  t.n = n;
  t.adj.resize(n);
  std::mt19937 rng(seed);
  auto cost = [&] { return static_cast<uint8_t>(randomCosts ? 1 + rng() % 10 : 1); };
  for (int i = 0; i < n; ++i) {
    for (int k = 0; k < 2; ++k) {
      int j = static_cast<int>(rng() % n);
      if (j == i) j = (i + 1) % n;
      t.adj[i].push_back({j, cost()});
      t.adj[j].push_back({i, cost()});
    }
  }
  return t;
}

// The LSA of vertex i, links as in the topology; null when out of memory.
inline TNode* MakeLsa(const Topology& t, int i) {
  TNode* node = new TNode(NodeName(i).c_str(), 0);
  const auto& out = t.adj[i];
  if (!node->GrowLinks(static_cast<uint16_t>(out.size()))) {
    delete node;
    return nullptr;
  }
  for (size_t k = 0; k < out.size(); ++k) {
    LSALink& l = node->m_pLinks[k];
    l = LSALink{out[k].cost, 2, 0};
    if (!l.SetName(NodeName(out[k].to).c_str())) {
      delete node;
      return nullptr;
    }
  }
  node->m_wLinkNum = static_cast<uint16_t>(out.size());
  return node;
}

// One database holding the topology, with the own node at vertex 0.
struct Database {
  Owner owner;
  CLsdb db;

  // empty: only the owner is set up; fill with AddNode(0 .. n-1).
  Database(const Topology& t, bool groups, bool empty) {
    owner.m_own = NodeName(0);
    owner.m_groups = groups;
    db.SetOwner(&owner);
    for (const Arc& a : t.adj[0]) {
      CNbr* r = new CNbr;
      CopyName(r->m_szNbrName, NodeName(a.to).c_str());
      r->m_byFlag = 1;
      owner.m_nbrs.Append(r);
    }
    if (empty) return;
    for (int i = 0; i < t.n; ++i) AddNode(t, i);
  }
  explicit Database(const Topology& t, bool groups = false) : Database(t, groups, false) {}

  void AddNode(const Topology& t, int i) { db.Insert(MakeLsa(t, i)); }
};

}  // namespace bench
