// A bounded memory of names already reported, so that a notice about a
// name is written once rather than on every occurrence.
//
// Holds the last kNotedNames names noted; a name pushed out by newer ones
// counts as new again. No allocation: fixed storage beside its owner.
// Thread safety: none of its own; the owner's lock covers it.
#pragma once

#include <cstdint>

#include "lsdb/name.h"

class CNotedNames {
 public:
  static constexpr uint32_t kNotedNames = 64;

  bool Has(const char* name) const {
    for (uint32_t i = 0; i < m_dwCount; ++i) {
      if (NameCmp(m_szNames[i], name) == 0) return true;
    }
    return false;
  }
  // Remembers name, forgetting the oldest when full.
  void Note(const char* name) {
    CopyName(m_szNames[m_dwNext], name);
    m_dwNext = (m_dwNext + 1) % kNotedNames;
    if (m_dwCount < kNotedNames) ++m_dwCount;
  }

 private:
  char m_szNames[kNotedNames][kNameField] = {};
  uint32_t m_dwNext = 0;
  uint32_t m_dwCount = 0;
};
