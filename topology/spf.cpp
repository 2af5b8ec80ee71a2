// Dijkstra over the LSA database, rooted at the own LSA.
//
// The graph is the database itself: an LSA is a vertex, each of its links an
// edge to the LSA of the linked name, weighted by byCost; a flush marker
// (IsFlushMarker) is no vertex, as if it were gone. A run leaves in every
// reached LSA's heap element its state and cost, and in its vertex
// (lsdb/spf_vertex.h) up to ten parents: the settled nodes that offered
// that least cost, in the order of their offers.
//
// A run over exactly the inputs of the last full run (topology/spf_inputs.h)
// would recompute what the vertices already hold: it only resets the
// round-robin positions. Otherwise a full run allocates nothing unless the
// database's set of LSAs changed since the last one, an LSA's links outgrew
// its slice or more nodes have over two parents than ever before: then the
// slots, the heap elements, the link-target cache or the parent pool grow
// or are laid out anew, and the kept inputs may grow (without memory for
// the inputs the next run is a full one; without memory for slots, heap
// elements or parents the run leaves nothing reached, and the next one
// tries again).
#include <new>
#include <vector>

#include "lsdb/lsa_owner.h"
#include "lsdb/lsdb.h"
#include "lsdb/nbr.h"
#include "topology/link_target.h"
#include "topology/spf_inputs.h"

