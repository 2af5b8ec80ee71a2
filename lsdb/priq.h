// An intrusive leftist min-heap: the queue of one shortest-path run.
//
// The links live in the elements, so no operation allocates. An element is
// in at most one heap at a time. Tie rules (which of two equal keys ends up
// on top) are fixed: they decide the order of parents that route queries
// follow.
#pragma once

#include <cstdint>

class CPriQElt {
 public:
  CPriQElt* m_pLeft = nullptr;
  CPriQElt* m_pRight = nullptr;
  CPriQElt* m_pUp = nullptr;
  uint32_t m_dwNpl = 0;  // null-path length
  uint32_t m_dwKey = 0;  // path cost
};

class CPriQ {
 public:
  void Insert(CPriQElt* e);   // resets e's links, then merges it in
  CPriQElt* PopMin();         // null when empty; e's own links are left as they were
  void Remove(CPriQElt* e);   // e must be in this heap
  void Merge(CPriQElt* h);    // melds the heap rooted at h (may be null)
  bool Empty() const { return m_pRoot == nullptr; }
  CPriQElt* Root() const { return m_pRoot; }

 private:
  CPriQElt* m_pRoot = nullptr;
};
