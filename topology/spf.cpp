// Dijkstra over the LSA database, rooted at the own LSA.
//
// The graph is the database itself: an LSA is a vertex, each of its links an
// edge to the LSA of the linked name, weighted by byCost; a flush marker
// (IsFlushMarker) is no vertex, as if it were gone. A run leaves in every
// reached LSA's vertex (lsdb/spf_vertex.h) its cost and up to ten parents:
// the settled nodes that offered that least cost, in the order of their
// offers.
//
// A run over exactly the inputs of the last full run (topology/spf_inputs.h)
// would recompute what the vertices already hold: it only resets the
// round-robin positions. Otherwise a full run allocates nothing unless the
// database's set of LSAs changed since the last one, an LSA's links outgrew
// its slice or more nodes have over two parents than ever before: then the
// slots, the link-target cache or the parent pool grow or are laid out
// anew, and the kept inputs may grow (without memory for the inputs the
// next run is a full one; without memory for slots or parents the run
// leaves nothing reached, and the next one tries again).
#include <new>
#include <vector>

#include "lsdb/lsa_owner.h"
#include "lsdb/lsdb.h"
#include "lsdb/nbr.h"
#include "topology/link_target.h"
#include "topology/name_word.h"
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

// Cache lines of a reached vertex's links loaded ahead of its settling.
constexpr size_t kLinkLinesAhead = 4;

// Records slot p as one more parent of vertex v (at most ten). Every parent
// of a run carries the same flag, v's own; parents past the inline ones go
// to a block of the run's pool. False when no block could be had.
inline bool RecordParent(CLsdb* db, TSpfVertex& v, uint32_t vs, uint32_t p, const CNbrFlags& flags) {
  const uint8_t n = v.m_byParentNum;
  if (n >= kMaxParents) return true;
  if (n < kSpfInline) {
    if (n == 0) v.m_byParentFlag = flags.Of(db->m_vecSpfNodes[vs]);
    v.m_dwParents[n] = p;
  } else {
    std::vector<uint32_t>& pool = db->m_vecSpfPool;
    if (v.m_dwMore == kNoSlot) {
      const size_t block = pool.size() / kSpfBlock;
      if (block >= kNoSlot) return false;
      try {
        pool.resize(pool.size() + kSpfBlock, kNoSlot);
      } catch (const std::bad_alloc&) {
        return false;
      }
      v.m_dwMore = static_cast<uint32_t>(block);
    }
    pool[v.m_dwMore * kSpfBlock + n - kSpfInline] = p;
  }
  v.m_byParentNum = static_cast<uint8_t>(n + 1);
  return true;
}

// No LSA reached, no parent, no position: what a run leaves where it
// reaches nothing.
void ResetVertices(CLsdb* db) {
  for (TSpfVertex& v : db->m_vecSpfVerts) {
    v.m_byState = SPF_UNSEEN;
    v.m_byParentNum = 0;
    v.m_byNextParent = 0;
    v.m_dwMore = kNoSlot;
  }
  db->m_vecSpfPool.clear();
}

// What the run reads of every record, copied into its vertex.
void CopyRecords(CLsdb* db) {
  TNode* const* nodes = db->m_vecSpfNodes.data();
  TSpfVertex* verts = db->m_vecSpfVerts.data();
  const size_t count = db->m_vecSpfNodes.size();
  constexpr size_t kAhead = 16;
  for (size_t k = 0; k < count; ++k) {
    if (k + kAhead < count && nodes[k + kAhead] != nullptr) __builtin_prefetch(&nodes[k + kAhead]->m_wAge);
    TSpfVertex& v = verts[k];
    const TNode* n = nodes[k];
    if (n == nullptr) {
      v.m_pLinks = nullptr;
      v.m_wLinkNum = 0;
      v.m_byPassBy = 1;
      continue;
    }
    v.m_pLinks = n->m_pLinks;
    v.m_wLinkNum = n->m_wLinkNum;
    v.m_byPassBy = IsFlushMarker(n) ? 1 : 0;
  }
}

