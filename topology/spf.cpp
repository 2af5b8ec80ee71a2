// Dijkstra over the LSA database, rooted at the own LSA.
//
// The graph is the database itself: an LSA is a vertex, each of its links an
// edge to the LSA of the linked name, weighted by byCost; a flush marker
// (IsFlushMarker) is no vertex, as if it were gone. A run leaves in
// every reached TNode its cost (m_dwKey) and up to ten parents: the settled
// nodes that offered that least cost, in the order of their offers.
//
// A run over exactly the inputs of the last full run (topology/spf_inputs.h)
// would recompute what the LSAs already hold: it only resets the round-robin
// positions. Otherwise a full run allocates nothing unless the database's
// set of LSAs changed since the last one or an LSA's links outgrew its
// slice: then the link-target cache grows or is laid out anew (without
// memory for it every link is looked up by name as usual) and the kept
// inputs may grow (without memory, the next run is a full one).
#include <new>
#include <vector>

#include "lsdb/lsa_owner.h"
#include "lsdb/lsdb.h"
#include "lsdb/nbr.h"
#include "topology/link_target.h"
#include "topology/name_word.h"
#include "lsdb/priq.h"
#include "topology/spf_inputs.h"

namespace {

// The m_byFlag of the first neighbour record bearing `name`, or 0.
uint8_t WalkNbrFlag(const CNbrList* nbrs, const char* name) {
  if (nbrs == nullptr) return 0;
  for (const CNbr* r = nbrs->First(); r != nullptr; r = r->m_pNext) {
    if (NameEq(r->m_szNbrName, name)) return r->m_byFlag;
  }
  return 0;
}

// Neighbour flags for one run. The table does not change during a run.
// A small one is told apart from most nodes by the first words of its
// names, compared in a row without walking it; a larger one goes into a
// hash table by name (the first record of a name only), so that a node's
// flag costs a probe or two however many neighbours there are. The hash
// table's storage is the database's and kept from run to run; without
// memory for it the table is walked for every node.
class CNbrFlags {
 public:
  CNbrFlags(CLsdb* db, const CNbrList* nbrs) : m_pNbrs(nbrs) {
    if (nbrs == nullptr) return;
    if (nbrs->Count() <= kWords) {
      for (const CNbr* r = nbrs->First(); r != nullptr && m_nWords < kWords; r = r->m_pNext) {
        m_Words[m_nWords++] = NameWord(r->m_szNbrName);
      }
      m_eMode = WORDS;
      return;
    }
    size_t slots = 16;
    m_nShift = 60;
    while (slots < 2u * nbrs->Count()) {
      slots *= 2;
      --m_nShift;
    }
    std::vector<const CNbr*>& table = db->m_vecSpfNbrs;
    try {
      table.assign(slots, nullptr);
    } catch (const std::bad_alloc&) {
      table.clear();
      return;
    }
    m_ppSlots = table.data();
    m_dwMask = slots - 1;
    m_eMode = HASH;
    for (const CNbr* r = nbrs->First(); r != nullptr; r = r->m_pNext) {
      size_t i = Slot(r->m_szNbrName);
      while (m_ppSlots[i] != nullptr && !NameEq(m_ppSlots[i]->m_szNbrName, r->m_szNbrName)) {
        i = (i + 1) & m_dwMask;
      }
      if (m_ppSlots[i] == nullptr) m_ppSlots[i] = r;
    }
  }

  uint8_t Of(const TNode* v) const {
    if (m_eMode == HASH) {
      for (size_t i = Slot(v->m_szName); m_ppSlots[i] != nullptr; i = (i + 1) & m_dwMask) {
        if (NameEq(m_ppSlots[i]->m_szNbrName, v->m_szName)) return m_ppSlots[i]->m_byFlag;
      }
      return 0;
    }
    if (m_eMode == WORDS) {
      const uint64_t w = NameWord(v->m_szName);
      bool maybe = false;
      for (uint32_t i = 0; i < m_nWords; ++i) maybe |= m_Words[i] == w;
      if (!maybe) return 0;
    }
    return WalkNbrFlag(m_pNbrs, v->m_szName);
  }

 private:
  static constexpr uint32_t kWords = 64;
  enum Mode : uint8_t { WALK, WORDS, HASH };

  size_t Slot(const char* name) const { return static_cast<size_t>(NameHash(name) >> m_nShift); }

