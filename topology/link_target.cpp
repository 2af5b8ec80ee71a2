// The link-target cache: one slice per LSA, filled as the runs resolve
// links, brought up to date with the database's changes before each run.
#include "topology/link_target.h"

#include <algorithm>
#include <cstring>
#include <new>

CLinkTargets::CLinkTargets(CLsdb* db) : m_pDb(db) {
  if (!db->m_bSpfTargetsSet || db->m_dwSpfTargetVer != db->m_dwVersion) {
    if (!CatchUp()) Layout(false);
    db->m_SpfChanges.Reset();
  }
  Publish();
}

void CLinkTargets::Publish() {
  CLsdb* db = m_pDb;
  m_bUse = db->m_bSpfTargetsSet;
  if (!m_bUse) return;
  m_ppTargets = db->m_vecSpfTargets.data();
  m_dwSize = db->m_vecSpfTargets.size();
  m_ppNodes = db->m_vecSpfNodes.data();
  m_dwNodes = db->m_vecSpfNodes.size();
}

namespace {

// Whether the database has only had insertions since the last layout:
// each insertion moves version and count up by one, each removal moves the
// version up and the count down, and clearing moves the version up and the
// count to 0, so the two moved alike only if nothing left the database.
bool OnlyGrownSinceLayout(const CLsdb* db) {
  return db->m_bSpfTargetsSet &&
         db->m_dwCount - static_cast<uint32_t>(db->m_vecSpfNodes.size()) ==
             db->m_dwVersion - db->m_dwSpfTargetVer;
}

// A one-word filter over a few pointers: most others fail it at once.
uint64_t PtrBit(const TNode* p) { return uint64_t{1} << (reinterpret_cast<uintptr_t>(p) >> 4 & 63); }

// Gives n a fresh slice at the end of the cache, its first `keep` entries
// copied from its old one. False when out of memory.
bool AppendSlice(CLsdb* db, TNode* n, size_t keep) {
  std::vector<TNode*>& targets = db->m_vecSpfTargets;
  const size_t base = targets.size();
  if (base + n->m_wLinkNum > UINT32_MAX) return false;
  try {
    targets.resize(base + n->m_wLinkNum, nullptr);
  } catch (const std::bad_alloc&) {
    return false;
  }
  if (keep != 0) memmove(&targets[base], &targets[n->m_dwSpfTargetBase], keep * sizeof(TNode*));
  n->m_dwSpfTargetBase = static_cast<uint32_t>(base);
  n->m_wSpfTargetNum = n->m_wLinkNum;
  return true;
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
  // What left: no entry and no node may point to it any more. An LSA that
  // left and came back (the same object, or a new one at the same address)
  // is cleared too; its entries are merely looked up again.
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
  std::vector<TNode*>& nodes = db->m_vecSpfNodes;
  // Past this point a failure leaves the cache half caught up: none of it
  // is kept.
  auto fail = [db] {
    db->m_bSpfTargetsSet = false;
    return false;
  };
  if (numGone != 0) {
    for (TNode*& entry : db->m_vecSpfTargets) {
      if (entry != nullptr && isGone(entry)) entry = nullptr;
    }
    nodes.erase(std::remove_if(nodes.begin(), nodes.end(), isGone), nodes.end());
  }
  // What entered and is still in: an entry is in the database unless a
  // later one of the same pointer left.
  for (uint32_t i = 0; i < log.Num(); ++i) {
    if (!log.Entered(i)) continue;
    TNode* n = log.At(i);
    bool left = false;
    for (uint32_t j = i + 1; j < log.Num() && !left; ++j) left = !log.Entered(j) && log.At(j) == n;
    if (left) continue;
    try {
      nodes.push_back(n);
    } catch (const std::bad_alloc&) {
      return fail();
    }
    if (!AppendSlice(db, n, 0)) return fail();
  }
  if (nodes.size() != db->m_dwCount) return fail();  // the count disagrees with the log
  db->m_dwSpfTargetVer = db->m_dwVersion;
  if (db->m_vecSpfTargets.size() > 2 * static_cast<size_t>(db->m_dwSpfLayoutSize) + 64) {
    Layout(true);  // every entry is a live LSA: carried over
  }
  return true;
}

void CLinkTargets::GrowOutgrown() {
  if (!m_bUse || m_dwOutgrown == 0) return;
  CLsdb* db = m_pDb;
  if (m_dwOutgrown > kOutgrownMax) {
    Layout(true);  // no LSA has left during the run: every entry is live
  } else {
    for (uint32_t i = 0; i < m_dwOutgrown; ++i) {
      TNode* n = m_pOutgrown[i];
      const size_t base = n->m_dwSpfTargetBase;
      size_t keep = n->m_wSpfTargetNum;
      if (n->m_wSpfTargetNum >= n->m_wLinkNum) continue;  // noted twice
      if (base > db->m_vecSpfTargets.size() || keep > db->m_vecSpfTargets.size() - base) keep = 0;
      if (!AppendSlice(db, n, keep)) break;  // the rest stay looked up
    }
  }
  m_dwOutgrown = 0;
  Publish();
}

void CLinkTargets::Layout(bool carry) {
  CLsdb* db = m_pDb;
  uint64_t total = 0;
  for (TNode* n = db->Head(); n != nullptr; n = static_cast<TNode*>(n->m_pNext)) total += n->m_wLinkNum;
  // While nothing has left the database, every resolved entry of the old
  // layout is still one of its LSAs: those are carried over to the new
  // slices (an entry is checked by name before use, as any is). Otherwise
  // some may point to LSAs destroyed since, and none is kept.
  std::vector<TNode*> old;
  if (carry || OnlyGrownSinceLayout(db)) old.swap(db->m_vecSpfTargets);
  db->m_bSpfTargetsSet = false;
  if (total > UINT32_MAX) {
    db->m_vecSpfTargets.clear();
    db->m_vecSpfNodes.clear();
    return;
  }
  try {
    db->m_vecSpfTargets.assign(static_cast<size_t>(total), nullptr);
    db->m_vecSpfNodes.assign(db->m_dwCount, nullptr);
  } catch (const std::bad_alloc&) {
    db->m_vecSpfTargets.clear();
    db->m_vecSpfNodes.clear();
    return;
  }
  uint32_t base = 0;
  size_t k = 0;
  for (TNode* n = db->Head(); n != nullptr; n = static_cast<TNode*>(n->m_pNext)) {
    if (k < db->m_vecSpfNodes.size()) db->m_vecSpfNodes[k] = n;
    ++k;
    // An LSA inserted since has no slice (0 entries) or one from a layout
    // elsewhere or earlier: in bounds, its entries are live LSAs all the
    // same, merely not its targets, which the name check finds out.
    const size_t oldBase = n->m_dwSpfTargetBase;
    size_t carried = n->m_wSpfTargetNum < n->m_wLinkNum ? n->m_wSpfTargetNum : n->m_wLinkNum;
    if (oldBase > old.size() || carried > old.size() - oldBase) carried = 0;
    if (carried != 0) memcpy(&db->m_vecSpfTargets[base], &old[oldBase], carried * sizeof(TNode*));
    n->m_dwSpfTargetBase = base;
    n->m_wSpfTargetNum = n->m_wLinkNum;
    base += n->m_wLinkNum;
  }
  if (k != db->m_vecSpfNodes.size()) {  // the count disagrees with the list
    db->m_vecSpfTargets.clear();
    db->m_vecSpfNodes.clear();
    return;
  }
  db->m_dwSpfTargetVer = db->m_dwVersion;
  db->m_dwSpfLayoutSize = base;
  db->m_bSpfTargetsSet = true;
}

// Every lookup reads at most 37 bytes of the 38-byte field.
TNode* CLinkTargets::Lookup(const LSALink& link) const { return m_pDb->Find(link.szName); }
