// Resolution of a link's name to the LSA it leads to, for CalcSPF.
//
// A name lookup per link dominates a run, so resolved targets are kept in
// the database's cache from run to run. An entry is used only when the
// database has had no insertion or removal since the cache was laid out
// (so the entry is a live LSA of this database) and the LSA it points to
// bears the link's current name (so it is what the lookup would return).
// Anything else falls back to the lookup; the results are the same.
//
// Thread safety: used only inside CalcSPF, with the database lock held.
#pragma once

#include <cstdint>

#include "lsdb/lsa.h"
#include "lsdb/lsdb.h"

class CLinkTargets {
 public:
  // Lays the cache out afresh when the database changed since last time.
  explicit CLinkTargets(CLsdb* db);
  // The LSA named by link i of u, or null when there is none.
  TNode* Resolve(const TNode* u, uint16_t i);

 private:
  TNode* Lookup(const LSALink& link) const;

  CLsdb* m_pDb;
  bool m_bUse;  // false: the cache could not be had; every link is looked up
};
