// Word-at-a-time name comparisons for the shortest-path run's inner loops.
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>

#include "lsdb/name.h"

// NameCmp(a, b) == 0, a word at a time. REQUIRES: a and b are name fields
// of 38 bytes (bytes after the terminator may hold anything).
inline bool NameEq(const char* a, const char* b) {
  if constexpr (std::endian::native == std::endian::little) {
    for (size_t i = 0; i < 32; i += 8) {
      uint64_t x, y;
      memcpy(&x, a + i, 8);
      memcpy(&y, b + i, 8);
      const uint64_t nul = ZeroBytes(x);  // its lowest flag: the first NUL of x
      const uint64_t diff = x ^ y;
      if (diff != 0) {
        // Equal only if both end before the first differing byte.
        return nul != 0 && std::countr_zero(nul) / 8 < std::countr_zero(diff) / 8;
      }
      if (nul != 0) return true;
    }
    return strncmp(a + 32, b + 32, kNameMax - 32) == 0;  // the last 5 of 37 bytes
  } else {
    return NameCmp(a, b) == 0;
  }
}

// A hash of a 38-byte name field that ignores the bytes after the
// terminator: equal names give equal hashes. Every bit of the name reaches
// the high bits (multiplication carries changes upwards only), so tables
// index by those.
inline uint64_t NameHash(const char* a) {
  constexpr uint64_t kMix = 0x9E3779B97F4A7C15ull;
  uint64_t h = 0;
  size_t i = 0;
  for (; i < 32; i += 8) {
    const uint64_t w = NameWord(a + i);
    h = (h ^ w) * kMix;
    if (ZeroBytes(w) != 0) return h;  // the terminator is in this word
  }
  for (; i < kNameMax && a[i] != '\0'; ++i) h = (h ^ static_cast<uint8_t>(a[i])) * kMix;
  return h;
}
