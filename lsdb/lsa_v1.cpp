/*
 * Turns an LSA into version-1 packet bytes and tells beforehand how many that takes. Constructing
 * a CV1Encoding does the counting: BuildIndex hashes the links' base names into an open-addressing
 * table, marks repeats, then tallies the neighbours against the first links. Length needs only the
 * record count; Write walks the links in order and asks IsFirst and Matches, which read the index
 * or, without one, compare names directly. Links and neighbours must not change between
 * construction and Write.
 */
#include "lsdb/lsa_v1.h"

#include <cstring>
#include <new>

#include "lsdb/lsa.h"
#include "lsdb/lsa_owner.h"
#include "lsdb/wire.h"
#include "lsdb/nbr.h"

namespace {

constexpr uint32_t kHead = 53;
constexpr uint32_t kRecord = 50;

// Base names as version-1 packets carry them: cut at '#', 32 characters.
size_t V1BaseLen(const char* name) { return BaseLen(name, kBaseNameMax); }

uint32_t HashBase(const char* name, size_t len) {
  uint32_t h = 2166136261u;  // FNV-1a
  for (size_t i = 0; i < len; ++i) {
    h ^= static_cast<uint8_t>(name[i]);
    h *= 16777619u;
  }
  return h;
}

bool SameBase(const char* a, size_t len, const char* b) {
  return V1BaseLen(b) == len && memcmp(a, b, len) == 0;
}

uint8_t V1Role(uint8_t role) {
  // Roles 0 and 1 go out as 1 and 2, which leaves 0 for every other role.
  if (role == 0) return 1;
  if (role == 1) return 2;
  return 0;
}

// The neighbours walked, as the table counts them.
template <typename F>
void ForEachNbr(const ILsaOwner* owner, F f) {
  CNbrList* nbrs = owner != nullptr ? owner->Neighbours() : nullptr;
  if (nbrs == nullptr) return;
  // The walk ends at the count or at the chain's end, whichever comes first.
  const uint16_t n = nbrs->Count();
  uint16_t k = 0;
  for (CNbr* nbr = nbrs->First(); nbr != nullptr && k < n; nbr = nbr->m_pNext, ++k) f(nbr);
}

}  // namespace

CV1Encoding::CV1Encoding(const CLSA* lsa, const ILsaOwner* owner)
    : m_pLsa(lsa), m_pOwner(owner) {
  // On success BuildIndex has already counted the records; on failure it has counted none, so the
  // scan starts from 0.
  if (BuildIndex()) return;
  for (uint16_t i = 0; i < m_pLsa->m_wLinkNum; ++i) {
    if (IsFirst(i)) ++m_dwRecords;
  }
}

CV1Encoding::~CV1Encoding() { delete[] m_pHeap; }

bool CV1Encoding::BuildIndex() {
  const uint32_t links = m_pLsa->m_wLinkNum;
  // A power of two, so that the mask can wrap a probe, and at least twice the links, so that an
  // empty slot always ends it. 32 links take 64 slots and 96 entries, which fit inline; 33 take
  // 128 slots and 161 entries, which need the heap.
  uint32_t slots = 16;
  while (slots < 2 * links) slots *= 2;
  const uint32_t need = slots + links;
  uint32_t* mem = m_aInline;
  if (need > kInline) {
    m_pHeap = new (std::nothrow) uint32_t[need];
    if (m_pHeap == nullptr) return false;
    mem = m_pHeap;
  }
  // Only the slots need clearing: the loop below writes every link's count.
  memset(mem, 0, slots * sizeof(uint32_t));
  m_pSlots = mem;
  m_pCounts = mem + slots;
  m_dwMask = slots - 1;

  for (uint16_t i = 0; i < links; ++i) {
    const char* name = m_pLsa->m_pLinks[i].Name();
    const size_t len = V1BaseLen(name);
    uint32_t s = HashBase(name, len) & m_dwMask;
    bool seen = false;
    for (; m_pSlots[s] != 0; s = (s + 1) & m_dwMask) {
      if (SameBase(name, len, m_pLsa->m_pLinks[m_pSlots[s] - 1].Name())) {
        seen = true;
        break;
      }
    }
    if (seen) {
      m_pCounts[i] = kNotFirst;
    } else {
      m_pSlots[s] = static_cast<uint32_t>(i) + 1;
      m_pCounts[i] = 0;
      ++m_dwRecords;
    }
  }
  // A neighbour's base is its name up to '#' uncut: one over 32
  // characters matches no link.
  ForEachNbr(m_pOwner, [this](const CNbr* nbr) {
    const size_t nl = BaseLen(nbr->m_szNbrName, kNameMax);
    if (nl > kBaseNameMax) return;
    const int32_t j = FindBase(nbr->m_szNbrName, nl);
    // FindBase yields only first links, so a kNotFirst mark is never incremented.
    if (j >= 0) ++m_pCounts[j];
  });
  return true;
}

