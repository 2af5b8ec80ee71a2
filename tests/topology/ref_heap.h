// A plain recursive leftist heap with CPriQ's tie rules, as a reference:
// the first of two equal roots stays on top; PopMin melds left into right,
// Remove right into left; children swap only when the left one's null-path
// length is the smaller. Equal keys surface in an order that follows from
// the shape: a heap with CPriQ's discipline builds the same trees, not just
// the same order of keys.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "lsdb/priq.h"

namespace topo_test {

class RefHeap {
 public:
  explicit RefHeap(size_t n) : m_elts(n) {}
  std::vector<TPriQElt> m_elts;  // keys are the caller's to set, while out of the heap
  uint32_t m_root = kPriQNil;

  void Insert(uint32_t e) {
    m_elts[e].m_dwLeft = m_elts[e].m_dwRight = m_elts[e].m_dwUp = kPriQNil;
    m_elts[e].m_byNpl = 1;
    SetRoot(Meld(m_root, e));
  }
  uint32_t PopMin() {
    const uint32_t r = m_root;
    if (r != kPriQNil) SetRoot(Meld(m_elts[r].m_dwLeft, m_elts[r].m_dwRight));
    return r;
  }
  void Remove(uint32_t e) {
    const uint32_t p = m_elts[e].m_dwUp;
    const uint32_t repl = Meld(m_elts[e].m_dwRight, m_elts[e].m_dwLeft);
    if (p == kPriQNil) {
      SetRoot(repl);
      return;
    }
    (m_elts[p].m_dwLeft == e ? m_elts[p].m_dwLeft : m_elts[p].m_dwRight) = repl;
    if (repl != kPriQNil) m_elts[repl].m_dwUp = p;
    for (uint32_t q = p; q != kPriQNil; q = m_elts[q].m_dwUp) Shape(q);
  }

 private:
  uint8_t Npl(uint32_t e) const { return e == kPriQNil ? 0 : m_elts[e].m_byNpl; }
  void SetRoot(uint32_t r) {
    m_root = r;
    if (r != kPriQNil) m_elts[r].m_dwUp = kPriQNil;
  }
  void Shape(uint32_t a) {
    TPriQElt& x = m_elts[a];
    if (Npl(x.m_dwLeft) < Npl(x.m_dwRight)) std::swap(x.m_dwLeft, x.m_dwRight);
    x.m_byNpl = static_cast<uint8_t>(Npl(x.m_dwRight) + 1);
  }
  uint32_t Meld(uint32_t a, uint32_t b) {
    if (a == kPriQNil) return b;
    if (b == kPriQNil) return a;
    if (PriQKeyLess(m_elts[b].m_wKey, m_elts[a].m_wKey)) std::swap(a, b);
    const uint32_t r = Meld(m_elts[a].m_dwRight, b);
    m_elts[a].m_dwRight = r;
    m_elts[r].m_dwUp = a;
    Shape(a);
    return a;
  }
};

}  // namespace topo_test
