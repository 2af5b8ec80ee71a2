// Name records and the locked list of them.
#include "lsdb/name_list.h"

#include <cstring>

#include "lsdb/dlist.h"

NameRec::NameRec(const char* name) { CopyName(m_szName, name ? name : ""); }

namespace {

bool SameBase(const char* a, const char* b) {
  const size_t la = BaseLen(a, kNameMax);
  return la == BaseLen(b, kNameMax) && memcmp(a, b, la) == 0;
}

}  // namespace

void CNameList::Init() {
  m_pFirst = nullptr;
  m_pLast = nullptr;
  m_dwCount = 0;
  m_bLive = true;
}

void CNameList::Destroy() {
  if (!m_bLive && !m_pFirst) return;  // destroyed before and nothing added since
  ORVEK2::CAutoMutex guard(&m_Lock);
  for (NameRec* rec = m_pFirst; rec;) {
    NameRec* next = rec->m_pNext;
    delete rec;
    rec = next;
  }
  m_pFirst = m_pLast = nullptr;
  m_dwCount = 0;
  m_bLive = false;
}

int CNameList::Append(NameRec* rec) {
  if (!rec) return 1;
  ORVEK2::CAutoMutex guard(&m_Lock);
  DListAppend(m_pFirst, m_pLast, rec);
  ++m_dwCount;
  return 0;
}

NameRec* CNameList::First() {
  ORVEK2::CAutoMutex guard(&m_Lock);
  return m_pFirst;
}

NameRec* CNameList::PopFront() {
  ORVEK2::CAutoMutex guard(&m_Lock);
  NameRec* rec = m_pFirst;
  if (!rec) return nullptr;
  Unlink(rec);
  rec->m_pNext = nullptr;
  rec->m_pPrev = nullptr;
  return rec;
}

NameRec* CNameList::Unlink(NameRec* rec) {
  if (!rec || m_dwCount == 0) return rec;
  DListUnlink(m_pFirst, m_pLast, rec);
  --m_dwCount;
  return rec;
}

NameRec* CNameList::Find(const char* name, bool byBase) {
  if (!name) return nullptr;
  ORVEK2::CAutoMutex guard(&m_Lock);
  uint32_t left = m_dwCount;
  for (NameRec* rec = m_pFirst; rec && left > 0; rec = rec->m_pNext, --left) {
    if (byBase ? SameBase(name, rec->m_szName) : NameCmp(name, rec->m_szName) == 0) return rec;
  }
  return nullptr;
}

NameRec* CNameList::RemoveByName(const char* name) {
  ORVEK2::CAutoMutex guard(&m_Lock);
  NameRec* rec = Find(name, false);
  return rec ? Unlink(rec) : nullptr;
}
