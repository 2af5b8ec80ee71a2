// Name records and the locked list of them.
#include "lsdb/name_list.h"

#include <cstring>
#include <new>

#include "lsdb/dlist.h"

bool NameRec::SetName(const char* name) {
  uint32_t id = kEmptyNameId;
  if (!InternName(name ? name : "", &id)) return false;
  NameRelease(m_dwName);
  m_dwName = id;
  m_qwHead = NameFieldHead(NameText(id));
  return true;
}

void NameRec::SetNameId(uint32_t id) {
  NameAddRef(id);  // first: id may be the record's own
  NameRelease(m_dwName);
  m_dwName = id;
  m_qwHead = NameFieldHead(NameText(id));
}

NameRec* NewNameRec(const char* name) {
  NameRec* rec = new (std::nothrow) NameRec;
  if (rec != nullptr && !rec->SetName(name)) {
    delete rec;
    return nullptr;
  }
  return rec;
}

namespace {

// Below kIndexFrom records a walk is as quick as the index; the gap to
// kIndexTill keeps a list near the bound from building it again and again.
constexpr uint32_t kIndexFrom = 32;
constexpr uint32_t kIndexTill = 16;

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
  m_Index.Off();
}

void CNameList::Destroy() {
  if (!m_bLive && !m_pFirst) return;  // destroyed before and nothing added since
  ORVEK2::CAutoMutex guard(&m_Lock);
  m_Index.Off();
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
  if (m_Index.On()) m_Index.Append(rec);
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
  if (m_Index.On()) {
    m_Index.Remove(rec);
    if (m_dwCount <= kIndexTill) m_Index.Off();
  }
  DListUnlink(m_pFirst, m_pLast, rec);
  --m_dwCount;
  return rec;
}

NameRec* CNameList::Find(const char* name, bool byBase) {
  if (!name) return nullptr;
  ORVEK2::CAutoMutex guard(&m_Lock);
  return FindHeld(name, byBase);
}

NameRec* CNameList::FindHeld(const char* name, bool byBase) {
  if (!m_Index.On() && m_dwCount >= kIndexFrom) m_Index.Build(m_pFirst, m_dwCount);
  if (m_Index.On()) return byBase ? FindBase(name) : m_Index.FindName(name);
  uint32_t left = m_dwCount;
  for (NameRec* rec = m_pFirst; rec && left > 0; rec = rec->m_pNext, --left) {
    if (byBase ? SameBase(name, rec->Name()) : NameCmp(name, rec->Name()) == 0) return rec;
  }
  return nullptr;
}

// The names of base B are B itself and those from B#; between the two
// lie names such as "B!", so they are two runs of the index's order.
NameRec* CNameList::FindBase(const char* name) {
  const size_t n = BaseLen(name, kNameMax);
  char base[kNameField] = {};
  memcpy(base, name, n);
  NameRec* bare = m_Index.FindName(base);
  if (n == kNameMax) return bare;  // no room for a '#'
  base[n] = '#';
  NameRec* numbered = m_Index.FindPrefix(base, n + 1);
  if (bare == nullptr) return numbered;
  if (numbered == nullptr) return bare;
  return bare->m_Index.m_dwPlace < numbered->m_Index.m_dwPlace ? bare : numbered;
}

NameRec* CNameList::RemoveByName(const char* name) {
  if (!name) return nullptr;
  ORVEK2::CAutoMutex guard(&m_Lock);
  NameRec* rec = FindHeld(name, false);
  return rec ? Unlink(rec) : nullptr;
}
