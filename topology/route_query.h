// The walks behind a route query, over the parent lists the last CalcSPF
// left in the database.
//
// REQUIRES: every operation runs with the database lock held, for the whole
// query, so parents and round-robin positions are read and advanced
// consistently and no parent leaves the database meanwhile.
#pragma once

#include <cstdint>

#include "host/message_service.h"
#include "lsdb/lsa.h"
#include "lsdb/lsdb.h"
#include "lsdb/name.h"
#include "lsdb/noted_names.h"

// First-hop names are cut to what TRouteEntry holds.
constexpr size_t kRouteNameMax = sizeof(TRouteEntry::szName) - 1;

class CRouteQuery {
 public:
  // ownName: the own node's name (null: no own node, so no first hop ever).
  // maxNodes: the database's LSA count; no parent walk can be longer.
  // noted: cut names reported before, not to be reported again (null: none).
  // db: whose last run's parents the walks follow.
  CRouteQuery(CLsdb& db, const char* ownName, uint32_t maxNodes, const CNotedNames* noted = nullptr)
      : m_Db(db), m_pOwn(ownName), m_dwMaxNodes(maxNodes), m_pNoted(noted),
        m_OwnWords(StringWords(ownName != nullptr ? ownName : "")) {}

  // Follows the round-robin parent of every node from d until the node whose
  // parent is the own node; advances each passed node's position. False
  // when d leads nowhere. *flag: the first hop's parent flag.
  bool WalkToFirstHop(TNode* d, TNode** hop, uint8_t* flag);
  // Appends one first hop per parent path from d (the enumeration's order),
  // up to cap entries in all; changes no round-robin position.
  void CollectRoutes(TNode* d, TRouteEntry* entries, uint16_t* count, uint16_t cap);
  // The first LSA in name order of application `app` that has a route.
  TNode* FindReachable(const char* app);
  // CollectRoutes for each LSA of the group `app`, in insertion order.
  void GroupRoutes(const char* app, TRouteEntry* entries, uint16_t* count, uint16_t cap);

  // Writes hop's name (cut to 32 characters) and flag into e.
  void WriteEntry(TRouteEntry* e, const TNode* hop, uint8_t flag);
  // The full name of the first hop cut in this query's answer and not
  // noted before, or null.
  const char* CutName() const { return m_bCut ? m_szCut : nullptr; }

 private:
  // n's vertex when it has parents, else null.
  TSpfVertex* WithParents(const TNode* n) const {
    TSpfVertex* v = m_Db.SpfVertex(n);
    return v != nullptr && v->m_byParentNum != 0 ? v : nullptr;
  }
  // From the record's inline name bytes wherever they decide.
  bool IsOwn(const TNode* n) const { return m_pOwn != nullptr && n->CompareKey(m_pOwn, m_OwnWords) == 0; }

  CLsdb& m_Db;
  const char* m_pOwn;
  uint32_t m_dwMaxNodes;
  const CNotedNames* m_pNoted;
  TNameWords m_OwnWords;  // of m_pOwn
  bool m_bNoteCuts = true;  // off while FindReachable fills its scratch array
  bool m_bCut = false;
  char m_szCut[kNameField] = {};
};
