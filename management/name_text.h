// A text buffer of names, each followed by one comma ("a#1,b#2,"), as the
// reports answer them. Grows only when told to and never throws.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "lsdb/name.h"

class CNameText {
 public:
  CNameText() = default;
  ~CNameText() { delete[] m_pBuf; }
  CNameText(const CNameText&) = delete;
  CNameText& operator=(const CNameText&) = delete;

  // Allocates `size` bytes (at least 1) for an empty text, dropping any
  // earlier one. False when the memory cannot be had.
  bool Reserve(uint32_t size);
  // Appends `name` (at most 37 characters) and a comma. While the name, its
  // comma and the terminator do not fit, the buffer grows by `step` bytes;
  // false (text unchanged) when step is 0 or growing fails.
  bool Append(const char* name, uint32_t step);
  void Clear();

  const char* Text() const { return m_pBuf ? m_pBuf : ""; }
  uint32_t Length() const { return m_nLen; }
  uint32_t Capacity() const { return m_nCap; }

 private:
  bool Grow(uint32_t step);

  char* m_pBuf = nullptr;
  uint32_t m_nLen = 0;
  uint32_t m_nCap = 0;
};
