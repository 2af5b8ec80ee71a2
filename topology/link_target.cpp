// Slots and the link-target cache: one slot and one slice per LSA, filled
// as the runs resolve links, brought up to date with the database's changes
// before each run.
#include "topology/link_target.h"

#include <new>
#include <vector>

CLinkTargets::CLinkTargets(CLsdb* db) : m_pDb(db) {
  if (!db->m_bSpfTargetsSet || db->m_dwSpfTargetVer != db->m_dwVersion || db->m_bSpfRelayout) {
    if (db->m_bSpfRelayout || !CatchUp()) Layout();
    db->m_SpfChanges.Reset();
  }
  if (db->m_bSpfCheckAll) {
    for (TSpfSlot& v : db->m_vecSpfSlots) v.m_bySliceChecked = 0;
    db->m_bSpfCheckAll = false;
  }
  Publish();
}

void CLinkTargets::Publish() {
  CLsdb* db = m_pDb;
  m_bReady = db->m_bSpfTargetsSet;
  m_pTargets = db->m_vecSpfTargets.data();
  m_dwSize = db->m_vecSpfTargets.size();
  m_ppNodes = db->m_vecSpfNodes.data();
  m_pSlots = db->m_vecSpfSlots.data();
  m_dwNodes = db->m_vecSpfNodes.size();
}

namespace {

// Drops every slot and slice: no LSA has a vertex.
void Drop(CLsdb* db) {
  db->m_bSpfTargetsSet = false;
  db->m_vecSpfTargets.clear();
  db->m_vecSpfNodes.clear();
  db->m_vecSpfSlots.clear();
  db->m_dwSpfLive = 0;
}

// A one-word filter over a few pointers: most others fail it at once.
uint64_t PtrBit(const TNode* p) { return uint64_t{1} << (reinterpret_cast<uintptr_t>(p) >> 4 & 63); }

// Gives slot s a fresh slice of `num` entries at the end of the cache, its
// first `keep` entries copied from its old one. False when out of memory.
bool AppendSlice(CLsdb* db, uint32_t s, uint16_t num, size_t keep) {
  std::vector<uint32_t>& targets = db->m_vecSpfTargets;
  TSpfVertex& v = db->m_vecSpfSlots[s];
  const size_t base = targets.size();
  if (base + num > UINT32_MAX || !SpfReserve(targets, base + num)) return false;
  targets.resize(base + num, kNoSlot);
  for (size_t i = 0; i < keep; ++i) targets[base + i] = targets[v.m_dwTargetBase + i];
  v.m_dwTargetBase = static_cast<uint32_t>(base);
  v.m_wTargetNum = num & kSpfSliceMax;
  return true;
}

// Gives n the next slot, with a slice for its links. False when out of memory.
bool AppendSlot(CLsdb* db, TNode* n) {
  const size_t s = db->m_vecSpfNodes.size();
  if (s >= kNoSlot || !SpfReserve(db->m_vecSpfNodes, s + 1) || !SpfReserve(db->m_vecSpfSlots, s + 1)) return false;
  db->m_vecSpfNodes.push_back(n);
  db->m_vecSpfSlots.emplace_back();
  n->m_dwSpfSlot = static_cast<uint32_t>(s);
  ++db->m_dwSpfLive;
  return AppendSlice(db, static_cast<uint32_t>(s), SpfSliceLen(n->m_wLinkNum), 0);
}

}  // namespace

// Every change since the cache was last up to date is in the change log
// exactly when the log is complete and holds as many changes as the version
// moved (a clearing moves it without a note).
bool CLinkTargets::CatchUp() {
  CLsdb* db = m_pDb;
  const CLsaChangeLog& log = db->m_SpfChanges;
  if (!db->m_bSpfTargetsSet || !log.Complete() || log.Num() != db->m_dwVersion - db->m_dwSpfTargetVer) {
    return false;
  }
  // What left: its slot is emptied, so no entry leads to it any more. An
  // LSA that left and came back (the same object, or a new one at the same
  // address) gets a new slot; entries of the old one are merely looked up
  // again.
  TNode* gone[CLsaChangeLog::kMax];
  uint32_t numGone = 0;
  uint64_t filter = 0;
  for (uint32_t i = 0; i < log.Num(); ++i) {
    if (!log.Entered(i)) {
      gone[numGone++] = log.At(i);
      filter |= PtrBit(log.At(i));
    }
  }
  auto isGone = [&](const TNode* p) {
    if ((filter & PtrBit(p)) == 0) return false;
    for (uint32_t i = 0; i < numGone; ++i) {
      if (gone[i] == p) return true;
    }
    return false;
  };
  if (numGone != 0) {
    for (TNode*& n : db->m_vecSpfNodes) {
      if (n != nullptr && isGone(n)) {
        n = nullptr;
        --db->m_dwSpfLive;
      }
    }
  }
  // What entered and is still in: an entry is in the database unless a
  // later one of the same pointer left.
  for (uint32_t i = 0; i < log.Num(); ++i) {
    if (!log.Entered(i)) continue;
    TNode* n = log.At(i);
    bool left = false;
    for (uint32_t j = i + 1; j < log.Num() && !left; ++j) left = !log.Entered(j) && log.At(j) == n;
    if (left) continue;
    // Past this point a failure leaves the slots half caught up: none of
    // them is kept.
    if (!AppendSlot(db, n)) {
      Drop(db);
      return false;
    }
  }
  if (db->m_dwSpfLive != db->m_dwCount) {  // the count disagrees with the log
    Drop(db);
    return false;
  }
  db->m_dwSpfTargetVer = db->m_dwVersion;
  // Every dead slot costs its vertex, heap element, pointer and slice in
  // every run's arrays: an eighth of them is enough to lay out anew.
  const size_t dead = db->m_vecSpfNodes.size() - db->m_dwSpfLive;
  if (db->m_vecSpfTargets.size() > 2 * static_cast<size_t>(db->m_dwSpfLayoutSize) + 64 ||
      dead > db->m_dwSpfLive / 8 + 64) {
    Layout();
  }
  return true;
}

