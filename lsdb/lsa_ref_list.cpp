// Retransmission lists: the LSAs owed to one neighbour, oldest first. Each
// entry holds one reference on its LSA.
#include "lsdb/lsa_ref_list.h"

#include <cstring>
#include <new>

#include "lsdb/dlist.h"
#include "lsdb/lock_alloc.h"

#include "lsdb/lsa.h"

namespace {

constexpr uint16_t kMaxEntries = 65535;

// Length of the part of name before its first '#' (37 at most).
size_t PrefixLen(const char* name) { return BaseLen(name, kNameMax); }

// The first n (at most 8) bytes of name, zero from its terminator on.
uint64_t NameHead(const char* name, size_t n = 8) {
  uint8_t bytes[8] = {};
  for (size_t i = 0; i < n && i < 8 && name[i] != '\0'; ++i) bytes[i] = static_cast<uint8_t>(name[i]);
  uint64_t head;
  memcpy(&head, bytes, sizeof head);
  return head;
}

}  // namespace

CLsaRefList::CLsaRefList() : m_pLock(NewOwnLock()) {}

CLsaRefList::~CLsaRefList() {
  Clear();
  DeleteOwnLock(m_pLock);
}

int CLsaRefList::Add(CLSA* lsa) {
  if (!lsa) return 0;
  ORVEK2::CAutoMutex guard(m_pLock);
  if (m_wCount >= kMaxEntries) return 1;  // the 16-bit count must not wrap
  LsaRef* entry = new (std::nothrow) LsaRef;
  if (!entry) return 1;
  if (!LsaAddRef(lsa)) {
    delete entry;
    return 1;
  }
  entry->m_pLsa = lsa;
  entry->m_qwNameHead = NameHead(lsa->m_szName);
  DListAppend(m_pHead, m_pTail, entry);
  ++m_wCount;
  return 0;
}

LsaRef* CLsaRefList::Find(const char* name, bool byBase) {
  if (!name) return nullptr;
  ORVEK2::CAutoMutex guard(m_pLock);
  // By base, the part of name before its '#' need only be a prefix of the
  // entry's name: app matches apple#2 as well as app#7.
  const size_t k = byBase ? PrefixLen(name) : 0;
  // Equal names have equal heads; by base, the first k bytes must agree.
  const uint64_t head = NameHead(name, byBase ? k : 8);
  const uint64_t mask = byBase ? NameHead("\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF", k) : ~0ull;
  for (LsaRef* e = m_pHead; e; e = e->m_pNext) {
    if ((e->m_qwNameHead & mask) != head) continue;
    const char* other = e->m_pLsa->m_szName;
    if (byBase ? strncmp(name, other, k) == 0 : NameCmp(name, other) == 0) return e;
  }
  return nullptr;
}

LsaRef* CLsaRefList::First() {
  ORVEK2::CAutoMutex guard(m_pLock);
  return m_pHead;
}

void CLsaRefList::Unlink(LsaRef* entry) {
  if (!entry) return;
  ORVEK2::CAutoMutex guard(m_pLock);
  if (m_wCount > 0) {
    DListUnlink(m_pHead, m_pTail, entry);
    --m_wCount;
  }
  LsaRelease(entry->m_pLsa);
  delete entry;
}

void CLsaRefList::Acknowledge(const char* name, bool byBase) {
  ORVEK2::CAutoMutex guard(m_pLock);
  LsaRef* e = Find(name, byBase);
  // A pending entry was queued again after the acknowledged transmission.
  if (e && e->m_byPending == 0) Unlink(e);
}

void CLsaRefList::Clear() {
  ORVEK2::CAutoMutex guard(m_pLock);
  for (LsaRef* e = m_pHead; e;) {
    LsaRef* next = e->m_pNext;
    Unlink(e);
    e = next;
  }
  m_pHead = m_pTail = nullptr;
  m_wCount = 0;
}
