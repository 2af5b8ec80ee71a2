// An intrusive leftist min-heap over an array of 16-byte elements, or of
// larger ones that begin with one: the queue of one shortest-path run,
// whose elements share their slot's cache line with its vertex, which the
// run reads whenever it reads the element.
//
// Elements are named by their index in the array; each carries its own
// links (TPriQElt), so no operation allocates. An element is in at most
// one heap at a time.
//
// Keys are compared modulo 2^16: the order is right as long as any two keys
// in the heap at once differ by less than 2^15. A shortest-path run keeps
// them within one link cost (at most 255) of the last key popped.
//
// Tie rules (which of two equal keys ends up on top) are fixed: they decide
// which of several equal-cost nodes is settled first and so the order of
// parent lists, which the round-robin route walk follows. Do not
// "simplify" them.
#pragma once

#include <cstdint>
#include <utility>

constexpr uint32_t kPriQNil = UINT32_MAX;

// The indices of an element's children and parent (kPriQNil for none), the
// low 16 bits of its key, its null-path length, and a byte the heap never
// touches, for its owner.
struct TPriQElt {
  uint32_t m_dwLeft = kPriQNil;
  uint32_t m_dwRight = kPriQNil;
  uint32_t m_dwUp = kPriQNil;
  uint16_t m_wKey = 0;
  uint8_t m_byNpl = 0;
  uint8_t m_byTag = 0;
};
static_assert(sizeof(TPriQElt) == 16);

// Whether key a comes before key b (see the window above).
inline bool PriQKeyLess(uint16_t a, uint16_t b) { return static_cast<int16_t>(static_cast<uint16_t>(a - b)) < 0; }

// Elt is TPriQElt or a type derived from it, whose other members the heap
// leaves alone.
template <class Elt>
class CPriQOf {
 public:
  explicit CPriQOf(Elt* elts) : m_pElts(elts) {}

  // Resets e's links, then merges it in: the meld of a single element,
  // which settles on the root's right spine after every key not greater
  // than its own and takes the rest of the spine as its left child. Above
  // where it lands the shape is restored only as far as a null-path length
  // changes: higher up the fix would change nothing.
  void Insert(uint32_t e) {
    TPriQElt& x = m_pElts[e];
    x.m_dwLeft = kPriQNil;
    x.m_dwRight = kPriQNil;
    x.m_dwUp = kPriQNil;
    x.m_byNpl = 1;
    const uint32_t root = m_dwRoot;
    if (root == kPriQNil) {
      m_dwRoot = e;
      return;
    }
    if (Less(e, root)) {
      x.m_dwLeft = root;
      m_pElts[root].m_dwUp = e;
      m_dwRoot = e;
      return;
    }
    uint32_t path[kPathMax];
    uint32_t depth = 0;
    uint32_t cur = root;
    uint32_t next = m_pElts[root].m_dwRight;
    while (next != kPriQNil && !Less(e, next)) {
      path[depth++] = cur;
      cur = next;
      next = m_pElts[cur].m_dwRight;
    }
    m_pElts[cur].m_dwRight = e;
    x.m_dwUp = cur;
    uint8_t below = 1;  // the null-path length of cur's new right child
    if (next != kPriQNil) {
      // e takes next's place; next's subtree becomes e's only child, on the left.
      x.m_dwLeft = next;
      m_pElts[next].m_dwUp = e;
    }
    // Fix cur, then up the path while the null-path length moves.
    for (uint32_t y = cur;;) {
      const uint8_t before = Npl(y);
      const uint8_t npl = FixShape(y, below);
      if (npl == before || depth == 0) break;
      below = npl;
      y = path[--depth];
    }
  }

  // kPriQNil when empty. The heap reads the popped element's links no more:
  // they are the owner's to use.
  uint32_t PopMin() {
    const uint32_t r = m_dwRoot;
    if (r == kPriQNil) return kPriQNil;
    const TPriQElt& x = m_pElts[r];
    if (x.m_dwRight == kPriQNil) {
      m_dwRoot = x.m_dwLeft;
      if (m_dwRoot != kPriQNil) m_pElts[m_dwRoot].m_dwUp = kPriQNil;
    } else if (x.m_dwLeft == kPriQNil) {
      m_dwRoot = x.m_dwRight;
      m_pElts[m_dwRoot].m_dwUp = kPriQNil;
    } else {
      // On equal keys the left child becomes the root.
      m_dwRoot = MeldPair(x.m_dwLeft, x.m_dwRight);
    }
    return r;
  }

  // REQUIRES: e is in this heap.
  void Remove(uint32_t e) {
    const TPriQElt& x = m_pElts[e];
    const uint32_t p = x.m_dwUp;
    const uint32_t l = x.m_dwLeft;
    const uint32_t r = x.m_dwRight;
    uint32_t repl = kPriQNil;
    if (l != kPriQNil && r != kPriQNil) {
      // Unlike PopMin, on equal keys the right child becomes the root here.
      repl = MeldPair(r, l);
    } else {
      repl = l != kPriQNil ? l : r;
    }
    if (p == kPriQNil) {
      m_dwRoot = repl;
    } else if (m_pElts[p].m_dwRight == e) {
      m_pElts[p].m_dwRight = repl;
    } else {
      m_pElts[p].m_dwLeft = repl;
    }
    if (repl != kPriQNil) m_pElts[repl].m_dwUp = p;
    for (uint32_t q = p; q != kPriQNil; q = m_pElts[q].m_dwUp) {
      const uint8_t before = m_pElts[q].m_byNpl;
      Fix(q);
      if (m_pElts[q].m_byNpl == before) break;
    }
  }

