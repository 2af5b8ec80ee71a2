// The LSA database: an AVL tree by name, threaded so that it is walked in
// name order from its first LSA (Head, then Next), a version that changes
// with every insertion and removal, and a recursive lock.
//
// Thread safety: every operation but the cursor steps takes the lock. The
// work thread is the only writer; host threads read under the lock.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "host/message_service.h"
#include "host/orvek_os.h"
#include "lsdb/lsa.h"
#include "lsdb/lsa_change_log.h"
#include "lsdb/name_index.h"
#include "lsdb/noted_names.h"
#include "lsdb/priq.h"

class ILsaOwner;

class CLsdb {
 public:
  CLsdb();
  ~CLsdb();
  CLsdb(const CLsdb&) = delete;
  CLsdb& operator=(const CLsdb&) = delete;

  void SetOwner(ILsaOwner* owner) { m_pOwner = owner; }
  ILsaOwner* Owner() const { return m_pOwner; }

  // False (database unchanged, lsa reset and still the caller's) when lsa is
  // null, its name is taken, or it could not keep its name (!Named()).
  bool Insert(TNode* lsa);
  // Removes that very object and drops the database's reference.
  void Remove(TNode* lsa);
  TNode* Find(const char* name, bool byBase = false) const;
  TNode* Predecessor(const char* name) const;
  void Clear();

  // Shortest paths from the own LSA (topology/).
  void CalcSPF();
  // Tells the database that lsa, in it, got other links (count, cost,
  // state or name), or became or ceased to be a flush marker: the next
  // CalcSPF runs in full, and checks lsa's cached link targets by name
  // again (null: those of every LSA). Every writer of an inserted LSA's
  // links calls it, under the lock.
  void LinksChanged(const TNode* lsa = nullptr) {
    ++m_dwLinkVersion;
    if (lsa == nullptr) {
      m_bSpfCheckAll = true;
    } else if (TSpfVertex* v = SpfVertex(lsa)) {
      v->m_bySliceChecked = 0;
    }  // else it has no slice yet: it gets a fresh one
  }
  void QueryRoute(const char* destination, TRouteEntry* entries, uint16_t* count);
  // Application-group index, maintained only with full group support.
  void AddToGroup(TNode* lsa);
  void RemoveFromGroup(TNode* lsa);

  // Tree drawing, to "./LSADB.txt" or to standard output (management/).
  void DumpTree(bool toFile);
  // The same drawing, appended to `out` (for a print made after unlocking).
  void DumpTreeTo(std::string& out);

  // The last run's result for n, read under the lock: null while n has no
  // vertex (it was inserted since, or no run could be made).
  const TSpfVertex* SpfVertex(const TNode* n) const {
    const uint32_t s = n->m_dwSpfSlot;
    return s < m_vecSpfNodes.size() && m_vecSpfNodes[s] == n ? &m_vecSpfSlots[s] : nullptr;
  }
  TSpfVertex* SpfVertex(const TNode* n) {
    return const_cast<TSpfVertex*>(static_cast<const CLsdb*>(this)->SpfVertex(n));
  }
  // n's heap element of the last run, or null.
  const TPriQElt* SpfElt(const TNode* n) const {
    return SpfVertex(n) != nullptr ? &m_vecSpfSlots[n->m_dwSpfSlot] : nullptr;
  }
  TPriQElt* SpfElt(const TNode* n) { return const_cast<TPriQElt*>(static_cast<const CLsdb*>(this)->SpfElt(n)); }
  uint8_t SpfState(const TNode* n) const {
    const TPriQElt* e = SpfElt(n);
    return e != nullptr && e->m_byTag == SPF_TAG_SETTLED ? static_cast<uint8_t>(SPF_SETTLED)
                                                         : static_cast<uint8_t>(SPF_UNSEEN);
  }
  // The path cost of a settled node, else 0.
  uint32_t SpfKey(const TNode* n) const {
    const TPriQElt* e = SpfElt(n);
    return e != nullptr && e->m_byTag == SPF_TAG_SETTLED ? e->m_dwUp : 0;
  }
  uint8_t ParentNum(const TNode* n) const {
    const TSpfVertex* v = SpfVertex(n);
    return v != nullptr ? v->m_byParentNum : 0;
  }
  // Parent i of a vertex. REQUIRES: i < its m_byParentNum.
  TNode* Parent(const TSpfVertex& v, uint8_t i) const {
    const uint32_t s = i == 0                         ? v.m_dwParents[0]
                       : v.m_byParentNum <= kSpfInline ? v.m_dwParents[1]
                                                       : m_vecSpfPool[v.m_dwParents[1] + i - 1];
    return m_vecSpfNodes[s];
  }
  // REQUIRES: i < ParentNum(n).
  TNode* Parent(const TNode* n, uint8_t i) const { return Parent(*SpfVertex(n), i); }

