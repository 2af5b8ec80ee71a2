// The unlink step shared by the intrusive doubly linked lists (records with
// m_pPrev and m_pNext, a list with its first and last record).
#pragma once

// Takes rec out of the list first..last; leaves rec's own links as they
// were. REQUIRES: rec is in that list.
template <class T>
void DListUnlink(T*& first, T*& last, T* rec) {
  if (rec->m_pPrev) {
    rec->m_pPrev->m_pNext = rec->m_pNext;
  } else {
    first = rec->m_pNext;
  }
  if (rec->m_pNext) {
    rec->m_pNext->m_pPrev = rec->m_pPrev;
  } else {
    last = rec->m_pPrev;
  }
}
