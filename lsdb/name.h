// Node names: at most 37 significant bytes in 38-byte fields; the base name
// is the part before the first '#'. An interned name's text (lsdb/name_table.h)
// is shorter, zero only to the end of the word that holds its terminator:
// the word-at-a-time helpers below read no word past that one, so they take
// either.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

constexpr size_t kNameMax = 37;      // significant characters of a name
constexpr size_t kNameField = 38;    // in-memory name field
constexpr size_t kBaseNameMax = 32;  // base names in version-1 packets
constexpr size_t kWireNameMax = 36;  // longest name accepted on receipt

// The bounded comparison every lookup by name uses: 37 bytes, unsigned.
inline int NameCmp(const char* a, const char* b) { return strncmp(a, b, kNameMax); }

// The bytes of x that are 0, flagged by their top bit; the lowest flag is
// exact, higher ones may be false.
inline uint64_t ZeroBytes(uint64_t x) {
  return (x - 0x0101010101010101ull) & ~x & 0x8080808080808080ull;
}

// NameCmp's sign for two 38-byte name fields (or interned texts), a word at
// a time: inline, and without the bounds checks a call for arbitrary
// strings makes. Bytes after a terminator may hold anything.
inline int NameFieldCmp(const char* a, const char* b) {
  if constexpr (std::endian::native == std::endian::little) {
    for (size_t i = 0; i < 32; i += 8) {
      uint64_t x, y;
      memcpy(&x, a + i, 8);
      memcpy(&y, b + i, 8);
      const uint64_t nul = ZeroBytes(x);  // its lowest flag: the first NUL of x
      const uint64_t diff = x ^ y;
      const int d = diff != 0 ? std::countr_zero(diff) / 8 : 8;
      const int z = nul != 0 ? std::countr_zero(nul) / 8 : 8;
      if (z < d) return 0;  // a ends, b alike up to its end
      if (d < 8) {
        return static_cast<int>(static_cast<uint8_t>(x >> (8 * d))) -
               static_cast<int>(static_cast<uint8_t>(y >> (8 * d)));
      }
    }
    return strncmp(a + 32, b + 32, kNameMax - 32);  // the last 5 of 37 bytes
  } else {
    return NameCmp(a, b);
  }
}

// The first n (at most 8) bytes of name as a number whose order is the
// names' order: first byte highest, zero from the terminator on.
inline uint64_t NameHead(const char* name, size_t n = 8) {
  uint64_t head = 0;
  size_t i = 0;
  for (; i < n && i < 8 && name[i] != '\0'; ++i) head = head << 8 | static_cast<uint8_t>(name[i]);
  return i == 0 ? 0 : head << (8 * (8 - i));
}

// The first 8 bytes of a 38-byte name field or interned text, with every
// byte after the terminator cleared: equal names give equal words.
inline uint64_t NameWord(const char* a) {
  uint64_t x;
  memcpy(&x, a, 8);
  if constexpr (std::endian::native == std::endian::little) {
    const uint64_t nul = ZeroBytes(x);
    if (nul != 0) x &= (nul & (~nul + 1)) - 1;  // the bytes before the first NUL
    return x;
  } else {
    for (int i = 0; i < 8; ++i) {
      if (a[i] == '\0') {
        memset(reinterpret_cast<char*>(&x) + i, 0, 8 - i);
        break;
      }
    }
    return x;
  }
}

// A NameWord in NameHead's order, its first byte highest.
inline uint64_t NameWordHead(uint64_t word) {
  if constexpr (std::endian::native == std::endian::little) {
    return __builtin_bswap64(word);
  } else {
    return word;
  }
}

// NameHead(field) of a 38-byte name field, without a loop.
inline uint64_t NameFieldHead(const char* field) {
  if constexpr (std::endian::native == std::endian::little) {
    return NameWordHead(NameWord(field));
  } else {
    return NameHead(field);
  }
}

// The order of two NameWords: the sign of NameFieldCmp over their 8 bytes.
inline int NameWordCmp(uint64_t x, uint64_t y) {
  if (x == y) return 0;
  return NameWordHead(x) < NameWordHead(y) ? -1 : 1;
}

// NameWord of the first 8 bytes of a string and of the next 8 (zero where
// the string has ended), for a string that may end anywhere.
struct TNameWords {
  uint64_t w[2];
};
inline TNameWords StringWords(const char* s) {
  char b[16] = {};
  for (size_t i = 0; i < 16 && s[i] != '\0'; ++i) b[i] = s[i];
  TNameWords out;
  memcpy(out.w, b, 16);
  return out;
}

// The bits of a NameHead that its first n (at most 8) bytes fill.
inline uint64_t NameHeadMask(size_t n) { return NameHead("\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF", n); }

// In a 38-byte name field or interned text, the length of the name (at
// most 37) or, with `toBase`, of its base name; a word at a time.
inline size_t FieldLen(const char* field, bool toBase) {
  size_t i = 0;
  if constexpr (std::endian::native == std::endian::little) {
    for (; i < 32; i += 8) {
      uint64_t x;
      memcpy(&x, field + i, 8);
      uint64_t stops = ZeroBytes(x);
      if (toBase) stops |= ZeroBytes(x ^ 0x2323232323232323ull);  // '#'
      if (stops != 0) return i + static_cast<size_t>(std::countr_zero(stops)) / 8;
    }
  }
  while (i < kNameMax && field[i] != '\0' && !(toBase && field[i] == '#')) ++i;
  return i;
}

// Copies at most 37 bytes and always terminates the 38-byte field.
// (No strncpy: GCC's truncation warning fires on field-to-field copies.)
inline void CopyName(char* dst, const char* src) {
  size_t n = 0;
  while (n < kNameMax && src[n] != '\0') ++n;
  memmove(dst, src, n);
  memset(dst + n, 0, kNameField - n);
}

// Length of a name cut at its first '#', at most `max` characters.
inline size_t BaseLen(const char* name, size_t max = kNameMax) {
  size_t n = 0;
  while (n < max && name[n] != '\0' && name[n] != '#') ++n;
  return n;
}

// Writes the base name (cut at '#', at most `max` characters) into `dst`,
// NUL-padded to `width` bytes; `width` must exceed `max`.
inline void PutBaseName(char* dst, size_t width, const char* name, size_t max) {
  memset(dst, 0, width);
  memcpy(dst, name, BaseLen(name, max));
}

// Whether the `len` bytes at a and at b are the same; inline, since names
// are too short to be worth a library call.
inline bool SameBytes(const char* a, const char* b, size_t len) {
  size_t i = 0;
  for (; i + 8 <= len; i += 8) {
    uint64_t x, y;
    memcpy(&x, a + i, 8);
    memcpy(&y, b + i, 8);
    if (x != y) return false;
  }
  for (; i < len; ++i) {
    if (a[i] != b[i]) return false;
  }
  return true;
}

// strnlen that never reads past `max` bytes.
inline size_t BoundedLen(const char* s, size_t max) {
  size_t n = 0;
  while (n < max && s[n] != '\0') ++n;
  return n;
}
