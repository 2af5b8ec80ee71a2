/*
 * Builds comma-separated names in one heap buffer. Reserve starts an empty text, Append adds a
 * name and enlarges the buffer through Grow when needed, and Clear empties the text but keeps the
 * buffer. While a buffer exists, m_nLen stays below m_nCap and the text is terminated.
 */
#include "management/name_text.h"

#include <cstring>
#include <new>

#include "lsdb/name.h"

bool CNameText::Reserve(uint32_t size) {
  if (size == 0) size = 1;
  char* buf = new (std::nothrow) char[size];
  if (!buf) return false;
  // The old text goes only once the new buffer exists, so a failed Reserve leaves it as it was.
  delete[] m_pBuf;
  m_pBuf = buf;
  m_pBuf[0] = '\0';
  m_nLen = 0;
  m_nCap = size;
  return true;
}

bool CNameText::Grow(uint32_t step) {
  // Refusing a step of 0 is what ends the loop in Append when the buffer may not grow; the second
  // test keeps the new capacity within 32 bits.
  if (step == 0 || m_nCap > UINT32_MAX - step) return false;
  uint32_t cap = m_nCap + step;
  char* buf = new (std::nothrow) char[cap];
  if (!buf) return false;
  if (m_pBuf) memcpy(buf, m_pBuf, m_nLen + 1);
  else buf[0] = '\0';
  delete[] m_pBuf;
  m_pBuf = buf;
  m_nCap = cap;
  return true;
}

bool CNameText::Append(const char* name, uint32_t step) {
  // With "a#1," held, adding "b#2" needs 4 + 3 + 2 = 9 bytes. A null name counts as length 0 and
  // adds just its comma.
  uint32_t len = name ? static_cast<uint32_t>(BoundedLen(name, kNameMax)) : 0;
  // The name, its comma and the terminator.
  while (uint64_t{m_nLen} + len + 2 > m_nCap) {
    if (!Grow(step)) return false;
  }
  if (len) memcpy(m_pBuf + m_nLen, name, len);
  m_nLen += len;
  m_pBuf[m_nLen++] = ',';
  m_pBuf[m_nLen] = '\0';
  return true;
}

void CNameText::Clear() {
  m_nLen = 0;
  if (m_pBuf) m_pBuf[0] = '\0';
}
