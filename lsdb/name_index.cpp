#include "lsdb/name_index.h"

#include <new>

#include "lsdb/lsa.h"

namespace {

constexpr uint32_t kFirstSlots = 64;

// FNV-1a over the bytes a bounded name comparison sees.
uint32_t NameHash(const char* name) {
  uint32_t h = 2166136261u;
  for (size_t i = 0; i < kNameMax && name[i] != '\0'; ++i) {
    h ^= static_cast<uint8_t>(name[i]);
    h *= 16777619u;
  }
  return h;
}

}  // namespace

CNameIndex::~CNameIndex() { delete[] m_pSlots; }

void CNameIndex::Off() {
  delete[] m_pSlots;
  m_pSlots = nullptr;
  m_dwMask = 0;
  m_bOn = false;
}

void CNameIndex::Clear() {
  if (m_pSlots != nullptr) {
    for (uint32_t i = 0; i <= m_dwMask; ++i) m_pSlots[i] = nullptr;
  }
  m_bOn = true;
}

// At most half full, so that probes stay short.
bool CNameIndex::Grow(uint32_t count) {
  const uint32_t slots = m_pSlots != nullptr ? m_dwMask + 1 : 0;
  if (static_cast<uint64_t>(count) * 2 <= slots) return true;
  uint64_t want = slots != 0 ? static_cast<uint64_t>(slots) * 2 : kFirstSlots;
  while (want < static_cast<uint64_t>(count) * 2) want *= 2;
  if (want > 0x80000000ull) return false;
  TNode** fresh = new (std::nothrow) TNode*[want]();
  if (fresh == nullptr) return false;
  const uint32_t mask = static_cast<uint32_t>(want - 1);
  for (uint32_t i = 0; i < slots; ++i) {
    if (TNode* n = m_pSlots[i]) {
      uint32_t at = NameHash(n->m_szName) & mask;
      while (fresh[at] != nullptr) at = (at + 1) & mask;
      fresh[at] = n;
    }
  }
  delete[] m_pSlots;
  m_pSlots = fresh;
  m_dwMask = mask;
  return true;
}

void CNameIndex::Add(TNode* lsa, uint32_t count) {
  if (!m_bOn) return;
  if (!Grow(count)) {
    Off();
    return;
  }
  uint32_t at = NameHash(lsa->m_szName) & m_dwMask;
  while (m_pSlots[at] != nullptr) at = (at + 1) & m_dwMask;
  m_pSlots[at] = lsa;
}

void CNameIndex::Remove(const TNode* lsa) {
  if (!m_bOn || m_pSlots == nullptr) return;
  uint32_t at = NameHash(lsa->m_szName) & m_dwMask;
  while (m_pSlots[at] != lsa) {
    if (m_pSlots[at] == nullptr) return;  // not in: nothing to do
    at = (at + 1) & m_dwMask;
  }
  // Backward shift: every later entry of the run that may move into the
  // hole does, so that no probe meets a gap before its entry.
  uint32_t hole = at;
  for (uint32_t next = (hole + 1) & m_dwMask; m_pSlots[next] != nullptr; next = (next + 1) & m_dwMask) {
    const uint32_t home = NameHash(m_pSlots[next]->m_szName) & m_dwMask;
    // The entry at next may fill the hole unless its home lies cyclically
    // in (hole, next].
    const bool stays = hole <= next ? (hole < home && home <= next) : (hole < home || home <= next);
    if (stays) continue;
    m_pSlots[hole] = m_pSlots[next];
    hole = next;
  }
  m_pSlots[hole] = nullptr;
}

TNode* CNameIndex::Find(const char* name) const {
  if (m_pSlots == nullptr) return nullptr;
  for (uint32_t at = NameHash(name) & m_dwMask; TNode* n = m_pSlots[at]; at = (at + 1) & m_dwMask) {
    if (NameCmp(n->m_szName, name) == 0) return n;
  }
  return nullptr;
}
