// The leftist min-heap of one shortest-path run.
//
// Ties are resolved by fixed rules (see each operation): they decide which
// of several equal-cost nodes is settled first and so the order of parent
// lists, which the round-robin route walk follows. Do not "simplify" them.
#include "lsdb/priq.h"

#include <utility>

namespace {

// Restores the leftist shape of e from its children's null-path lengths.
void Fix(CPriQElt* e) {
  if (e->m_pRight == nullptr) {
    e->m_dwNpl = 1;
  } else if (e->m_pLeft == nullptr) {
    e->m_pLeft = e->m_pRight;
    e->m_pRight = nullptr;
    e->m_dwNpl = 1;
  } else if (e->m_pLeft->m_dwNpl < e->m_pRight->m_dwNpl) {
    std::swap(e->m_pLeft, e->m_pRight);
    e->m_dwNpl = e->m_pRight->m_dwNpl + 1;
  } else {
    e->m_dwNpl = e->m_pRight->m_dwNpl + 1;
  }
}

// Melds tree b into tree a along a's right spine; a stays the root.
// REQUIRES: a and b non-null, a's key not greater than b's.
void Meld(CPriQElt* a, CPriQElt* b) {
  a->m_pUp = nullptr;
  CPriQElt* cur = a;
  CPriQElt* next = a->m_pRight;
  while (next != nullptr) {
    if (b->m_dwKey < next->m_dwKey) std::swap(next, b);  // the smaller stays on the path
    cur->m_pRight = next;
    next->m_pUp = cur;
    cur = next;
    next = cur->m_pRight;
  }
  cur->m_pRight = b;
  b->m_pUp = cur;
  // Fix each element of the path; every one of them has a right child.
  for (CPriQElt* e = cur;; e = e->m_pUp) {
    CPriQElt* l = e->m_pLeft;
    CPriQElt* r = e->m_pRight;
    if (l == nullptr) {
      e->m_pLeft = r;
      e->m_pRight = nullptr;
      e->m_dwNpl = 1;
    } else if (l->m_dwNpl < r->m_dwNpl) {
      e->m_pLeft = r;
      e->m_pRight = l;
      e->m_dwNpl = l->m_dwNpl + 1;
    } else {
      e->m_dwNpl = r->m_dwNpl + 1;
    }
    if (e == a) break;
  }
}

// Melds two non-null subtrees; `first` wins ties. Returns the new root.
CPriQElt* MeldPair(CPriQElt* first, CPriQElt* second) {
  CPriQElt* a = first;
  CPriQElt* b = second;
  if (b->m_dwKey < a->m_dwKey) std::swap(a, b);
  Meld(a, b);
  return a;
}

}  // namespace

void CPriQ::Insert(CPriQElt* e) {
  e->m_pLeft = nullptr;
  e->m_pRight = nullptr;
  e->m_pUp = nullptr;
  e->m_dwNpl = 1;
  Merge(e);
}

void CPriQ::Merge(CPriQElt* h) {
  if (h == nullptr) {
    if (m_pRoot != nullptr) m_pRoot->m_pUp = nullptr;
    return;
  }
  if (m_pRoot == nullptr) {
    m_pRoot = h;
    h->m_pUp = nullptr;
    return;
  }
  // On equal keys the current root stays root.
  m_pRoot = MeldPair(m_pRoot, h);
}

CPriQElt* CPriQ::PopMin() {
  CPriQElt* r = m_pRoot;
  if (r == nullptr) return nullptr;
  if (r->m_pRight == nullptr) {
    m_pRoot = r->m_pLeft;
    if (m_pRoot != nullptr) m_pRoot->m_pUp = nullptr;
  } else if (r->m_pLeft == nullptr) {
    m_pRoot = r->m_pRight;
    m_pRoot->m_pUp = nullptr;
  } else {
    // On equal keys the left child becomes the root.
    m_pRoot = MeldPair(r->m_pLeft, r->m_pRight);
  }
  return r;
}

void CPriQ::Remove(CPriQElt* e) {
  CPriQElt* p = e->m_pUp;
  CPriQElt* l = e->m_pLeft;
  CPriQElt* r = e->m_pRight;
  CPriQElt* repl = nullptr;
  if (l != nullptr && r != nullptr) {
    // Unlike PopMin, on equal keys the right child becomes the root here.
    repl = MeldPair(r, l);
  } else {
    repl = l != nullptr ? l : r;
  }
  if (p == nullptr) {
    m_pRoot = repl;
  } else if (p->m_pRight == e) {
    p->m_pRight = repl;
  } else {
    p->m_pLeft = repl;
  }
  if (repl != nullptr) repl->m_pUp = p;
  for (CPriQElt* q = p; q != nullptr; q = q->m_pUp) {
    const uint32_t before = q->m_dwNpl;
    Fix(q);
    if (q->m_dwNpl == before) break;
  }
}
