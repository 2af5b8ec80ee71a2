// Resolution of a link's name to the LSA it leads to, for CalcSPF.
//
// A name lookup per link dominates a run, so resolved targets are kept in
// the database's cache from run to run. An entry is used only when the
// cache has caught up with every insertion and removal since it was filled
// (so the entry is a live LSA of this database) and the LSA it points to
// bears the link's current name (so it is what the lookup would return).
// Anything else falls back to the lookup; the results are the same.
//
// Catching up costs a pass over the cache, not a walk of the database: the
// entries naming LSAs that left are cleared, and LSAs that entered get
// slices at the end. The cache is laid out anew only when too many changes
// came at once, after a clearing, or when the dead slices of LSAs that left
// make up half of it.
//
// Thread safety: used only inside CalcSPF, with the database lock held.
#pragma once

#include <cstdint>

#include "lsdb/lsa.h"
#include "lsdb/lsdb.h"
#include "topology/name_word.h"

class CLinkTargets {
 public:
  // Brings the cache up to date with the database.
  explicit CLinkTargets(CLsdb* db);

  // u's cached targets: entries for links 0 .. *cached - 1, or null when u
  // has none (then every link is looked up).
  TNode** Slice(TNode* u, uint16_t* cached) {
    *cached = 0;
    if (!m_bUse) return nullptr;
    const size_t base = u->m_dwSpfTargetBase;
    uint16_t num = u->m_wSpfTargetNum;
    if (num < u->m_wLinkNum) {
      NoteOutgrown(u);  // links added since: looked up, and a longer slice after the run
    } else {
      num = u->m_wLinkNum;
    }
    if (base > m_dwSize || num > m_dwSize - base) return nullptr;
    *cached = num;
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

  // After the run: slices for the LSAs whose links outgrew theirs.
  void GrowOutgrown();

 private:
  static constexpr uint32_t kOutgrownMax = 16;

  bool CatchUp();
  void Layout(bool carry);
  void Publish();
  void NoteOutgrown(TNode* u) {
    if (m_dwOutgrown < kOutgrownMax) m_pOutgrown[m_dwOutgrown] = u;
    if (m_dwOutgrown <= kOutgrownMax) ++m_dwOutgrown;
  }
  TNode* Lookup(const LSALink& link) const;

  CLsdb* m_pDb;
  bool m_bUse = false;  // false: no cache could be had; every link is looked up
  TNode** m_ppTargets = nullptr;
  size_t m_dwSize = 0;
  TNode** m_ppNodes = nullptr;
  size_t m_dwNodes = 0;
  TNode* m_pOutgrown[kOutgrownMax];
  uint32_t m_dwOutgrown = 0;  // kOutgrownMax + 1: more than are kept
};
