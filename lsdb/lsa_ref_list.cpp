// Retransmission lists: the LSAs owed to one neighbour, oldest first. Each
// entry holds one reference on its LSA.
#include "lsdb/lsa_ref_list.h"

#include <bit>
#include <cstring>
#include <new>

#include "lsdb/lock_alloc.h"

#include "lsdb/lsa.h"

namespace {

constexpr uint16_t kMaxEntries = 65535;
// Below kIndexFrom entries a walk is as quick as the index; the gap to
// kIndexTill keeps a list near the bound from building it again and again.
constexpr uint16_t kIndexFrom = 32;
constexpr uint16_t kIndexTill = 16;

// Length of the part of name before its first '#' (37 at most).
size_t PrefixLen(const char* name) { return BaseLen(name, kNameMax); }

}  // namespace

const char* LsaRefName(const LsaRef* entry) { return entry->m_pLsa->Name(); }
// From the record's inline NameWord: an entry need not copy the head.
uint64_t LsaRefHead(const LsaRef* entry) { return NameWordHead(entry->m_pLsa->m_qwHead[0]); }

CLsaRefPool::~CLsaRefPool() {
  for (uint32_t b = 0; b < m_wBlocks; ++b) delete[] m_pBlocks[b].m_pEntries;
  if (m_pBlocks != &m_First) delete[] m_pBlocks;
}

bool CLsaRefPool::Grow() {
  constexpr uint32_t kMaxBlocks = (uint32_t{kNoRef} + 1) >> kBlockShift;
  const uint32_t n = m_wBlocks * 2u < 4 ? 4 : m_wBlocks * 2u;
  if (m_wBlocks >= kMaxBlocks) return false;
  const uint32_t blocks = n < kMaxBlocks ? n : kMaxBlocks;
  Block* grown = new (std::nothrow) Block[blocks];
  if (grown == nullptr) return false;
  for (uint32_t b = 0; b < m_wBlocks; ++b) grown[b] = m_pBlocks[b];
  if (m_pBlocks != &m_First) {
    delete[] m_pBlocks;
  } else {
    m_First = Block{};  // grown[0] holds it now
  }
  m_pBlocks = grown;
  m_wBlocks = static_cast<uint16_t>(blocks);
  return true;
}

LsaRefId CLsaRefPool::Take() {
  uint32_t b = m_wLowFree;
  while (b < m_wBlocks && m_pBlocks[b].m_dwUsed == kFull) ++b;
  if (b == m_wBlocks && !Grow()) return kNoRef;
  Block& block = m_pBlocks[b];
  if (block.m_pEntries == nullptr) {
    block.m_pEntries = new (std::nothrow) LsaRef[kBlock];
    if (block.m_pEntries == nullptr) return kNoRef;
  }
  m_wLowFree = static_cast<uint16_t>(b);
  const uint32_t i = static_cast<uint32_t>(std::countr_one(block.m_dwUsed));
  block.m_dwUsed |= 1u << i;
  const auto id = static_cast<LsaRefId>(b << kBlockShift | i);
  *At(id) = LsaRef{};
  return id;
}

void CLsaRefPool::Give(LsaRefId id, bool last) {
  const uint32_t b = id >> kBlockShift;
  Block& block = m_pBlocks[b];
  block.m_dwUsed &= ~(1u << (id & (kBlock - 1)));
  if (b < m_wLowFree) m_wLowFree = static_cast<uint16_t>(b);
  if (block.m_dwUsed != 0) return;
  LsaRef* entries = block.m_pEntries;
  block.m_pEntries = nullptr;
  if (!last) {
    delete[] entries;
    return;
  }
  // Every other block went back as it emptied; this one stays, as the
  // first, and the table of blocks shrinks back to it alone.
  if (m_pBlocks != &m_First) {
    delete[] m_pBlocks;
    m_pBlocks = &m_First;
    m_wBlocks = 1;
  }
  m_First.m_pEntries = entries;
  m_First.m_dwUsed = 0;
  m_wLowFree = 0;
}

CLsaRefList::CLsaRefList() : m_pLock(NewOwnLock()), m_Index(kListIndexPlaces, LsaRefStore{m_Pool.Blocks()}) {}

CLsaRefList::~CLsaRefList() {
  Clear();
  DeleteOwnLock(m_pLock);
}

int CLsaRefList::Add(CLSA* lsa) {
  if (!lsa) return 0;
  if (m_wCount >= kMaxEntries) return 1;  // the 16-bit count must not wrap
  const LsaRefId id = m_Pool.Take();
  PoolMoved();
  if (id == kNoRef) return 1;
  if (!LsaAddRef(lsa)) {
    m_Pool.Give(id, m_wCount == 0);
    PoolMoved();
    return 1;
  }
  LsaRef* entry = m_Pool.At(id);
  entry->m_pLsa = lsa;
  entry->m_wPrev = m_wTail;
  if (m_wTail != kNoRef) {
    m_Pool.At(m_wTail)->m_wNext = id;
  } else {
    m_wHead = id;
  }
  m_wTail = id;
  if (m_Index.On()) m_Index.Append(id);
  ++m_wCount;
  return 0;
}

LsaRef* CLsaRefList::Find(const char* name, bool byBase) {
  if (!name) return nullptr;
  // By base, the part of name before its '#' need only be a prefix of the
  // entry's name: app matches apple#2 as well as app#7.
  const size_t k = byBase ? PrefixLen(name) : 0;
  if (!m_Index.On() && m_wCount >= kIndexFrom) m_Index.Build(m_wHead, m_wCount);
  if (m_Index.On()) return byBase ? m_Index.FindPrefix(name, k) : m_Index.FindName(name);
  // Equal names have equal heads; by base, the first k bytes must agree.
  const uint64_t head = NameHead(name, byBase ? k : 8);
  const uint64_t mask = byBase ? NameHeadMask(k) : ~0ull;
  for (LsaRef* e = EntryOf(m_wHead); e; e = Next(e)) {
    if ((LsaRefHead(e) & mask) != head) continue;
    const char* other = e->m_pLsa->Name();
    if (byBase ? strncmp(name, other, k) == 0 : NameCmp(name, other) == 0) return e;
  }
  return nullptr;
}

LsaRef* CLsaRefList::First() {
  ORVEK2::CAutoMutex guard(m_pLock);
  return EntryOf(m_wHead);
}

void CLsaRefList::Unlink(LsaRef* entry) {
  if (!entry || m_wCount == 0) return;
  // An entry's number is in the link that leads to it.
  const LsaRefId id = entry->m_wPrev != kNoRef ? m_Pool.At(entry->m_wPrev)->m_wNext : m_wHead;
  if (m_Index.On()) {
    m_Index.Remove(id);
    if (m_wCount <= kIndexTill) m_Index.Off();
  }
  if (entry->m_wPrev != kNoRef) {
    m_Pool.At(entry->m_wPrev)->m_wNext = entry->m_wNext;
  } else {
    m_wHead = entry->m_wNext;
  }
  if (entry->m_wNext != kNoRef) {
    m_Pool.At(entry->m_wNext)->m_wPrev = entry->m_wPrev;
  } else {
    m_wTail = entry->m_wPrev;
  }
  --m_wCount;
  LsaRelease(entry->m_pLsa);
  m_Pool.Give(id, m_wCount == 0);
  PoolMoved();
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
  while (m_wHead != kNoRef) Unlink(m_Pool.At(m_wHead));
}