void CLinkTargets::GrowOutgrown() {
  if (!m_bReady || m_dwOutgrown == 0) return;
  CLsdb* db = m_pDb;
  if (m_dwOutgrown > kOutgrownMax) {
    db->m_bSpfRelayout = true;  // laid out before the next run, not under this one's result
  } else {
    for (uint32_t i = 0; i < m_dwOutgrown; ++i) {
      const uint32_t s = m_dwOutgrownSlots[i];
      const TNode* n = db->m_vecSpfNodes[s];
      const TSpfVertex& v = db->m_vecSpfSlots[s];
      const uint16_t len = SpfSliceLen(n->m_wLinkNum);
      if (v.m_wTargetNum >= len) continue;  // noted twice
      size_t keep = v.m_wTargetNum;
      if (v.m_dwTargetBase > db->m_vecSpfTargets.size() ||
          keep > db->m_vecSpfTargets.size() - v.m_dwTargetBase) {
        keep = 0;
      }
      if (!AppendSlice(db, s, len, keep)) break;  // the rest stay looked up
    }
  }
  m_dwOutgrown = 0;
  Publish();
}

// Slots in name order, each LSA's resolved entries carried over to its new
// slice: an entry names a slot of the old layout, so it is carried as the
// new slot of the same LSA, or as none where that slot is empty. An LSA's
// links may have changed while it was out of the database, unannounced:
// every slice is checked by name again.
void CLinkTargets::Layout() {
  CLsdb* db = m_pDb;
  db->m_bSpfRelayout = false;
  uint64_t total = 0;
  for (TNode* n = db->Head(); n != nullptr; n = static_cast<TNode*>(n->Next())) total += SpfSliceLen(n->m_wLinkNum);
  // An old slot is carried only as the new slot of an LSA of the database
  // that still names it (pointers compared, never followed), so no entry
  // can lead to an LSA that left; every entry is checked by name before use.
  std::vector<uint32_t> oldTargets;
  std::vector<TNode*> oldNodes;
  CLsdb::TSpfSlots oldVerts;
  oldTargets.swap(db->m_vecSpfTargets);
  oldNodes.swap(db->m_vecSpfNodes);
  oldVerts.swap(db->m_vecSpfSlots);
  Drop(db);
  if (total > UINT32_MAX || db->m_dwCount >= kNoSlot) return;
  std::vector<uint32_t> remap;
  try {
    db->m_vecSpfTargets.assign(static_cast<size_t>(total), kNoSlot);
    db->m_vecSpfNodes.assign(db->m_dwCount, nullptr);
    db->m_vecSpfSlots.assign(db->m_dwCount, TSpfSlot{});
    remap.assign(oldNodes.size(), kNoSlot);
  } catch (const std::bad_alloc&) {
    Drop(db);
    return;
  }
  auto oldSlot = [&](const TNode* n) {
    const uint32_t s = n->m_dwSpfSlot;
    return s < oldNodes.size() && oldNodes[s] == n ? s : kNoSlot;
  };
  uint32_t k = 0;
  for (TNode* n = db->Head(); n != nullptr; n = static_cast<TNode*>(n->Next()), ++k) {
    if (k >= db->m_dwCount) {  // the count disagrees with the list
      Drop(db);
      return;
    }
    if (oldSlot(n) != kNoSlot) remap[oldSlot(n)] = k;
  }
  if (k != db->m_dwCount) {
    Drop(db);
    return;
  }
  uint32_t base = 0;
  k = 0;
  for (TNode* n = db->Head(); n != nullptr; n = static_cast<TNode*>(n->Next()), ++k) {
    TSpfVertex& v = db->m_vecSpfSlots[k];
    const uint32_t os = oldSlot(n);
    if (os != kNoSlot) {
      const TSpfVertex& o = oldVerts[os];
      size_t carried = o.m_wTargetNum < n->m_wLinkNum ? o.m_wTargetNum : n->m_wLinkNum;
      if (o.m_dwTargetBase > oldTargets.size() || carried > oldTargets.size() - o.m_dwTargetBase) carried = 0;
      for (size_t i = 0; i < carried; ++i) {
        // Costs are carried too; every slice is checked again anyway.
        const uint32_t e = oldTargets[o.m_dwTargetBase + i];
        const uint32_t from = e & kTargetSlotMask;
        const uint32_t ns = from < remap.size() && from < kTargetWithdrawn ? remap[from] : kNoSlot;
        db->m_vecSpfTargets[base + i] = TargetEntry(ns, static_cast<uint8_t>(e >> kTargetCostShift));
      }
    }
    db->m_vecSpfNodes[k] = n;
    n->m_dwSpfSlot = k;
    v.m_dwTargetBase = base;
    v.m_wTargetNum = SpfSliceLen(n->m_wLinkNum) & kSpfSliceMax;
    base += v.m_wTargetNum;
  }
  db->m_dwSpfLive = k;
  db->m_dwSpfTargetVer = db->m_dwVersion;
  db->m_dwSpfLayoutSize = base;
  db->m_bSpfTargetsSet = true;
}

// Every lookup reads at most 37 bytes of the 38-byte field.
uint32_t CLinkTargets::Lookup(const LSALink& link) const {
  const TNode* t = m_pDb->Find(link.Name());
  if (t == nullptr) return kNoSlot;
  const uint32_t s = t->m_dwSpfSlot;
  return s < m_dwNodes && m_ppNodes[s] == t ? s : kNoSlot;
}
