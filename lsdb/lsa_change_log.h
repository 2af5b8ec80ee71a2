// The LSAs that entered or left the database since the shortest-path
// caches last caught up with it, in order, so that they catch up without a
// walk of the whole database. Only the first kMax changes are kept; past
// that the caches are laid out anew.
//
// The pointers of LSAs that left may dangle: they are compared, never
// followed. Thread safety: none of its own; used under the database lock.
#pragma once

#include <cstdint>

class TNode;

class CLsaChangeLog {
 public:
  static constexpr uint32_t kMax = 32;

  void Note(TNode* lsa, bool entered) {
    if (m_dwNum < kMax) {
      m_pLsas[m_dwNum] = lsa;
      if (entered) m_qwEntered |= uint64_t{1} << m_dwNum;
    }
    if (m_dwNum <= kMax) ++m_dwNum;  // kMax + 1: some were lost
  }
  // Changes noted, or kMax + 1 when more were than are kept.
  uint32_t Num() const { return m_dwNum; }
  bool Complete() const { return m_dwNum <= kMax; }
  TNode* At(uint32_t i) const { return m_pLsas[i]; }
  bool Entered(uint32_t i) const { return (m_qwEntered >> i & 1) != 0; }
  void Reset() {
    m_dwNum = 0;
    m_qwEntered = 0;
  }

 private:
  TNode* m_pLsas[kMax];
  uint64_t m_qwEntered = 0;
  uint32_t m_dwNum = 0;
};
