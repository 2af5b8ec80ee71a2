// The LSA database: threaded AVL tree by name, count and version.
//
// Balances are height(right) - height(left). Insertion rebalances at the
// critical node (the deepest node on the path whose balance was nonzero);
// removal remembers its path and retraces it upward.
#include "lsdb/lsdb.h"

#include <bit>
#include <cstring>
#include <new>

#include "lsdb/lock_alloc.h"
#include "lsdb/lsa_owner.h"
#include "lsdb/name_table.h"

namespace {

// An AVL tree of 2^32 items is at most 46 levels high.
constexpr int kMaxDepth = 64;

// Both children are fetched before the comparison picks one: the right
// one's cache miss then starts without waiting for the branch. What a
// descent reads of a node (links, name head, balance) may cross into a
// second cache line: both ends are fetched.
void Fetch(const CAVLitem* n) {
  __builtin_prefetch(n);
  __builtin_prefetch(&n->m_chBalance);
}

void FetchChildren(const CAVLitem* n) {
  if (const CAVLitem* l = n->m_pAvlLeft) Fetch(l);
  if (const CAVLitem* r = n->Right()) Fetch(r);
}

// Whether a link holds no node: a null left link, or a right one that
// holds the next item.
bool NoChild(const CAVLitem* link) { return link == nullptr || CAVLitem::IsThread(link); }

int Max0(int v) { return v > 0 ? v : 0; }
int Min0(int v) { return v < 0 ? v : 0; }

// Single rotations with the general balance results; the caller's link
// takes the new subtree root. A node left without a right child links to
// its next item, which is the node rotated above it.
void RotateLeft(CAVLitem** link) {
  CAVLitem* n = *link;
  CAVLitem* r = n->m_pAvlRightOrNext;
  n->m_pAvlRightOrNext = r->m_pAvlLeft != nullptr ? r->m_pAvlLeft : CAVLitem::Thread(r);
  r->m_pAvlLeft = n;
  *link = r;
  const int nb = n->m_chBalance - 1 - Max0(r->m_chBalance);
  const int rb = r->m_chBalance - 1 + Min0(nb);
  n->m_chBalance = static_cast<int8_t>(nb);
  r->m_chBalance = static_cast<int8_t>(rb);
}

void RotateRight(CAVLitem** link) {
  CAVLitem* n = *link;
  CAVLitem* l = n->m_pAvlLeft;
  n->m_pAvlLeft = l->Right();  // else l's next item was n
  l->m_pAvlRightOrNext = n;
  *link = l;
  const int nb = n->m_chBalance + 1 - Min0(l->m_chBalance);
  const int lb = l->m_chBalance + 1 + Max0(nb);
  n->m_chBalance = static_cast<int8_t>(nb);
  l->m_chBalance = static_cast<int8_t>(lb);
}

// The length of the base name of an LSA named "base#...", or -1; from the
// inline bytes where the name or its base ends within them.
int BaseOf(const CAVLitem* item) {
  if constexpr (std::endian::native == std::endian::little) {
    for (int k = 0; k < 2; ++k) {
      const uint64_t x = item->m_qwHead[k];
      const uint64_t stops = ZeroBytes(x) | ZeroBytes(x ^ 0x2323232323232323ull);  // NUL or '#'
      if (stops != 0) {
        const int at = std::countr_zero(stops) / 8;
        return (x >> (8 * at) & 0xFF) == '#' ? 8 * k + at : -1;
      }
    }
  }
  char buf[kNameField];
  const char* name = item->NameField(buf);
  const size_t len = FieldLen(name, true);
  return name[len] == '#' ? static_cast<int>(len) : -1;
}

// Whether `other` is named "base#..." for a base of `len` bytes as item's.
bool SharesBase(const CAVLitem* other, const CAVLitem* item, int len) {
  if (other == nullptr) return false;
  if constexpr (std::endian::native == std::endian::little) {
    if (len < 16) {
      // The base and item's '#' lie in the inline bytes: they match there.
      const uint32_t n = static_cast<uint32_t>(len) + 1;
      for (uint32_t k = 0; k < 2 && 8 * k < n; ++k) {
        const uint32_t bytes = n - 8 * k < 8 ? n - 8 * k : 8;
        const uint64_t mask = bytes == 8 ? ~uint64_t{0} : (uint64_t{1} << (8 * bytes)) - 1;
        if (((other->m_qwHead[k] ^ item->m_qwHead[k]) & mask) != 0) return false;
      }
      return true;
    }
  }
  char a[kNameField], b[kNameField];
  const char* theirs = other->NameField(a);
  // The bytes first: a shorter name's text may end before theirs[len].
  return SameBytes(theirs, item->NameField(b), static_cast<size_t>(len)) && theirs[len] == '#';
}

void ResetItem(CAVLitem* item) {
  item->m_chBalance = 0;
  item->m_pAvlRightOrNext = CAVLitem::Thread(nullptr);
  item->m_pAvlLeft = nullptr;
}

}  // namespace