// Dijkstra from the own LSA over the whole database. False when memory ran
// out: then no LSA is left reached.
// REQUIRES: the database lock held.
bool RunDijkstra(CLsdb* db) {
  const ILsaOwner* owner = db->Owner();
  const CNbrFlags flags(db, owner != nullptr ? owner->Neighbours() : nullptr);
  CLinkTargets targets(db);
  ResetVertices(db);
  if (!targets.Ready()) return false;
  if (owner == nullptr) return true;
  CopyRecords(db);
  TNode* own = db->Find(owner->OwnName());
  if (own == nullptr) return true;

  TNode* const* nodes = db->m_vecSpfNodes.data();
  TSpfVertex* verts = db->m_vecSpfVerts.data();
  const uint32_t root = own->m_dwSpfSlot;  // every LSA has one now
  // The root's cost is 0 whatever an earlier run rooted elsewhere left in
  // its key: the result depends on the inputs alone.
  verts[root].m_dwKey = 0;
  CPriQ<TSpfVertex> queue(verts);
  queue.Insert(root);
  verts[root].m_byState = SPF_QUEUED;
  bool good = true;
  for (uint32_t u = queue.PopMin(); u != kPriQNil; u = queue.PopMin()) {
    TSpfVertex& uv = verts[u];
    uv.m_byState = SPF_SETTLED;
    const LSALink* links = uv.m_pLinks;
    const uint16_t num = uv.m_wLinkNum;
    uint16_t cached = 0;
    uint32_t* slice = targets.Slice(u, num, &cached);
    const bool checked = uv.m_bySliceChecked != 0;
    // The targets lie scattered in memory: start loading them all at once,
    // their vertices and, where the entry is to be checked, the name.
    for (uint16_t i = 0; i < cached; ++i) {
      if (const uint32_t t = slice[i]; t != kNoSlot) {
        __builtin_prefetch(&verts[t], 1);
        if (!checked && nodes[t] != nullptr) __builtin_prefetch(nodes[t]->m_szName);
      }
    }
    // Nothing below writes u's links or key (a link to u itself finds u
    // settled), so they are read once.
    const uint32_t key = uv.m_dwKey;
    bool everyEntry = true;  // whether every entry of the slice is checked below
    for (uint16_t i = 0; i < num; ++i) {
      const LSALink& link = links[i];
      if (link.byState == kLinkWithdrawn) {
        everyEntry = false;
        continue;
      }
      const uint32_t vs = targets.Resolve(link, i, slice, cached, checked);
      if (vs == kNoSlot) continue;
      TSpfVertex& v = verts[vs];
      if (v.m_byState == SPF_SETTLED || v.m_byPassBy != 0) continue;
      if (v.m_byState == SPF_UNSEEN) {
        // Its links and its slice start loading long before it is settled.
        const char* l = reinterpret_cast<const char*>(v.m_pLinks);
        const size_t bytes = v.m_wLinkNum * sizeof(LSALink);
        for (size_t off = 0; off < bytes && off < kLinkLinesAhead * 64; off += 64) __builtin_prefetch(l + off);
        __builtin_prefetch(targets.SliceAddress(vs));
      }
      const uint32_t c = key + link.byCost;
      if (v.m_byState == SPF_QUEUED) {
        if (c > v.m_dwKey) continue;
        if (c < v.m_dwKey) {
          // Parents that offered the costlier path are not on a shortest
          // path: keeping them would route over it and could crowd the
          // cheaper parents out of the ten slots.
          queue.Remove(vs);
          v.m_byParentNum = 0;
        }
      }
      if (v.m_byState != SPF_QUEUED || c < v.m_dwKey) {
        v.m_dwKey = c;
        queue.Insert(vs);
        v.m_byState = SPF_QUEUED;
      }
      good &= RecordParent(db, v, vs, u, flags);
    }
    if (everyEntry) uv.m_bySliceChecked = 1;
  }
  targets.GrowOutgrown();
  if (!good) ResetVertices(db);
  return good;
}

}  // namespace

void CLsdb::CalcSPF() {
  ORVEK2::CAutoMutex hold(m_pLock);
  // States, keys, parents and flags are what a run over unchanged inputs
  // would compute; only the route walks have moved the positions since.
  if (SpfSkipUnchanged(*this)) return;
  ++m_dwSpfRuns;
  m_bSpfPositionsMoved = false;
  // Without memory for its state a run leaves nothing reached, and the
  // next one runs in full.
  if (RunDijkstra(this)) {
    SpfInputsStore(*this);
  } else {
    m_bSpfInputsSet = false;
  }
}

