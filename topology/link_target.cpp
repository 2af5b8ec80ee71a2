// The link-target cache: one slice per LSA, laid out in name order whenever
// the database's version moved, filled as the runs resolve links.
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

void CLinkTargets::Layout() {
  CLsdb* db = m_pDb;
  uint64_t total = 0;
  for (TNode* n = db->Head(); n != nullptr; n = static_cast<TNode*>(n->m_pNext)) total += n->m_wLinkNum;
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

TNode* CLinkTargets::Lookup(const LSALink& link) const {
  char name[kNameField];
  memcpy(name, link.szName, kNameMax);  // the field holds 38 bytes
  name[kNameMax] = '\0';
  return m_pDb->Find(name);
}
