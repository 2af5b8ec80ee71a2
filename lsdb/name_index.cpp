#include "lsdb/name_index.h"

#include <bit>
#include <cstring>
#include <new>

#include "lsdb/lsa.h"

namespace {

constexpr uint8_t kFirstBits = 6;  // 64 slots
// Tables grow past 7/8 full. Probes compare the tags in the slots, eight
// to a cache line, and read an LSA only on a tag match, so long runs cost
// little; a table then takes 9 to 18 bytes per key (at most half full, it
// took 16 to 32).
constexpr uint64_t kFullNum = 7;
constexpr uint64_t kFullDen = 8;
// An address below 2^47 that is a multiple of 8 fits in 44 bits.
constexpr int kPtrBits = 44;
constexpr uint64_t kPtrMask = (uint64_t{1} << kPtrBits) - 1;

// Multiplicative, eight bytes at a time; the high bits are the well mixed
// ones, and the table takes its slot numbers from them. `readable` bytes
// (at least len) may be read at key: a name field's last bytes are taken
// in one load.
uint32_t KeyHash(const char* key, size_t len, size_t readable) {
  constexpr uint64_t kMul = 0x9E3779B97F4A7C15ull;
  uint64_t h = (len + 1) * kMul;
  size_t i = 0;
  for (; i + 8 <= len; i += 8) {
    uint64_t w;
    memcpy(&w, key + i, 8);
    h = (h ^ w) * kMul;
    h ^= h >> 32;
  }
  if (i < len) {
    uint64_t w = 0;
    if (std::endian::native == std::endian::little && i + 8 <= readable) {
      memcpy(&w, key + i, 8);
      w &= ~uint64_t{0} >> (64 - 8 * (len - i));
    } else {
      for (size_t j = 0; i + j < len; ++j) w |= uint64_t{static_cast<uint8_t>(key[i + j])} << (8 * j);
    }
    h = (h ^ w) * kMul;
    h ^= h >> 32;
  }
  h *= 0xD6E8FEB86659FD93ull;
  return static_cast<uint32_t>(h >> 32);
}

bool Fits(const TNode* lsa) {
  const uint64_t a = reinterpret_cast<uintptr_t>(lsa);
  return a % 8 == 0 && a >> (kPtrBits + 3) == 0;
}

TNode* LsaOf(uint64_t slot) {
  return reinterpret_cast<TNode*>(static_cast<uintptr_t>((slot & kPtrMask) << 3));
}

}  // namespace

CNameIndex::~CNameIndex() { delete[] m_pSlots; }

// A whole name is the bytes a bounded name comparison sees; a base name the
// bytes before the first '#'.
uint32_t CNameIndex::KeyHashOf(const TNode* lsa) const {
  // A key that ends in the inline bytes is hashed from them: no copy into a
  // field, no entry read.
  if (const size_t len = lsa->InlineKeyLength(m_eKeys == kBaseNames); len != TNode::kNotInline) {
    return KeyHash(reinterpret_cast<const char*>(lsa->m_qwHead), len, sizeof(lsa->m_qwHead));
  }
  char buf[kNameField];
  const char* name = lsa->NameField(buf);
  return KeyHash(name, FieldLen(name, m_eKeys == kBaseNames), kNameField);
}

CNameIndex::Slot CNameIndex::MakeSlot(const TNode* lsa, uint32_t h) const {
  return reinterpret_cast<uintptr_t>(lsa) >> 3 | Slot{TagOf(h)} << kPtrBits;
}

uint32_t CNameIndex::HomeOfSlot(Slot s) const {
  if (m_byBits <= m_byTagBits) return static_cast<uint32_t>(s >> kPtrBits) >> (m_byTagBits - m_byBits);
  return HomeOfHash(KeyHashOf(LsaOf(s)));
}

uint32_t CNameIndex::Hash(const TNode* lsa) const {
  const uint32_t h = KeyHashOf(lsa);
  if (m_pSlots != nullptr) __builtin_prefetch(&m_pSlots[HomeOfHash(h)], 1);
  return h;
}

uint32_t CNameIndex::Locate(const TNode* lsa, uint32_t h) const {
  if (m_pSlots == nullptr || !Fits(lsa)) return m_dwMask + 1;
  const Slot want = MakeSlot(lsa, h);
  for (uint32_t at = HomeOfHash(h); m_pSlots[at] != 0; at = (at + 1) & m_dwMask) {
    if (m_pSlots[at] == want) return at;
  }
  return m_dwMask + 1;
}

