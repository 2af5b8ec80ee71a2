// The steps shared by the intrusive doubly linked lists (records with
// m_pPrev and m_pNext, a list with its first and last record).
#pragma once

// Puts rec at the end of the list first..last.
template <class T>
void DListAppend(T*& first, T*& last, T* rec) {
  rec->m_pNext = nullptr;
  rec->m_pPrev = last;
  if (last) {
    last->m_pNext = rec;
  } else {
    first = rec;
  }
  last = rec;
}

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
