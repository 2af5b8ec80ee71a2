// Graphs built by hand in a real CLsdb, with a small fake owner standing in
// for the component: an own name, a neighbour table and the group switch.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "lsdb/lsa_owner.h"
#include "lsdb/lsdb.h"
#include "lsdb/nbr.h"

namespace topo_test {

class FakeOwner : public ILsaOwner {
 public:
  explicit FakeOwner(std::string own) : m_own(std::move(own)) {}
  const char* OwnName() const override { return m_own.c_str(); }
  CNbrList* Neighbours() const override { return const_cast<CNbrList*>(&m_nbrs); }
  void MaintainProxyLink(CLSA*, uint16_t) override {}
  bool FullGroupSupport() const override { return m_groups; }
  void GroupFlagsV1(uint8_t out[10]) const override { memset(out, 0, 10); }
  void LogNotice(const char* function, int32_t code, const char* text) const override {
    m_logs.push_back(std::string(function) + "|" + std::to_string(code) + "|" + (text ? text : ""));
  }

  std::string m_own;
  CNbrList m_nbrs;
  bool m_groups = false;
  mutable std::vector<std::string> m_logs;
};

struct LinkDef {
  std::string to;
  uint8_t cost = 1;
  uint8_t state = kLinkNormal;
};

// Links to `names`, each with `cost`.
inline std::vector<LinkDef> To(std::initializer_list<const char*> names, uint8_t cost = 1) {
  std::vector<LinkDef> out;
  for (const char* n : names) out.push_back({n, cost});
  return out;
}

// A first hop as the query answered it.
struct Hop {
  std::string name;
  int flag;
  bool operator==(const Hop&) const = default;
};
inline std::ostream& operator<<(std::ostream& os, const Hop& h) {
  return os << h.name << "/" << h.flag;
}

// Sets u's links; REQUIRES: u is not in a database another thread reads.
inline void SetLinks(TNode* u, const std::vector<LinkDef>& links) {
  if (links.size() > u->m_wLinkCap) {
    ASSERT_TRUE(u->GrowLinks(static_cast<uint16_t>(links.size())));
  }
  for (size_t i = 0; i < links.size(); ++i) {
    LSALink& l = u->m_pLinks[i];
    l = LSALink{links[i].cost, 2, links[i].state};
    ASSERT_TRUE(l.SetName(links[i].to.c_str()));
  }
  u->m_wLinkNum = static_cast<uint16_t>(links.size());
}

class Graph {
 public:
  explicit Graph(const std::string& own = "own#1") : m_owner(own) { m_db.SetOwner(&m_owner); }

  TNode* Add(const std::string& name, const std::vector<LinkDef>& links = {}) {
    TNode* n = new TNode(name.c_str(), 0);
    SetLinks(n, links);
    EXPECT_TRUE(m_db.Insert(n)) << name;
    return n;
  }
  // New links for an LSA in the database, told to it as the protocol does
  // when they differ from the old ones.
  void Relink(TNode* n, const std::vector<LinkDef>& links) {
    bool same = links.size() == n->m_wLinkNum;
    for (size_t i = 0; same && i < links.size(); ++i) {
      const LSALink& l = n->m_pLinks[i];
      same = l.byCost == links[i].cost && l.byState == links[i].state &&
             NameCmp(l.Name(), links[i].to.c_str()) == 0;
    }
    SetLinks(n, links);
    if (!same) m_db.LinksChanged(n);
  }
  void AddNbr(const std::string& name, uint8_t flag) {
    CNbr* r = new CNbr;
    strncpy(r->m_szNbrName, name.c_str(), kNameMax);
    r->m_byFlag = flag;
    EXPECT_TRUE(m_owner.m_nbrs.Append(r));
  }
  TNode* Node(const std::string& name) const { return m_db.Find(name.c_str()); }

  // The last run's parents of n, in order.
  std::vector<TNode*> ParentNodes(const TNode* n) const {
    std::vector<TNode*> out;
    for (uint8_t i = 0; i < m_db.ParentNum(n); ++i) out.push_back(m_db.Parent(n, i));
    return out;
  }
  std::vector<std::string> Parents(const std::string& name) const {
    std::vector<std::string> out;
    const TNode* n = Node(name);
    if (n == nullptr) return out;
    for (const TNode* p : ParentNodes(n)) out.emplace_back(p->Name());
    return out;
  }

  std::vector<Hop> Query(const char* dest, uint16_t cap = 20) {
    std::vector<TRouteEntry> e(cap);
    uint16_t count = cap;
    m_db.QueryRoute(dest, e.data(), &count);
    std::vector<Hop> out;
    EXPECT_LE(count, cap);
    for (uint16_t i = 0; i < count && i < cap; ++i) {
      EXPECT_EQ(e[i].szName[32], '\0');
      out.push_back({e[i].szName, e[i].byFlag});
    }
    return out;
  }

  FakeOwner m_owner;  // outlives the database, which may consult it when cleared
  CLsdb m_db;
};

inline std::vector<Hop> Hops(std::initializer_list<const char*> names, int flag = 0) {
  std::vector<Hop> out;
  for (const char* n : names) out.push_back({n, flag});
  return out;
}

}  // namespace topo_test
