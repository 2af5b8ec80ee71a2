// The route query: which neighbours a message for a node or an application
// should leave through.
//
// Outside group mode entry 0 is the round-robin choice and the entries after
// it list the first hops of every parent path; in group mode entry 0 stays
// empty and the first hops of every instance of the application follow.
#include <cstring>
#include <string_view>

#include "lsdb/lsa_owner.h"
#include "lsdb/lsdb.h"
#include "topology/route_query.h"

namespace {

constexpr uint16_t kScratchRoutes = 20;
constexpr int32_t kLogNameCut = 4013;

}  // namespace

TNode* CRouteQuery::FindReachable(const char* app) {
  const size_t len = BoundedLen(app, kNameMax);
  TRouteEntry scratch[kScratchRoutes];
  const bool note = m_bNoteCuts;
  m_bNoteCuts = false;
  TNode* found = nullptr;
  // The instances ("app#...") are adjacent in name order: start at the first
  // and stop after the last, instead of scanning from the head.
  for (TNode* n = m_Db.Find(app, true); n != nullptr && found == nullptr;
       n = static_cast<TNode*>(n->Next())) {
    if (strncmp(n->Name(), app, len) != 0 || n->Name()[len] != '#') break;  // never past its end
    uint16_t count = 0;
    TNode* hop = nullptr;
    uint8_t flag = 0;
    if (WalkToFirstHop(n, &hop, &flag)) {
      WriteEntry(&scratch[0], hop, flag);
      count = 1;
    } else {
      // The enumeration changes no state; it matters only when the walk
      // found nothing.
      CollectRoutes(n, scratch, &count, kScratchRoutes);
    }
    if (count >= 1) found = n;
  }
  m_bNoteCuts = note;
  return found;
}

void CRouteQuery::GroupRoutes(const char* app, TRouteEntry* entries, uint16_t* count, uint16_t cap) {
  auto it = m_Db.m_mapGroups.find(std::string_view(app));
  if (it == m_Db.m_mapGroups.end()) return;
  for (TNode* n : it->second) {
    CollectRoutes(n, entries, count, cap);
    if (*count >= cap) break;
  }
}

void CLsdb::QueryRoute(const char* destination, TRouteEntry* entries, uint16_t* count) {
  if (count == nullptr) return;
  if (destination == nullptr || entries == nullptr) {
    *count = 0;
    return;
  }
  char cut[kNameField] = {};
  {
    ORVEK2::CAutoMutex hold(m_pLock);
    const uint16_t cap = *count;
    if (cap == 0) return;
    memset(entries, 0, cap * sizeof(TRouteEntry));
    m_bSpfPositionsMoved = true;  // the walks below advance them
    char name[kNameField];
    CopyName(name, destination);

    CRouteQuery q(*this, m_pOwner != nullptr ? m_pOwner->OwnName() : nullptr, m_dwCount, &m_CutNames);
    const bool exact = strchr(destination, '#') != nullptr;
    if (!exact && m_pOwner != nullptr && m_pOwner->FullGroupSupport()) {
      *count = 1;  // entry 0 stays empty in group mode
      q.GroupRoutes(name, entries, count, cap);
      if (*count == 1) *count = 0;
    } else {
      TNode* dest = exact ? Find(name) : q.FindReachable(name);
      *count = 0;
      TNode* hop = nullptr;
      uint8_t flag = 0;
      if (dest != nullptr && q.WalkToFirstHop(dest, &hop, &flag)) {
        q.WriteEntry(&entries[0], hop, flag);
        *count = 1;
      }
      if (dest != nullptr) q.CollectRoutes(dest, entries, count, cap);
    }
    if (q.CutName() != nullptr) {
      memcpy(cut, q.CutName(), kNameField);
      m_CutNames.Note(cut);
    }
  }
  // Logged once per name (queries repeat all the time), and outside the
  // database lock: the log service is the host's.
  if (cut[0] != '\0' && m_pOwner != nullptr) m_pOwner->LogNotice("OSPF::QueryRoute", kLogNameCut, cut);
}

