// The neighbour record's list operations and the neighbour table.
#include "lsdb/nbr.h"

#include <cstring>
#include <new>

#include "lsdb/dlist.h"
#include "lsdb/lock_alloc.h"

namespace {

constexpr uint16_t kMaxNbrs = 65535;

// Expects a record that is already off its list. The summary bytes stay as they are, since a zero
// m_byHasSummary marks them as unset. Without a pool the record is freed, so callers must not
// touch it afterwards.
void ToPool(NameRec* rec, CNameList* pool) {
  rec->ClearName();
  rec->m_bySends = 0;
  rec->m_byHasSummary = 0;
  rec->m_byRounds = 0;
  rec->m_byWait = 0;
  if (pool) {
    pool->Append(rec);
  } else {
    delete rec;
  }
}

}  // namespace

CNbr::CNbr() = default;

void CNbr::ClearLists(CNameList* pool) {
  m_lstRetrans.Clear();
  while (NameRec* rec = m_lstRequest.PopFront()) ToPool(rec, pool);
  while (NameRec* rec = m_lstRetry.PopFront()) ToPool(rec, pool);
}

void CNbr::AddRequest(const char* name, CNameList* pool, const uint8_t* summary) {
  // A name already requested keeps its first record: a later summary does not replace the one
  // stored. Names set aside in m_lstRetry are not looked at here.
  if (!name || m_lstRequest.Find(name, false)) return;
  NameRec* rec = pool ? pool->PopFront() : nullptr;
  if (!rec) rec = new (std::nothrow) NameRec;
  if (!rec) return;
  if (!rec->SetName(name)) {  // out of memory: the request is dropped, as when no record could be had
    ToPool(rec, pool);
    return;
  }
  rec->m_bySends = 0;
  rec->m_byRounds = 0;
  rec->m_byWait = 0;
  rec->m_byHasSummary = summary != nullptr ? 1 : 0;
  if (summary != nullptr) memcpy(rec->m_abySummary, summary, sizeof rec->m_abySummary);
  // Linked in last, when every field is filled.
  m_lstRequest.Append(rec);
}

void CNbr::DelRequest(const char* name, CNameList* pool) {
  // Every LSA an update carries is taken off the list: most often there
  // is none, and the count says so without the lock.
  if (!name || m_lstRequest.Count() == 0) return;
  if (NameRec* rec = m_lstRequest.RemoveByName(name)) ToPool(rec, pool);
}

// A 37-character name is looked up by its first 32 characters, a shorter one unchanged.
void CNbr::DelRequestShort(const char* name, CNameList* pool) {
  if (!name) return;
  char shortName[kBaseNameMax + 1];
  const size_t n = BoundedLen(name, kBaseNameMax);
  memcpy(shortName, name, n);
  shortName[n] = '\0';
  DelRequest(shortName, pool);
}

void CNbr::DelRetrans(const char* name, bool byBase) { m_lstRetrans.Acknowledge(name, byBase); }

CNbrList::CNbrList() : m_pLock(NewOwnLock()) {}

CNbrList::~CNbrList() {
  {
    // The inner block ends the guard, and so releases the lock, before DeleteOwnLock gets it.
    ORVEK2::CAutoMutex guard(m_pLock);
    uint16_t left = m_wCount;
    for (CNbr* rec = m_pFirst; rec && left > 0; --left) {
      CNbr* next = rec->m_pNext;
      delete rec;
      rec = next;
    }
    m_pFirst = m_pLast = nullptr;
    m_wCount = 0;
  }
  DeleteOwnLock(m_pLock);
}

CNbr* CNbrList::Find(const char* name) {
  if (!name) return nullptr;
  ORVEK2::CAutoMutex guard(m_pLock);
  uint16_t left = m_wCount;
  for (CNbr* rec = m_pFirst; rec && left > 0; rec = rec->m_pNext, --left) {
    if (NameCmp(name, rec->m_szNbrName) == 0) return rec;
  }
  return nullptr;
}

// On true the list owns the record and its destructor will delete it; on false the record stays
// with the caller.
bool CNbrList::Append(CNbr* rec) {
  if (!rec) return false;
  ORVEK2::CAutoMutex guard(m_pLock);
  if (m_wCount >= kMaxNbrs) return false;  // the 16-bit count must not wrap
  DListAppend(m_pFirst, m_pLast, rec);
  ++m_wCount;
  return true;
}

// The record passes to the caller, who must free it or append it again.
CNbr* CNbrList::PopFront() {
  ORVEK2::CAutoMutex guard(m_pLock);
  CNbr* rec = m_pFirst;
  if (!rec) return nullptr;
  DListUnlink(m_pFirst, m_pLast, rec);
  --m_wCount;
  return rec;
}

// REQUIRES: a non-null rec is in this list. Membership is not checked, and the count drops
// regardless. The record is not freed.
void CNbrList::Unlink(CNbr* rec) {
  ORVEK2::CAutoMutex guard(m_pLock);
  if (!rec || m_wCount == 0) return;
  DListUnlink(m_pFirst, m_pLast, rec);
  --m_wCount;
}

// Find and Unlink take the lock again, which works because it is recursive. Holding it across both
// keeps the record linked in between. A null name finds nothing and gives null.
CNbr* CNbrList::RemoveByName(const char* name) {
  ORVEK2::CAutoMutex guard(m_pLock);
  CNbr* rec = Find(name);
  if (rec) Unlink(rec);
  return rec;
}
