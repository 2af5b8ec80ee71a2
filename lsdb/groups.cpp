// The application-group index: base name -> the LSAs of that application,
// in insertion order. Plain pointers; the database removes an LSA from the
// index before it drops its reference.
//
// REQUIRES: the database lock is held (Insert and Remove call these).
#include <algorithm>
#include <new>
#include <string_view>

#include "lsdb/lsdb.h"

namespace {

std::string_view GroupKey(const TNode* lsa) {
  return std::string_view(lsa->Name(), BaseLen(lsa->Name(), kNameMax));
}

}  // namespace

void CLsdb::AddToGroup(TNode* lsa) {
  if (!lsa) return;
  const std::string_view key = GroupKey(lsa);
  try {
    auto it = m_mapGroups.find(key);
    if (it != m_mapGroups.end()) {
      it->second.push_back(lsa);
    } else {
      m_mapGroups.emplace(std::string(key), std::vector<TNode*>{lsa});
    }
  } catch (const std::bad_alloc&) {
    // The LSA stays out of the index; group queries will not list it.
  }
}

void CLsdb::RemoveFromGroup(TNode* lsa) {
  if (!lsa) return;
  auto it = m_mapGroups.find(GroupKey(lsa));
  if (it == m_mapGroups.end()) return;
  std::vector<TNode*>& list = it->second;
  auto pos = std::find(list.begin(), list.end(), lsa);
  if (pos != list.end()) list.erase(pos);  // the key stays, even when empty
}