  const CNbrList* m_pNbrs;
  Mode m_eMode = WALK;
  uint64_t m_Words[kWords];
  uint32_t m_nWords = 0;
  const CNbr** m_ppSlots = nullptr;
  size_t m_dwMask = 0;
  int m_nShift = 60;  // 64 less the bits of a slot index
};

// AddParent within a run: every entry of a run carries the same flag.
inline void RecordParent(TNode* v, TNode* p, const CNbrFlags& flags) {
  const uint8_t n = v->m_byParentNum;
  if (n >= kMaxParents) return;
  v->m_pParents[n] = p;
  v->m_byParentFlag[n] = n > 0 ? v->m_byParentFlag[0] : flags.Of(v);
  v->m_byParentNum = static_cast<uint8_t>(n + 1);
}

// Entries from m_byParentNum on are always null, so only those in use are
// cleared.
void ClearParents(TNode* n) {
  for (uint8_t i = 0; i < n->m_byParentNum && i < kMaxParents; ++i) n->m_pParents[i] = nullptr;
  n->m_byParentNum = 0;
  n->m_byNextParent = 0;
}

// Dijkstra from the own LSA over the whole database.
// REQUIRES: the database lock held.
void RunDijkstra(CLsdb* db) {
  const ILsaOwner* owner = db->Owner();
  const CNbrFlags flags(db, owner != nullptr ? owner->Neighbours() : nullptr);
  CLinkTargets targets(db);
  size_t count = 0;
  if (TNode* const* nodes = targets.Nodes(&count)) {
    // An array walk: the loads do not wait on one another as a list's do.
    for (size_t k = 0; k < count; ++k) {
      if (k + 8 < count) {
        __builtin_prefetch(&nodes[k + 8]->m_pParents[0], 1);
        __builtin_prefetch(&nodes[k + 8]->m_byParentNum, 1);
      }
      nodes[k]->m_bySPFState = SPF_UNSEEN;
      ClearParents(nodes[k]);
    }
  } else {
    for (TNode* n = db->Head(); n != nullptr; n = static_cast<TNode*>(n->m_pNext)) {
      n->m_bySPFState = SPF_UNSEEN;
      ClearParents(n);
    }
  }
  if (owner == nullptr) return;
  TNode* own = db->Find(owner->OwnName());
  if (own == nullptr) return;

  // The root's cost is 0 whatever an earlier run rooted elsewhere left in
  // its key: the result depends on the inputs alone.
  own->m_dwKey = 0;
  CPriQ queue;
  queue.Insert(own);
  own->m_bySPFState = SPF_QUEUED;
  while (CPriQElt* e = queue.PopMin()) {
    TNode* u = TNode::FromElt(e);
    u->m_bySPFState = SPF_SETTLED;
    // The next to settle is most likely the new minimum: its links and its
    // slice start loading while u's targets are relaxed.
    if (CPriQElt* next = queue.Root()) {
      const TNode* n = TNode::FromElt(next);
      __builtin_prefetch(&n->m_pLinks);
      __builtin_prefetch(&n->m_dwSpfTargetBase);
    }
    uint16_t cached = 0;
    TNode** slice = targets.Slice(u, &cached);
    // The targets lie scattered in memory: start loading them all at once,
    // the name that the cache entry is checked by, what tells a flush
    // marker, and the run's fields.
    for (uint16_t i = 0; i < cached; ++i) {
      if (const TNode* t = slice[i]) {
        __builtin_prefetch(t->m_szName);
        __builtin_prefetch(&t->m_wAge);
        __builtin_prefetch(&t->m_wFlags);
        __builtin_prefetch(&t->m_dwKey, 1);
        __builtin_prefetch(&t->m_bySPFState, 1);
      }
    }
    __builtin_prefetch(u->m_pLinks);
    // Nothing below writes u's links or key (a link to u itself finds u
    // settled), so they are read once.
    const LSALink* links = u->m_pLinks;
    const uint16_t num = u->m_wLinkNum;
    const uint32_t key = u->m_dwKey;
    for (uint16_t i = 0; i < num; ++i) {
      const LSALink& link = links[i];
      if (link.byState == kLinkWithdrawn) continue;
      TNode* v = targets.Resolve(link, i, slice, cached);
      if (v == nullptr || v->m_bySPFState == SPF_SETTLED || IsFlushMarker(v)) continue;
      const uint32_t c = key + link.byCost;
      if (v->m_bySPFState == SPF_QUEUED) {
        if (c > v->m_dwKey) continue;
        if (c < v->m_dwKey) {
          // Parents that offered the costlier path are not on a shortest
          // path: keeping them would route over it and could crowd the
          // cheaper parents out of the ten slots.
          queue.Remove(v);
          ClearParents(v);
        }
      }
      if (v->m_bySPFState != SPF_QUEUED || c < v->m_dwKey) {
        v->m_dwKey = c;
        queue.Insert(v);
        v->m_bySPFState = SPF_QUEUED;
      }
      RecordParent(v, u, flags);
    }
  }
  targets.GrowOutgrown();
}

}  // namespace

void TNode::AddParent(TNode* p, CNbrList* nbrs) {
  const uint8_t n = m_byParentNum;
  if (n >= kMaxParents) return;
  m_pParents[n] = p;
  m_byParentFlag[n] = WalkNbrFlag(nbrs, m_szName);
  m_byParentNum = static_cast<uint8_t>(n + 1);
}

void CLsdb::CalcSPF() {
  ORVEK2::CAutoMutex hold(m_pLock);
  // States, keys, parents and flags are what a run over unchanged inputs
  // would compute; only the route walks have moved the positions since.
  if (SpfSkipUnchanged(*this)) return;
  RunDijkstra(this);
  m_bSpfPositionsMoved = false;
  SpfInputsStore(*this);
}

