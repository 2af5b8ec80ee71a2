#include "lsdb/name_index.h"

#include <cstring>
#include <new>

#include "lsdb/lsa.h"

namespace {

constexpr uint32_t kFirstSlots = 64;

// FNV-1a over `len` bytes.
uint32_t KeyHash(const char* key, size_t len) {
  uint32_t h = 2166136261u;
  for (size_t i = 0; i < len; ++i) {
    h ^= static_cast<uint8_t>(key[i]);
    h *= 16777619u;
  }
  return h;
}

}  // namespace

CNameIndex::~CNameIndex() { delete[] m_pSlots; }

// A whole name is the bytes a bounded name comparison sees; a base name the
// bytes before the first '#'.
uint32_t CNameIndex::Home(const TNode* lsa) const {
  const char* name = lsa->m_szName;
  const size_t len = m_eKeys == kWholeNames ? BoundedLen(name, kNameMax) : BaseLen(name);
  return KeyHash(name, len) & m_dwMask;
}

void CNameIndex::Off() {
  delete[] m_pSlots;
  m_pSlots = nullptr;
  m_dwMask = 0;
  m_dwNum = 0;
  m_bOn = false;
}

void CNameIndex::Clear() {
  if (m_pSlots != nullptr) {
    for (uint32_t i = 0; i <= m_dwMask; ++i) m_pSlots[i] = nullptr;
  }
  m_dwNum = 0;
  m_bOn = true;
}

// At most half full, so that probes stay short.
bool CNameIndex::Grow() {
  const uint32_t slots = m_pSlots != nullptr ? m_dwMask + 1 : 0;
  const uint64_t need = (static_cast<uint64_t>(m_dwNum) + 1) * 2;
  if (need <= slots) return true;
  uint64_t want = slots != 0 ? static_cast<uint64_t>(slots) * 2 : kFirstSlots;
  while (want < need) want *= 2;
  if (want > 0x80000000ull) return false;
  TNode** fresh = new (std::nothrow) TNode*[want]();
  if (fresh == nullptr) return false;
  TNode** old = m_pSlots;
  m_pSlots = fresh;
  m_dwMask = static_cast<uint32_t>(want - 1);
  for (uint32_t i = 0; i < slots; ++i) {
    if (TNode* n = old[i]) {
      uint32_t at = Home(n);
      while (fresh[at] != nullptr) at = (at + 1) & m_dwMask;
      fresh[at] = n;
    }
  }
  delete[] old;
  return true;
}

void CNameIndex::Add(TNode* lsa) {
  if (!m_bOn) return;
  if (!Grow()) {
    Off();
    return;
  }
  uint32_t at = Home(lsa);
  while (m_pSlots[at] != nullptr) at = (at + 1) & m_dwMask;
  m_pSlots[at] = lsa;
  ++m_dwNum;
}

void CNameIndex::Replace(const TNode* old, TNode* now) {
  if (!m_bOn || m_pSlots == nullptr) return;
  for (uint32_t at = Home(old); m_pSlots[at] != nullptr; at = (at + 1) & m_dwMask) {
    if (m_pSlots[at] == old) {
      m_pSlots[at] = now;
      return;
    }
  }
}

void CNameIndex::Remove(const TNode* lsa) {
  if (!m_bOn || m_pSlots == nullptr) return;
  uint32_t at = Home(lsa);
  while (m_pSlots[at] != lsa) {
    if (m_pSlots[at] == nullptr) return;  // not in: nothing to do
    at = (at + 1) & m_dwMask;
  }
  --m_dwNum;
  // Backward shift: every later entry of the run that may move into the
  // hole does, so that no probe meets a gap before its entry.
  uint32_t hole = at;
  for (uint32_t next = (hole + 1) & m_dwMask; m_pSlots[next] != nullptr; next = (next + 1) & m_dwMask) {
    const uint32_t home = Home(m_pSlots[next]);
    // The entry at next may fill the hole unless its home lies cyclically
    // in (hole, next].
    const bool stays = hole <= next ? (hole < home && home <= next) : (hole < home || home <= next);
    if (stays) continue;
    m_pSlots[hole] = m_pSlots[next];
    hole = next;
  }
  m_pSlots[hole] = nullptr;
}

TNode* CNameIndex::Find(const char* key, size_t len) const {
  if (m_pSlots == nullptr) return nullptr;
  for (uint32_t at = KeyHash(key, len) & m_dwMask; TNode* n = m_pSlots[at]; at = (at + 1) & m_dwMask) {
    const char* name = n->m_szName;
    if (memcmp(name, key, len) != 0) continue;
    const bool ends = m_eKeys == kWholeNames ? len == kNameMax || name[len] == '\0' : name[len] == '#';
    if (ends) return n;
  }
  return nullptr;
}