namespace {

// Every vertex's parent flag for this run: the m_byFlag of the first
// neighbour record bearing its name, or 0. A lookup per record, so that no
// record of a reached LSA is read for its name. What is found waits in the
// heap elements until StartRun; a later record of a name already noted
// does not count.
// REQUIRES: every LSA has a slot, and a heap element.
void NoteNbrFlags(CLsdb* db, const CNbrList* nbrs) {
  if (nbrs == nullptr) return;
  TNode* const* nodes = db->m_vecSpfNodes.data();
  TSpfSlot* heap = db->m_vecSpfSlots.data();
  const size_t count = db->m_vecSpfNodes.size();
  for (const CNbr* r = nbrs->First(); r != nullptr; r = r->m_pNext) {
    const TNode* t = db->Find(r->m_szNbrName);
    if (t == nullptr) continue;
    const uint32_t s = t->m_dwSpfSlot;
    if (s >= count || nodes[s] != t || heap[s].m_byTag == SPF_TAG_NBR_NOTED) continue;
    heap[s].m_wKey = r->m_byFlag;
    heap[s].m_byTag = SPF_TAG_NBR_NOTED;
  }
}

// Starts loading what settling slot u reads beyond its vertex: its slice
// of the link-target cache, and where that slice is not checked, its record.
inline void Prefetch(const CLsdb* db, const CLinkTargets& targets, uint32_t u) {
  __builtin_prefetch(targets.SliceAddress(u));
  if (db->m_vecSpfSlots[u].m_bySliceChecked == 0) __builtin_prefetch(db->m_vecSpfNodes[u]);
}

// Starts loading the slots that the links of slot u lead to, where u's
// slice is checked (and so is all that settling u reads of its links).
inline void PrefetchTargets(const CLinkTargets& targets, const TSpfSlot* slots, uint32_t u) {
  uint16_t num = 0;
  const uint32_t* slice = targets.CheckedSlice(u, &num);
  for (uint16_t i = 0; i < num; ++i) {
    if (const uint32_t t = slice[i] & kTargetSlotMask; t < kTargetWithdrawn) __builtin_prefetch(&slots[t], 1);
  }
}

// Records slot p as one more parent of vertex v (at most ten). Every parent
// of a run carries the same flag, v's own (NoteNbrFlags). A third parent
// moves parents 1.. to a small block of the run's pool, a sixth to a large
// one (the small one stays unused until the next run). False when no block
// could be had.
inline bool RecordParent(CLsdb* db, TSpfVertex& v, uint32_t p) {
  const uint8_t n = v.m_byParentNum;
  if (n >= kMaxParents) return true;
  if (n < kSpfInline) {
    v.m_dwParents[n] = p;
  } else {
    std::vector<uint32_t>& pool = db->m_vecSpfPool;
    if (n == kSpfInline || n == 1 + kSpfSmall) {
      const uint32_t len = n == kSpfInline ? kSpfSmall : kSpfLarge;
      const size_t at = pool.size();
      if (at + len >= kNoSlot) return false;
      // By halves while a run fills it; TrimPool takes back the slack.
      if (pool.capacity() - at < len) {
        try {
          pool.reserve(at + at / 2 + 16 * kSpfLarge);
        } catch (const std::bad_alloc&) {
          return false;
        }
      }
      pool.resize(at + len, kNoSlot);
      if (n == kSpfInline) {
        pool[at] = v.m_dwParents[1];
      } else {
        for (uint32_t i = 0; i < kSpfSmall; ++i) pool[at + i] = pool[v.m_dwParents[1] + i];
      }
      v.m_dwParents[1] = static_cast<uint32_t>(at);
    }
    pool[v.m_dwParents[1] + n - 1] = p;
  }
  v.m_byParentNum = static_cast<uint8_t>(n + 1);
  return true;
}

// After a run: a pool with more than an eighth of slack is moved to one
// with a sixteenth, which later runs of about as many parents fill again
// without growing it. Kept as it is when memory runs out.
void TrimPool(CLsdb* db) {
  std::vector<uint32_t>& pool = db->m_vecSpfPool;
  const size_t n = pool.size();
  if (pool.capacity() <= n + n / 8 + 16 * kSpfLarge) return;
  try {
    std::vector<uint32_t> tight;
    tight.reserve(n + n / 16 + 16 * kSpfLarge);
    tight.assign(pool.begin(), pool.end());
    pool.swap(tight);
  } catch (const std::bad_alloc&) {
  }
}

// No LSA reached, no parent, no position: what a run leaves where it
// reaches nothing.
void ResetVertices(CLsdb* db) {
  for (TSpfSlot& v : db->m_vecSpfSlots) {
    v.m_byTag = SPF_TAG_UNSEEN;
    v.m_byParentNum = 0;
    v.m_byNextParent = 0;
    v.m_byParentFlag = 0;
  }
  db->m_vecSpfPool.clear();
}

// One pass over the slots before a run: each vertex reset, with its flag
// (NoteNbrFlags); each heap element tagged unseen, passed by, or empty. A
// vertex whose slice is checked is no flush marker: it was settled when it
// was checked, and the change would have been told (LinksChanged). So its
// record is not read.
void StartRun(CLsdb* db) {
  TNode* const* nodes = db->m_vecSpfNodes.data();
  TSpfSlot* slots = db->m_vecSpfSlots.data();
  const size_t count = db->m_vecSpfNodes.size();
  constexpr size_t kAhead = 16;
  for (size_t k = 0; k < count; ++k) {
    if (k + kAhead < count && slots[k + kAhead].m_bySliceChecked == 0 && nodes[k + kAhead] != nullptr) {
      __builtin_prefetch(&nodes[k + kAhead]->m_wAge);
    }
    TSpfVertex& v = slots[k];
    TPriQElt& h = slots[k];
    v.m_byParentNum = 0;
    v.m_byNextParent = 0;
    v.m_byParentFlag = h.m_byTag == SPF_TAG_NBR_NOTED ? static_cast<uint8_t>(h.m_wKey) : 0;
    const TNode* n = nodes[k];
    if (n == nullptr) {
      h.m_byTag = SPF_TAG_EMPTY;
    } else if (v.m_bySliceChecked != 0) {
      h.m_byTag = SPF_TAG_UNSEEN;
    } else {
      h.m_byTag = IsFlushMarker(n) ? SPF_TAG_PASS_BY : SPF_TAG_UNSEEN;
    }
  }
  db->m_vecSpfPool.clear();
}

// Dijkstra from the own LSA over the whole database. False when memory ran
// out: then no LSA is left reached.
// REQUIRES: the database lock held.
bool RunDijkstra(CLsdb* db) {
  const ILsaOwner* owner = db->Owner();
  CLinkTargets targets(db);
  TNode* own = targets.Ready() && owner != nullptr ? db->Find(owner->OwnName()) : nullptr;
  if (own == nullptr) {
    ResetVertices(db);
    return targets.Ready();
  }
  NoteNbrFlags(db, owner->Neighbours());
  StartRun(db);

  TNode* const* nodes = db->m_vecSpfNodes.data();
  TSpfSlot* slots = db->m_vecSpfSlots.data();
  const uint32_t root = own->m_dwSpfSlot;  // every LSA has one now
  CPriQOf<TSpfSlot> queue(slots);
  slots[root].m_wKey = 0;
  queue.Insert(root);
  slots[root].m_byTag = SPF_TAG_QUEUED;
  // The heap holds keys modulo 2^16, all within 255 of the last one popped:
  // the full cost of the next is this one's plus the difference.
  uint32_t last = 0;
  bool good = true;
  for (uint32_t u = queue.PopMin(); u != kPriQNil; u = queue.PopMin()) {
    TSpfSlot& hu = slots[u];
    hu.m_byTag = SPF_TAG_SETTLED;
    // Nothing below writes u's links or key (a link to u itself finds u
    // settled), so they are read once.
    const uint32_t key = last + static_cast<uint16_t>(hu.m_wKey - static_cast<uint16_t>(last));
    last = key;
    hu.m_dwUp = key;
    TSpfVertex& uv = hu;
    // The likely next to settle: its slice starts loading while this one's
    // links are relaxed.
    if (const uint32_t r = queue.Root(); r != kPriQNil) Prefetch(db, targets, r);
    // A checked slice is all a run reads of the links; otherwise they are
    // read from the record.
    const bool sliceOnly = uv.m_bySliceChecked != 0;
    const LSALink* links = sliceOnly ? nullptr : nodes[u]->m_pLinks;
    const uint16_t num = sliceOnly ? static_cast<uint16_t>(uv.m_wTargetNum) : nodes[u]->m_wLinkNum;
    uint16_t cached = 0;
    uint32_t* slice = targets.Slice(u, num, &cached);
    // The targets lie scattered in memory: start loading them all at once,
    // their slots and, where the entry is to be checked, the record (its
    // name id).
    for (uint16_t i = 0; i < cached; ++i) {
      if (const uint32_t t = slice[i] & kTargetSlotMask; t < kTargetWithdrawn) {
        __builtin_prefetch(&slots[t], 1);
        if (!sliceOnly && nodes[t] != nullptr) __builtin_prefetch(nodes[t]);
      }
    }
    for (uint16_t i = 0; i < num; ++i) {
      uint32_t vs = kNoSlot;
      uint8_t cost = 0;
      if (sliceOnly) {
        const uint32_t entry = slice[i];
        vs = entry & kTargetSlotMask;
        cost = static_cast<uint8_t>(entry >> kTargetCostShift);
        if (vs == kTargetWithdrawn) continue;
        // No such LSA when the slice was checked, or its LSA left since:
        // looked up again, by the link itself.
        if (vs > kTargetWithdrawn || slots[vs].m_byTag == SPF_TAG_EMPTY) {
          const LSALink& link = nodes[u]->m_pLinks[i];
          cost = link.byCost;
          vs = targets.Resolve(link, i, slice, cached);
        }
      } else {
        const LSALink& link = links[i];
        if (link.byState == kLinkWithdrawn) {
          if (i < cached) slice[i] = kTargetWithdrawn;
          continue;
        }
        cost = link.byCost;
        vs = targets.Resolve(link, i, slice, cached);
      }
      if (vs == kNoSlot) continue;
      TSpfSlot& hv = slots[vs];
      const uint8_t tag = hv.m_byTag;
      if (tag == SPF_TAG_SETTLED || tag == SPF_TAG_PASS_BY) continue;
      const uint32_t c = key + cost;
      const uint16_t c16 = static_cast<uint16_t>(c);
      TSpfVertex& v = hv;
      if (tag == SPF_TAG_UNSEEN) {
        hv.m_wKey = c16;
        queue.Insert(vs);
        hv.m_byTag = SPF_TAG_QUEUED;
        // Read when vs is settled; loading it now keeps it in a near cache.
        __builtin_prefetch(targets.SliceAddress(vs));
      } else if (PriQKeyLess(c16, hv.m_wKey)) {
        // Parents that offered the costlier path are not on a shortest
        // path: keeping them would route over it and could crowd the
        // cheaper parents out of the ten slots.
        queue.Remove(vs);
        v.m_byParentNum = 0;
        hv.m_wKey = c16;
        queue.Insert(vs);
      } else if (c16 != hv.m_wKey) {
        continue;  // costlier
      }
      good &= RecordParent(db, v, u);
    }
    if (!sliceOnly && cached == num) {
      uv.m_wTargetNum = num & kSpfSliceMax;  // a longer slice is cut to the links
      uv.m_bySliceChecked = 1;
    }
    // The root is what the next pop returns: where its slice is checked,
    // its targets start loading now, while the pop melds.
    if (const uint32_t r = queue.Root(); r != kPriQNil) PrefetchTargets(targets, slots, r);
  }
  targets.GrowOutgrown();
  if (!good) ResetVertices(db);
  TrimPool(db);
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

