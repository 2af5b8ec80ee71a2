// Resolution of a link's name to the LSA it leads to, for CalcSPF.
//
// A name lookup per link dominates a run, so resolved targets are kept in
// the database's cache from run to run. An entry is used only when the
// database has had no insertion or removal since the cache was laid out
// (so the entry is a live LSA of this database) and the LSA it points to
// bears the link's current name (so it is what the lookup would return).
// Anything else falls back to the lookup; the results are the same. A new
// layout keeps the old entries while nothing has left the database since
// (they are still its LSAs), so a growing database is not looked up anew.
//
// Thread safety: used only inside CalcSPF, with the database lock held.
#pragma once

#include <cstdint>

#include "lsdb/lsa.h"
#include "lsdb/lsdb.h"
#include "topology/name_word.h"

class CLinkTargets {
 public:
  // Lays the cache out afresh when the database changed since last time.
  explicit CLinkTargets(CLsdb* db);

  // u's cached targets: entries for links 0 .. *cached - 1, or null when u
  // has none (then every link is looked up).
  TNode** Slice(const TNode* u, uint16_t* cached) const {
    *cached = 0;
    if (!m_bUse) return nullptr;
    const size_t base = u->m_dwSpfTargetBase;
    const uint16_t num = u->m_wSpfTargetNum < u->m_wLinkNum ? u->m_wSpfTargetNum : u->m_wLinkNum;
    if (base > m_dwSize || num > m_dwSize - base) return nullptr;
    *cached = num;  // links added since the layout are looked up
    return m_ppTargets + base;
  }

  // The LSA named by `link`, link i of an LSA, or null when there is none.
  // REQUIRES: slice and cached as Slice() returned them for that LSA.
  TNode* Resolve(const LSALink& link, uint16_t i, TNode** slice, uint16_t cached) const {
    if (i >= cached) return Lookup(link);
    TNode*& entry = slice[i];
    if (entry != nullptr && NameEq(entry->m_szName, link.szName)) return entry;
    entry = Lookup(link);
    return entry;
  }

  // Every LSA of the database, when the cache is in use; else null.
  TNode* const* Nodes(size_t* count) const {
    *count = m_dwNodes;
    return m_bUse ? m_ppNodes : nullptr;
  }

 private:
  void Layout();
  TNode* Lookup(const LSALink& link) const;

  CLsdb* m_pDb;
  bool m_bUse = false;  // false: no cache could be had; every link is looked up
  TNode** m_ppTargets = nullptr;
  size_t m_dwSize = 0;
  TNode** m_ppNodes = nullptr;
  size_t m_dwNodes = 0;
};