CLsdb::CLsdb() : m_pLock(NewOwnLock()) {}

CLsdb::~CLsdb() {
  Clear();
  DeleteOwnLock(m_pLock);
}

bool CLsdb::Insert(TNode* lsa) {
  // The record's lines start loading before the lock is taken: a fetch,
  // unlike a read, does not hold the lock back until it arrives.
  if (lsa) Fetch(lsa);
  ORVEK2::CAutoMutex guard(m_pLock);
  if (!lsa || !lsa->Named()) return false;
  CAVLitem* item = lsa;
  ResetItem(item);
  item->m_wRefCount = 0;
  // The name tables' slots are fetched while the descent waits for nodes.
  const uint32_t nameHash = m_Index.Hash(lsa);
  const int base = BaseOf(item);
  const uint32_t baseHash = base >= 0 ? m_Bases.Hash(lsa) : 0;

  // One descent: the sides taken (from the critical node on), and the last
  // nodes passed on their right and left sides, which are the new leaf's
  // predecessor and next item.
  int8_t dir[kMaxDepth];
  int depth = 0;
  int criticalDepth = 0;
  CAVLitem** link = &m_pRoot;
  CAVLitem** critical = &m_pRoot;
  CAVLitem* pred = nullptr;
  CAVLitem* next = nullptr;
  for (CAVLitem* n = m_pRoot; n != nullptr;) {
    if (depth >= kMaxDepth) return false;  // cannot happen below 2^44 items
    FetchChildren(n);
    const int c = item->CompareName(n);
    if (c == 0) return false;
    if (n->m_chBalance != 0) {
      critical = link;
      criticalDepth = depth;
    }
    if (c > 0) {
      pred = n;
      dir[depth++] = 1;
      link = &n->m_pAvlRightOrNext;
      n = n->Right();
    } else {
      next = n;
      dir[depth++] = -1;
      link = &n->m_pAvlLeft;
      n = n->m_pAvlLeft;
    }
  }
  item->m_pAvlRightOrNext = CAVLitem::Thread(next);
  *link = item;
  ++m_dwVersion;
  ++m_dwCount;
  m_SpfChanges.Note(lsa, true);
  m_Index.Add(lsa, nameHash);
  LsaAddRef(lsa);

  // Below the critical node every balance on the path was 0, so only the
  // critical node can leave the range -1..+1.
  int d = criticalDepth;
  for (CAVLitem* n = *critical; n != item; ++d) {
    if (dir[d] > 0) {
      ++n->m_chBalance;
      n = n->m_pAvlRightOrNext;
    } else {
      --n->m_chBalance;
      n = n->m_pAvlLeft;
    }
  }
  CAVLitem* top = *critical;
  if (top->m_chBalance == 2) {
    if (top->m_pAvlRightOrNext->m_chBalance == -1) RotateRight(&top->m_pAvlRightOrNext);
    RotateLeft(critical);
  } else if (top->m_chBalance == -2) {
    if (top->m_pAvlLeft->m_chBalance == 1) RotateLeft(&top->m_pAvlLeft);
    RotateRight(critical);
  }

  // Rotations keep the in-order sequence, so pred and next are still the
  // neighbours.
  if (!pred) m_pHead = item;
  // The instances of an application are adjacent in name order: the base
  // table holds the first, which the new LSA becomes unless its predecessor
  // shares its base.
  if (base >= 0 && !SharesBase(pred, item, base)) {
    if (SharesBase(next, item, base)) {
      m_Bases.Replace(static_cast<TNode*>(next), lsa, baseHash);
    } else {
      m_Bases.Add(lsa, baseHash);
    }
  }
  if (m_pOwner && m_pOwner->FullGroupSupport()) AddToGroup(lsa);
  return true;
}

