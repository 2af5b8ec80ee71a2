// Node names: at most 37 significant bytes in 38-byte fields; the base name
// is the part before the first '#'.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

constexpr size_t kNameMax = 37;      // significant characters of a name
constexpr size_t kNameField = 38;    // in-memory name field
constexpr size_t kBaseNameMax = 32;  // base names in version-1 packets
constexpr size_t kWireNameMax = 36;  // longest name accepted on receipt

// The bounded comparison every lookup by name uses: 37 bytes, unsigned.
inline int NameCmp(const char* a, const char* b) { return strncmp(a, b, kNameMax); }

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

// strnlen that never reads past `max` bytes.
inline size_t BoundedLen(const char* s, size_t max) {
  size_t n = 0;
  while (n < max && s[n] != '\0') ++n;
  return n;
}