  // Melds the heap rooted at h (may be kPriQNil).
  void Merge(uint32_t h) {
    if (h == kPriQNil) {
      if (m_dwRoot != kPriQNil) m_pElts[m_dwRoot].m_dwUp = kPriQNil;
      return;
    }
    if (m_dwRoot == kPriQNil) {
      m_dwRoot = h;
      m_pElts[h].m_dwUp = kPriQNil;
      return;
    }
    // On equal keys the current root stays root.
    m_dwRoot = MeldPair(m_dwRoot, h);
  }

  bool Empty() const { return m_dwRoot == kPriQNil; }
  uint32_t Root() const { return m_dwRoot; }

 private:
  // A right spine is no longer than the root's null-path length, and a tree
  // with null-path length k holds at least 2^k - 1 elements: with 32-bit
  // indices no spine is longer than 32, and a meld's path, along two
  // spines, no longer than 64.
  static constexpr uint32_t kPathMax = 64;

  uint8_t Npl(uint32_t e) const { return m_pElts[e].m_byNpl; }

  // Restores the leftist shape at e, whose right child (if any) has
  // null-path length `right`: the shorter path goes right. Returns e's new
  // null-path length.
  uint8_t FixShape(uint32_t e, uint8_t right) {
    TPriQElt& x = m_pElts[e];
    const uint32_t l = x.m_dwLeft;
    if (l == kPriQNil) {
      x.m_dwLeft = x.m_dwRight;
      x.m_dwRight = kPriQNil;
      x.m_byNpl = 1;
    } else if (const uint8_t nl = Npl(l); nl < right) {
      x.m_dwLeft = x.m_dwRight;
      x.m_dwRight = l;
      x.m_byNpl = static_cast<uint8_t>(nl + 1);
    } else {
      x.m_byNpl = static_cast<uint8_t>(right + 1);
    }
    return x.m_byNpl;
  }
  bool Less(uint32_t a, uint32_t b) const { return PriQKeyLess(m_pElts[a].m_wKey, m_pElts[b].m_wKey); }

  void PrefetchLeft(uint32_t e) const {
    if (const uint32_t l = m_pElts[e].m_dwLeft; l != kPriQNil) __builtin_prefetch(&m_pElts[l]);
  }

  // Restores the leftist shape of e from its children's null-path lengths.
  void Fix(uint32_t e) {
    TPriQElt& x = m_pElts[e];
    if (x.m_dwRight == kPriQNil) {
      x.m_byNpl = 1;
    } else if (x.m_dwLeft == kPriQNil) {
      x.m_dwLeft = x.m_dwRight;
      x.m_dwRight = kPriQNil;
      x.m_byNpl = 1;
    } else if (Npl(x.m_dwLeft) < Npl(x.m_dwRight)) {
      std::swap(x.m_dwLeft, x.m_dwRight);
      x.m_byNpl = static_cast<uint8_t>(Npl(x.m_dwRight) + 1);
    } else {
      x.m_byNpl = static_cast<uint8_t>(Npl(x.m_dwRight) + 1);
    }
  }

  // Melds tree b into tree a along a's right spine; a stays the root.
  // REQUIRES: a and b are elements, a's key not greater than b's.
  void Meld(uint32_t a, uint32_t b) {
    m_pElts[a].m_dwUp = kPriQNil;
    uint32_t path[kPathMax];
    uint32_t depth = 0;
    uint32_t cur = a;
    uint32_t next = m_pElts[a].m_dwRight;
    // The fix below reads the null-path length of every left child of the
    // path: each starts loading while the path is walked.
    PrefetchLeft(cur);
    while (next != kPriQNil) {
      if (Less(b, next)) {
        std::swap(next, b);  // the smaller stays on the path
        m_pElts[cur].m_dwRight = next;
        m_pElts[next].m_dwUp = cur;
      }
      path[depth++] = cur;
      cur = next;
      PrefetchLeft(cur);
      next = m_pElts[cur].m_dwRight;
    }
    m_pElts[cur].m_dwRight = b;
    m_pElts[b].m_dwUp = cur;
    // Fix each element of the path, bottom up; every one of them has a
    // right child, whose null-path length is the one just computed.
    uint8_t below = Npl(b);
    for (uint32_t e = cur;;) {
      const uint8_t npl = FixShape(e, below);
      if (depth == 0) break;
      below = npl;
      e = path[--depth];
    }
  }

  // Melds two non-empty subtrees; `first` wins ties. Returns the new root.
  uint32_t MeldPair(uint32_t first, uint32_t second) {
    uint32_t a = first;
    uint32_t b = second;
    if (Less(b, a)) std::swap(a, b);
    Meld(a, b);
    return a;
  }

  Elt* m_pElts;
  uint32_t m_dwRoot = kPriQNil;
};

using CPriQ = CPriQOf<TPriQElt>;