void CLsdb::Remove(TNode* lsa) {
  if (lsa) Fetch(lsa);  // as in Insert
  ORVEK2::CAutoMutex guard(m_pLock);
  if (!lsa) return;
  CAVLitem* item = lsa;
  const uint32_t nameHash = m_Index.Hash(lsa);
  // The name's entry, which the record's release drops, loads while the
  // descent waits for nodes.
  __builtin_prefetch(&NameEntry(lsa->NameId()));
  const int base = BaseOf(item);
  const uint32_t baseHash = base >= 0 ? m_Bases.Hash(lsa) : 0;

  // path[i] is the link to the i-th node passed, dir[i] the side taken there.
  CAVLitem** path[kMaxDepth];
  int8_t dir[kMaxDepth];
  int depth = 0;
  CAVLitem** link = &m_pRoot;
  while (*link != item) {
    if (NoChild(*link) || depth >= kMaxDepth - 1) return;
    FetchChildren(*link);
    const int c = item->CompareName(*link);
    if (c == 0) return;  // another object of the same name
    path[depth] = link;
    dir[depth] = c > 0 ? 1 : -1;
    ++depth;
    link = c > 0 ? &(*link)->m_pAvlRightOrNext : &(*link)->m_pAvlLeft;
  }

  ++m_dwVersion;
  --m_dwCount;
  m_SpfChanges.Note(lsa, false);
  m_Index.Remove(lsa, nameHash);
  // The predecessor in name order: the rightmost node of the left subtree,
  // or else the last node on the path that was passed on its right side.
  CAVLitem* pred = nullptr;
  // The next item costs a walk down item's right subtree: it is needed
  // only when the head or a base's first LSA moves to it. Where item has
  // two subtrees and a base, the two walks go down side by side, so that
  // their cache misses overlap; otherwise it is found when needed.
  CAVLitem* next = nullptr;
  if (item->m_pAvlLeft) {
    pred = item->m_pAvlLeft;
    if (base >= 0 && item->Right() != nullptr) {
      next = item->Right();
      for (;;) {
        CAVLitem* const r = pred->Right();
        CAVLitem* const l = next->m_pAvlLeft;
        if (r == nullptr && l == nullptr) break;
        if (r != nullptr) pred = r;
        if (l != nullptr) next = l;
      }
    } else {
      while (CAVLitem* r = pred->Right()) pred = r;
    }
  } else {
    for (int i = depth - 1; i >= 0 && !pred; --i) {
      if (dir[i] > 0) pred = *path[i];
    }
  }
  if (!pred) m_pHead = item->Next();
  if (base >= 0 && !SharesBase(pred, item, base)) {
    if (next == nullptr) next = item->Next();
    if (SharesBase(next, item, base)) {
      m_Bases.Replace(lsa, static_cast<TNode*>(next), baseHash);
    } else {
      m_Bases.Remove(lsa, baseHash);
    }
  }
  if (m_pOwner && m_pOwner->FullGroupSupport()) RemoveFromGroup(lsa);

  // Only the predecessor can link to item as its next item, and only when
  // it lies in item's left subtree.
  int top = depth;  // path entries in use
  if (!item->Right()) {
    if (item->m_pAvlLeft) {
      pred->m_pAvlRightOrNext = item->m_pAvlRightOrNext;
      *link = item->m_pAvlLeft;
    } else {
      // A leaf: a parent whose right child it was links on to its next item.
      *link = depth > 0 && dir[depth - 1] > 0 ? item->m_pAvlRightOrNext : nullptr;
    }
  } else if (!item->m_pAvlLeft) {
    *link = item->m_pAvlRightOrNext;
  } else {
    // Splice out the in-order predecessor p and put it in item's place.
    path[top] = link;
    dir[top] = -1;
    ++top;
    CAVLitem** plink = &item->m_pAvlLeft;
    while ((*plink)->Right() && top < kMaxDepth) {
      path[top] = plink;
      dir[top] = 1;
      ++top;
      plink = &(*plink)->m_pAvlRightOrNext;
    }
    CAVLitem* p = *plink;
    // p's parent, when not item, now has p as its next item.
    *plink = p->m_pAvlLeft != nullptr || plink == &item->m_pAvlLeft ? p->m_pAvlLeft : CAVLitem::Thread(p);
    p->m_pAvlLeft = item->m_pAvlLeft;
    p->m_pAvlRightOrNext = item->m_pAvlRightOrNext;
    p->m_chBalance = item->m_chBalance;
    *link = p;
    // The link below item's old place now lives in p.
    if (top > depth + 1) path[depth + 1] = &p->m_pAvlLeft;
  }

  // Retrace: the subtree on side dir[i] of node i became one level lower.
  for (int i = top - 1; i >= 0; --i) {
    CAVLitem** at = path[i];
    CAVLitem* n = *at;
    n->m_chBalance = static_cast<int8_t>(n->m_chBalance + (dir[i] < 0 ? 1 : -1));
    if (n->m_chBalance == 0) continue;
    if (n->m_chBalance == 1 || n->m_chBalance == -1) break;
    if (n->m_chBalance == 2) {
      CAVLitem* r = n->m_pAvlRightOrNext;
      if (r->m_chBalance == -1) {
        RotateRight(&n->m_pAvlRightOrNext);
        RotateLeft(at);
        continue;
      }
      const bool sameHeight = r->m_chBalance == 0;
      RotateLeft(at);
      if (sameHeight) break;
    } else {
      CAVLitem* l = n->m_pAvlLeft;
      if (l->m_chBalance == 1) {
        RotateLeft(&n->m_pAvlLeft);
        RotateRight(at);
        continue;
      }
      const bool sameHeight = l->m_chBalance == 0;
      RotateRight(at);
      if (sameHeight) break;
    }
  }

  ResetItem(item);
  LsaRelease(lsa);
}