int32_t CV1Encoding::FindBase(const char* name, size_t len) const {
  for (uint32_t s = HashBase(name, len) & m_dwMask; m_pSlots[s] != 0; s = (s + 1) & m_dwMask) {
    const uint32_t j = m_pSlots[s] - 1;
    if (SameBase(name, len, m_pLsa->m_pLinks[j].Name())) return static_cast<int32_t>(j);
  }
  return -1;
}

bool CV1Encoding::IsFirst(uint16_t i) const {
  if (m_pCounts != nullptr) return m_pCounts[i] != kNotFirst;
  const char* name = m_pLsa->m_pLinks[i].Name();
  const size_t len = V1BaseLen(name);
  for (uint16_t j = 0; j < i; ++j) {
    if (SameBase(name, len, m_pLsa->m_pLinks[j].Name())) return false;
  }
  return true;
}

uint32_t CV1Encoding::Matches(uint16_t i) const {
  // REQUIRES: i is a first link; for a repeat the index would give kNotFirst as the count.
  if (m_pCounts != nullptr) return m_pCounts[i];
  const char* name = m_pLsa->m_pLinks[i].Name();
  const size_t len = V1BaseLen(name);
  uint32_t matches = 0;
  ForEachNbr(m_pOwner, [&](const CNbr* nbr) {
    const size_t nl = BaseLen(nbr->m_szNbrName, kNameMax);
    if (nl == len && memcmp(nbr->m_szNbrName, name, nl) == 0) ++matches;
  });
  return matches;
}

uint32_t CV1Encoding::Length() const { return kHead + kRecord * m_dwRecords; }

uint32_t CV1Encoding::Write(uint8_t* out) const {
  const CLSA* lsa = m_pLsa;
  memset(out, 0, kHead);
  Put16(out, lsa->m_byProxy ? 1 : lsa->CurrentAge());
  Put16(out + 2, static_cast<uint16_t>(Length()));
  Put32(out + 4, lsa->m_dwSeq);
  PutBaseName(reinterpret_cast<char*>(out + 8), 33, lsa->Name(), kBaseNameMax);
  // The name field ends at 8 + 33 = 41, where the flags begin; without an owner they stay zero.
  if (m_pOwner) m_pOwner->GroupFlagsV1(out + 41);

  uint8_t* rec = out + kHead;
  for (uint16_t i = 0; i < lsa->m_wLinkNum; ++i) {
    if (!IsFirst(i)) continue;
    const LSALink& l = lsa->m_pLinks[i];
    // Bytes 1, 6 and 16 keep these zeroes when no neighbour matches. The name field, 17 + 33 = 50,
    // ends exactly with the record.
    memset(rec, 0, kRecord);
    rec[0] = l.byCost;
    rec[2] = V1Role(l.byRole);
    PutBaseName(reinterpret_cast<char*>(rec + 17), 33, l.Name(), kBaseNameMax);
    const uint32_t matches = Matches(i);
    if (matches > 0) {
      // The count is one byte on the wire: it saturates instead of wrapping.
      const uint8_t shown = matches > 255 ? 255 : static_cast<uint8_t>(matches);
      rec[1] = shown;
      rec[16] = shown;
      rec[6] = 1;
    }
    rec += kRecord;
  }
  return Length();
}

// No owner is needed: the length depends on the links alone.
uint32_t LsaV1Length(const CLSA* lsa) { return CV1Encoding(lsa, nullptr).Length(); }

uint32_t PacketLSAV1(uint8_t* out, const CLSA* lsa, const ILsaOwner* owner) {
  return CV1Encoding(lsa, owner).Write(out);
}
