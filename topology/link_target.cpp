// The link-target cache: one slice per LSA, laid out in name order whenever
// the database's version moved, filled as the runs resolve links; entries
// outlive a layout while the database only grows.
#include "topology/link_target.h"

#include <cstring>
#include <new>

CLinkTargets::CLinkTargets(CLsdb* db) : m_pDb(db) {
  if (!db->m_bSpfTargetsSet || db->m_dwSpfTargetVer != db->m_dwVersion) Layout();
  if (db->m_bSpfTargetsSet) {
    m_bUse = true;
    m_ppTargets = db->m_vecSpfTargets.data();
    m_dwSize = db->m_vecSpfTargets.size();
    m_ppNodes = db->m_vecSpfNodes.data();
    m_dwNodes = db->m_vecSpfNodes.size();
  }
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

}  // namespace

void CLinkTargets::Layout() {
  CLsdb* db = m_pDb;
  uint64_t total = 0;
  for (TNode* n = db->Head(); n != nullptr; n = static_cast<TNode*>(n->m_pNext)) total += n->m_wLinkNum;
  // While nothing has left the database, every resolved entry of the old
  // layout is still one of its LSAs: those are carried over to the new
  // slices (an entry is checked by name before use, as any is). Otherwise
  // some may point to LSAs destroyed since, and none is kept.
  std::vector<TNode*> old;
  if (OnlyGrownSinceLayout(db)) old.swap(db->m_vecSpfTargets);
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
    size_t carry = n->m_wSpfTargetNum < n->m_wLinkNum ? n->m_wSpfTargetNum : n->m_wLinkNum;
    if (oldBase > old.size() || carry > old.size() - oldBase) carry = 0;
    if (carry != 0) memcpy(&db->m_vecSpfTargets[base], &old[oldBase], carry * sizeof(TNode*));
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
  db->m_bSpfTargetsSet = true;
}

// Every lookup reads at most 37 bytes of the 38-byte field.
TNode* CLinkTargets::Lookup(const LSALink& link) const { return m_pDb->Find(link.szName); }