TNode* CLsdb::Find(const char* name, bool byBase) const {
  if (!name) return nullptr;
  ORVEK2::CAutoMutex guard(m_pLock);
  if (!byBase) {
    if (m_Index.On()) return m_Index.Find(name, BoundedLen(name, kNameMax));
    const TNameWords word = StringWords(name);
    CAVLitem* n = m_pRoot;
    while (n) {
      const int c = n->CompareKey(name, word);
      if (c == 0) return static_cast<TNode*>(n);
      n = c > 0 ? n->Right() : n->m_pAvlLeft;
    }
    return nullptr;
  }
  // The names that begin with "name#" are adjacent in name order and start
  // at the lower bound of "name#", so the first of them in the sorted list
  // is found by one descent.
  size_t len = 0;
  bool hasMark = false;
  for (; len < kNameMax && name[len] != '\0'; ++len) hasMark |= name[len] == '#';
  if (len >= kNameMax) return nullptr;  // no room for '#' in a name
  if (m_Bases.On() && !hasMark) return m_Bases.Find(name, len);
  char key[kNameField] = {};
  memcpy(key, name, len);
  key[len] = '#';
  key[len + 1] = '\0';
  CAVLitem* bound = nullptr;
  const TNameWords word = StringWords(key);
  for (CAVLitem* n = m_pRoot; n;) {
    if (n->CompareKey(key, word) <= 0) {
      bound = n;
      n = n->m_pAvlLeft;
    } else {
      n = n->Right();
    }
  }
  if (bound && strncmp(bound->Name(), key, len + 1) == 0) return static_cast<TNode*>(bound);
  return nullptr;
}

TNode* CLsdb::Predecessor(const char* name) const {
  if (!name) return nullptr;
  ORVEK2::CAutoMutex guard(m_pLock);
  CAVLitem* last = nullptr;
  const TNameWords word = StringWords(name);
  for (CAVLitem* n = m_pRoot; n;) {
    const int c = n->CompareKey(name, word);
    if (c > 0) {
      last = n;
      n = n->Right();
    } else if (c < 0) {
      n = n->m_pAvlLeft;
    } else {
      if (n->m_pAvlLeft) {
        CAVLitem* p = n->m_pAvlLeft;
        while (CAVLitem* r = p->Right()) p = r;
        return static_cast<TNode*>(p);
      }
      break;
    }
  }
  return static_cast<TNode*>(last);
}

void CLsdb::Clear() {
  ORVEK2::CAutoMutex guard(m_pLock);
  CAVLitem* item = m_pHead;
  m_pRoot = nullptr;
  m_pHead = nullptr;
  m_dwCount = 0;
  ++m_dwVersion;
  // The indexes hold plain pointers: empty them before any LSA can be freed.
  m_Index.Clear();
  m_Bases.Clear();
  m_mapGroups.clear();
  while (item) {
    CAVLitem* next = item->Next();  // reads only items after this one
    ResetItem(item);
    LsaRelease(static_cast<CLSA*>(item));
    item = next;
  }
}
