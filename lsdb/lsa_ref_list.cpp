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

namespace {

constexpr uint16_t kSmallFull = (1u << CLsaRefPool::kSmall) - 1;
constexpr uint16_t kBlockFull = 0xFFFF;
static_assert(CLsaRefPool::kBlock == 16, "a block's entries in use are the bits of a uint16_t");

}  // namespace

CLsaRefPool::~CLsaRefPool() {
  for (uint32_t b = 0; b < m_wBlocks; ++b) delete[] m_ppTable[b];
  DropTable();
}

// Back to the table of one, which the pool holds itself.
void CLsaRefPool::DropTable() {
  if (m_ppTable != &m_pOne) ::operator delete(m_ppTable);
  m_ppTable = &m_pOne;
  m_wBlocks = 1;
}

// The first block's kSmall entries move to a whole block, their numbers kept.
bool CLsaRefPool::GrowFirst() {
  LsaRef* whole = new (std::nothrow) LsaRef[kBlock];
  if (whole == nullptr) return false;
  LsaRef* small = m_ppTable[0];
  for (uint32_t i = 0; i < kSmall; ++i) whole[i] = small[i];
  delete[] small;
  m_ppTable[0] = whole;
  m_bSmall = false;
  return true;
}

bool CLsaRefPool::GrowTable() {
  constexpr uint32_t kMaxBlocks = (uint32_t{kNoRef} + 1) >> kBlockShift;
  if (m_wBlocks >= kMaxBlocks) return false;
  const uint32_t n = m_wBlocks * 2u < 4 ? 4 : (m_wBlocks * 2u < kMaxBlocks ? m_wBlocks * 2u : kMaxBlocks);
  // The blocks' pointers, then their bits in use.
  void* raw = ::operator new(n * (sizeof(LsaRef*) + sizeof(uint16_t)), std::nothrow);
  if (raw == nullptr) return false;
  auto* table = static_cast<LsaRef**>(raw);
  auto* used = reinterpret_cast<uint16_t*>(table + n);
  const uint16_t* was = Used();
  for (uint32_t b = 0; b < n; ++b) {
    table[b] = b < m_wBlocks ? m_ppTable[b] : nullptr;
    used[b] = b < m_wBlocks ? was[b] : 0;
  }
  DropTable();
  m_pOne = nullptr;
  m_wUsedOne = 0;
  m_ppTable = table;
  m_wBlocks = static_cast<uint16_t>(n);
  return true;
}

LsaRefId CLsaRefPool::Take() {
  uint32_t b = m_wLowFree;
  while (b < m_wBlocks && Used()[b] == kBlockFull) ++b;
  if (b == 0 && m_bSmall && Used()[0] == kSmallFull && !GrowFirst()) return kNoRef;
  if (b == m_wBlocks && !GrowTable()) return kNoRef;
  if (m_ppTable[b] == nullptr) {
    // A list of one block starts small; a longer one has no use for that.
    const bool small = m_wBlocks == 1;
    m_ppTable[b] = small ? new (std::nothrow) LsaRef[kSmall] : new (std::nothrow) LsaRef[kBlock];
    if (m_ppTable[b] == nullptr) return kNoRef;
    m_bSmall = small;
  }
  m_wLowFree = static_cast<uint16_t>(b);
  uint16_t& used = Used()[b];
  const uint32_t i = static_cast<uint32_t>(std::countr_one(used));
  used = static_cast<uint16_t>(used | 1u << i);
  const auto id = static_cast<LsaRefId>(b << kBlockShift | i);
  *At(id) = LsaRef{};
  return id;
}

void CLsaRefPool::Give(LsaRefId id, bool last) {
  const uint32_t b = id >> kBlockShift;
  uint16_t& used = Used()[b];
  used = static_cast<uint16_t>(used & ~(1u << (id & (kBlock - 1))));
  if (b < m_wLowFree) m_wLowFree = static_cast<uint16_t>(b);
  if (used != 0) return;
  if (last && m_bSmall) return;  // kept for the next entry
  delete[] m_ppTable[b];
  m_ppTable[b] = nullptr;
  if (!last) return;
  // Every other block went back as it emptied: the table shrinks back to
  // the pool's own, and the next entry brings a small block.
  DropTable();
  m_pOne = nullptr;
  m_wUsedOne = 0;
  m_bSmall = false;
  m_wLowFree = 0;
}

CLsaRefList::CLsaRefList() : m_pLock(NewOwnLock()), m_Index(kListIndexPlaces, LsaRefStore{m_Pool.Table()}) {}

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
  m_pHeadEntry = EntryOf(m_wHead);  // the first block may have moved
  if (!LsaAddRef(lsa)) {
    m_Pool.Give(id, m_wCount == 0);
    PoolMoved();
    return 1;
  }
  LsaRef* entry = m_Pool.At(id);
  entry->m_pLsa = lsa;
  entry->m_wPrev = m_wTail;
  if (m_wTail != kNoRef) {
    Link(m_wTail, m_Pool.At(m_wTail), id);
  } else {
    m_wHead = id;
    m_pHeadEntry = entry;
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
  for (LsaRef* e = m_pHeadEntry; e; e = Next(e)) {
    if ((LsaRefHead(e) & mask) != head) continue;
    const char* other = e->m_pLsa->Name();
    if (byBase ? strncmp(name, other, k) == 0 : NameCmp(name, other) == 0) return e;
  }
  return nullptr;
}

LsaRef* CLsaRefList::First() {
  ORVEK2::CAutoMutex guard(m_pLock);
  return m_pHeadEntry;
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
    Link(entry->m_wPrev, m_Pool.At(entry->m_wPrev), entry->m_wNext);
  } else {
    m_wHead = entry->m_wNext;
    m_pHeadEntry = Next(entry);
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