void CNameIndex::Off() {
  delete[] m_pSlots;
  m_pSlots = nullptr;
  m_dwMask = 0;
  m_dwNum = 0;
  m_byBits = 0;
  m_bOn = false;
}

void CNameIndex::Clear() {
  if (m_pSlots != nullptr) memset(m_pSlots, 0, (static_cast<size_t>(m_dwMask) + 1) * sizeof(Slot));
  m_dwNum = 0;
  m_bOn = true;
}

// At most kFullNum/kFullDen full.
bool CNameIndex::Grow() {
  const uint32_t slots = m_pSlots != nullptr ? m_dwMask + 1 : 0;
  const uint64_t need = (static_cast<uint64_t>(m_dwNum) + 1) * kFullDen;
  if (need <= uint64_t{slots} * kFullNum) return true;
  uint8_t bits = slots != 0 ? static_cast<uint8_t>(m_byBits + 1) : kFirstBits;
  while ((uint64_t{1} << bits) * kFullNum < need) ++bits;
  if (bits > 31) return false;
  Slot* fresh = new (std::nothrow) Slot[size_t{1} << bits]();
  if (fresh == nullptr) return false;
  Slot* old = m_pSlots;
  m_pSlots = fresh;
  m_byBits = bits;
  m_dwMask = static_cast<uint32_t>((uint64_t{1} << bits) - 1);
  for (uint32_t i = 0; i < slots; ++i) {
    if (const Slot s = old[i]; s != 0) {
      uint32_t at = HomeOfSlot(s);
      while (fresh[at] != 0) at = (at + 1) & m_dwMask;
      fresh[at] = s;
    }
  }
  delete[] old;
  return true;
}

void CNameIndex::Add(TNode* lsa, uint32_t h) {
  if (!m_bOn) return;
  if (!Fits(lsa) || !Grow()) {
    Off();
    return;
  }
  uint32_t at = HomeOfHash(h);
  while (m_pSlots[at] != 0) at = (at + 1) & m_dwMask;
  m_pSlots[at] = MakeSlot(lsa, h);
  ++m_dwNum;
}

void CNameIndex::Replace(const TNode* old, TNode* now, uint32_t h) {
  if (!m_bOn) return;
  const uint32_t at = Locate(old, h);
  if (at > m_dwMask) return;
  if (!Fits(now)) {
    Off();
    return;
  }
  // The same key: the tag stays.
  m_pSlots[at] = (m_pSlots[at] & ~kPtrMask) | reinterpret_cast<uintptr_t>(now) >> 3;
}

void CNameIndex::Remove(const TNode* lsa, uint32_t h) {
  if (!m_bOn) return;
  const uint32_t at = Locate(lsa, h);
  if (at > m_dwMask) return;  // not in: nothing to do
  --m_dwNum;
  // Backward shift: every later entry of the run that may move into the
  // hole does, so that no probe meets a gap before its entry.
  uint32_t hole = at;
  for (uint32_t next = (hole + 1) & m_dwMask; m_pSlots[next] != 0; next = (next + 1) & m_dwMask) {
    const uint32_t home = HomeOfSlot(m_pSlots[next]);
    // The entry at next may fill the hole unless its home lies cyclically
    // in (hole, next].
    const bool stays = hole <= next ? (hole < home && home <= next) : (hole < home || home <= next);
    if (stays) continue;
    m_pSlots[hole] = m_pSlots[next];
    hole = next;
  }
  m_pSlots[hole] = 0;
}

TNode* CNameIndex::Find(const char* key, size_t len) const {
  if (m_pSlots == nullptr) return nullptr;
  const uint32_t h = KeyHash(key, len, len);
  const Slot tag = TagOf(h);
  for (uint32_t at = HomeOfHash(h); const Slot s = m_pSlots[at]; at = (at + 1) & m_dwMask) {
    if (s >> kPtrBits != tag) continue;
    TNode* n = LsaOf(s);
    const char end = m_eKeys == kWholeNames ? '\0' : '#';
    if (len < 16) {
      // Key and end lie in the record's inline bytes: no name entry read.
      char head[16];
      memcpy(head, n->m_qwHead, 16);
      if (SameBytes(head, key, len) && head[len] == end) return n;
      continue;
    }
    const char* name = n->Name();
    if (!SameBytes(name, key, len)) continue;
    if ((m_eKeys == kWholeNames && len == kNameMax) || name[len] == end) return n;
  }
  return nullptr;
}
