// The link-target cache: one slice per LSA, laid out in name order whenever
// the database's version moved, filled as the runs resolve links.
#include "topology/link_target.h"

#include <cstring>
#include <new>

CLinkTargets::CLinkTargets(CLsdb* db) : m_pDb(db), m_bUse(true) {
  if (db->m_bSpfTargetsSet && db->m_dwSpfTargetVer == db->m_dwVersion) return;
  uint64_t total = 0;
  for (TNode* n = db->Head(); n != nullptr; n = static_cast<TNode*>(n->m_pNext)) total += n->m_wLinkNum;
  db->m_bSpfTargetsSet = false;
  if (total > UINT32_MAX) {
    db->m_vecSpfTargets.clear();
    m_bUse = false;
    return;
  }
  try {
    db->m_vecSpfTargets.assign(static_cast<size_t>(total), nullptr);
  } catch (const std::bad_alloc&) {
    db->m_vecSpfTargets.clear();
    m_bUse = false;
    return;
  }
  uint32_t base = 0;
  for (TNode* n = db->Head(); n != nullptr; n = static_cast<TNode*>(n->m_pNext)) {
    n->m_dwSpfTargetBase = base;
    n->m_wSpfTargetNum = n->m_wLinkNum;
    base += n->m_wLinkNum;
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

TNode* CLinkTargets::Resolve(const TNode* u, uint16_t i) {
  const LSALink& link = u->m_pLinks[i];
  // A slice from an older layout, or links added since, are not cached.
  const uint64_t slot = static_cast<uint64_t>(u->m_dwSpfTargetBase) + i;
  if (!m_bUse || i >= u->m_wSpfTargetNum || slot >= m_pDb->m_vecSpfTargets.size()) {
    return Lookup(link);
  }
  TNode*& entry = m_pDb->m_vecSpfTargets[static_cast<size_t>(slot)];
  if (entry != nullptr && NameCmp(entry->m_szName, link.szName) == 0) return entry;
  entry = Lookup(link);
  return entry;
}