  ORVEK2::CThreadMutex* Lock() const { return m_pLock; }
  uint32_t Count() const { return m_dwCount; }
  uint32_t Version() const { return m_dwVersion; }
  TNode* Head() const { return static_cast<TNode*>(m_pHead); }
  TNode* Root() const { return static_cast<TNode*>(m_pRoot); }

  // Transparent comparator: lookups by std::string_view allocate nothing.
  std::map<std::string, std::vector<TNode*>, std::less<>> m_mapGroups;
  CAVLitem* m_pRoot = nullptr;
  CAVLitem* m_pHead = nullptr;
  uint32_t m_dwCount = 0;
  uint32_t m_dwVersion = 0;
  ORVEK2::CThreadMutex* m_pLock = nullptr;

  // The shortest-path vertices (topology/), by slot: m_vecSpfNodes[s] is
  // the LSA of slot s, or null where one left; m_vecSpfSlots[s] its vertex
  // and its heap element of the last run (SpfTag), as long as the other.
  // Slots are given when an LSA is first seen by a run and kept until it
  // leaves, so a run's result stays readable until the next run; the two
  // arrays are laid out anew, in name order, when too many slots are dead.
  std::vector<TNode*> m_vecSpfNodes;
  using TSpfSlots = std::vector<TSpfSlot, TLineAlloc<TSpfSlot>>;
  TSpfSlots m_vecSpfSlots;
  uint32_t m_dwSpfLive = 0;  // slots in use
  // Parent blocks of the last run (TSpfVertex::m_dwParents), refilled by every run.
  std::vector<uint32_t> m_vecSpfPool;
  // CalcSPF's cache of resolved link targets: each LSA's slice holds its
  // links' slots, or kNoSlot where not yet resolved. Valid only while
  // m_dwVersion equals m_dwSpfTargetVer; the changes since then
  // (m_SpfChanges) let the next run bring it and the slots up to date.
  std::vector<uint32_t> m_vecSpfTargets;
  uint32_t m_dwSpfTargetVer = 0;
  uint32_t m_dwSpfLayoutSize = 0;   // cache entries when last laid out anew
  bool m_bSpfTargetsSet = false;
  bool m_bSpfRelayout = false;  // too many slices outgrown: the next run lays out anew
  bool m_bSpfCheckAll = false;  // links changed without saying whose
  // Runs made in full (not skipped), for the curious.
  uint32_t m_dwSpfRuns = 0;
  CLsaChangeLog m_SpfChanges;
  // What CalcSPF read at its last full run (topology/spf_inputs.h), kept
  // while m_bSpfInputsSet: a run over the same inputs is skipped.
  std::vector<uint8_t> m_vecSpfInputs;
  bool m_bSpfInputsSet = false;
  // Moved by every change of the links of an LSA in the database.
  uint32_t m_dwLinkVersion = 0;
  // Set by route queries, which advance round-robin positions that a run
  // puts back.
  bool m_bSpfPositionsMoved = false;
  // First-hop names that route queries have cut and logged (topology/).
  CNotedNames m_CutNames;

 private:
  ILsaOwner* m_pOwner = nullptr;
  CNameIndex m_Index{CNameIndex::kWholeNames};  // exact lookups, while it could keep up
  CNameIndex m_Bases{CNameIndex::kBaseNames};   // lookups by base name, likewise
};

// A position in name order that survives changes to the database.
// Takes no lock: the walker holds the database lock around the whole walk.
class CLsdbCursor {
 public:
  explicit CLsdbCursor(CLsdb* db);
  TNode* Next();
  void Seek(const char* name);
  TNode* Current() const { return static_cast<TNode*>(m_pCur); }

 private:
  CLsdb* m_pDb;
  CAVLitem* m_pCur = nullptr;
  uint32_t m_dwVersion;
  char m_szName[kNameField] = {};
};
