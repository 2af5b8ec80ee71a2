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
// Below kIndexFrom entries a walk is as quick as the index; the gap to
// kIndexTill keeps a list near the bound from building it again and again.
constexpr uint16_t kIndexFrom = 32;
constexpr uint16_t kIndexTill = 16;
constexpr uint8_t kMaxSpares = 8;

// Length of the part of name before its first '#' (37 at most).
size_t PrefixLen(const char* name) { return BaseLen(name, kNameMax); }

}  // namespace

const char* LsaRefName(const LsaRef* entry) { return entry->m_pLsa->Name(); }
// From the record's inline NameWord: an entry need not copy the head.
uint64_t LsaRefHead(const LsaRef* entry) { return NameWordHead(entry->m_pLsa->m_qwHead[0]); }

CLsaRefList::CLsaRefList() : m_pLock(NewOwnLock()) {}

CLsaRefList::~CLsaRefList() {
  Clear();
  while (LsaRef* e = m_pSpare) {
    m_pSpare = e->m_pNext;
    delete e;
  }
  DeleteOwnLock(m_pLock);
}

int CLsaRefList::Add(CLSA* lsa) {
  if (!lsa) return 0;
  if (m_wCount >= kMaxEntries) return 1;  // the 16-bit count must not wrap
  LsaRef* entry = TakeSpare();
  if (!entry) entry = new (std::nothrow) LsaRef;
  if (!entry) return 1;
  if (!LsaAddRef(lsa)) {
    KeepSpare(entry);
    return 1;
  }
  entry->m_pLsa = lsa;
  DListAppend(m_pHead, m_pTail, entry);
  if (m_Index.On()) m_Index.Append(entry);
  ++m_wCount;
  return 0;
}

LsaRef* CLsaRefList::Find(const char* name, bool byBase) {
  if (!name) return nullptr;
  // By base, the part of name before its '#' need only be a prefix of the
  // entry's name: app matches apple#2 as well as app#7.
  const size_t k = byBase ? PrefixLen(name) : 0;
  if (!m_Index.On() && m_wCount >= kIndexFrom) m_Index.Build(m_pHead, m_wCount);
  if (m_Index.On()) return byBase ? m_Index.FindPrefix(name, k) : m_Index.FindName(name);
  // Equal names have equal heads; by base, the first k bytes must agree.
  const uint64_t head = NameHead(name, byBase ? k : 8);
  const uint64_t mask = byBase ? NameHeadMask(k) : ~0ull;
  for (LsaRef* e = m_pHead; e; e = e->m_pNext) {
    if ((LsaRefHead(e) & mask) != head) continue;
    const char* other = e->m_pLsa->Name();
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
  if (m_wCount > 0) {
    if (m_Index.On()) {
      m_Index.Remove(entry);
      if (m_wCount <= kIndexTill) m_Index.Off();
    }
    DListUnlink(m_pHead, m_pTail, entry);
    --m_wCount;
  }
  LsaRelease(entry->m_pLsa);
  KeepSpare(entry);
}

LsaRef* CLsaRefList::TakeSpare() {
  LsaRef* entry = m_pSpare;
  if (entry == nullptr) return nullptr;
  m_pSpare = entry->m_pNext;
  --m_bySpares;
  *entry = LsaRef{};
  return entry;
}

void CLsaRefList::KeepSpare(LsaRef* entry) {
  if (m_bySpares >= kMaxSpares) {
    delete entry;
    return;
  }
  entry->m_pNext = m_pSpare;  // a spare's other fields are never read
  m_pSpare = entry;
  ++m_bySpares;
}

void CLsaRefList::Acknowledge(const char* name, bool byBase) {
  ORVEK2::CAutoMutex guard(m_pLock);
  LsaRef* e = Find(name, byBase);
  // A pending entry was queued again after the acknowledged transmission.
  if (e && e->m_byPending == 0) Unlink(e);
}

void CLsaRefList::Clear() {
  ORVEK2::CAutoMutex guard(m_pLock);
  m_Index.Off();
  for (LsaRef* e = m_pHead; e;) {
    LsaRef* next = e->m_pNext;
    Unlink(e);
    e = next;
  }
  m_pHead = m_pTail = nullptr;
  m_wCount = 0;
}
