// An index by name of a list's records, for lists long enough that walking
// them to find a name costs more than keeping the index.
//
// A treap ordered by (name, place in the list), each record carrying the
// smallest place in its subtree: the records matching a name, or a name
// prefix, are one run of the order, and the first of them in list order is
// found in a descent or two. Searches keep the list's own answer (its
// first match), even where several records match. The links live in the
// records themselves, so the index allocates nothing and cannot fail.
// They are pointers, or numbers in the list's own pool where the records
// are small and many.
// Records join only at the list's end, so a place is a running count.
//
// Thread safety: none of its own; the list calls it under its lock.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>

#include "lsdb/name.h"

// Places take 24 bits, which leaves a byte beside each to the record: a
// record that needs two bytes more fits them here instead of in padding.
// The index never reads or writes them.
constexpr uint32_t kListIndexPlaces = 0xFFFFFF;

// The links in a record, to other records as Ref: a pointer, or the
// record's number in a pool of the list's own (see CListIndex's Store).
template <class Ref>
struct ListIndexLinksOf {
  Ref m_Left{};
  Ref m_Right{};
  uint32_t m_dwPlace : 24 = 0;
  uint32_t m_dwOwn0 : 8 = 0;   // the record's
  uint32_t m_dwFirst : 24 = 0;  // smallest place in the subtree
  uint32_t m_dwOwn1 : 8 = 0;   // the record's
};
template <class T>
using ListIndexLinks = ListIndexLinksOf<T*>;

// Records linked by pointer, the list by m_pNext.
template <class T>
struct ListIndexPointers {
  using Ref = T*;
  static constexpr Ref kNone = nullptr;
  static T* At(Ref r) { return r; }
  static Ref Next(Ref r) { return r->m_pNext; }
};

// T has a member m_Index (ListIndexLinksOf<Store::Ref>); Store gives the
// record of a Ref (At), the one after it in the list (Next) and the Ref of
// none (kNone). NameOf gives a record's name (as NameFieldCmp reads), HeadOf
// its NameHead: most steps compare heads alone.
template <class T, const char* (*NameOf)(const T*), uint64_t (*HeadOf)(const T*),
          class Store = ListIndexPointers<T>>
class CListIndex {
 public:
  using Ref = typename Store::Ref;
  static constexpr Ref kNone = Store::kNone;

  // Places run up to lastPlace (kListIndexPlaces at most); then the list is
  // numbered afresh. REQUIRES: lists shorter than kListIndexPlaces.
  explicit CListIndex(uint32_t lastPlace = kListIndexPlaces, Store store = Store())
      : m_Store(store), m_dwLast(lastPlace < kListIndexPlaces ? lastPlace : kListIndexPlaces) {}

  bool On() const { return m_bOn; }
  // Where the records now are, for a Store that follows them.
  void SetStore(Store store) { m_Store = store; }

  // Indexes the `count` records from `first` on, in list order.
  void Build(Ref first, uint32_t count) {
    m_Root = kNone;
    m_dwNext = 0;
    m_bOn = true;
    for (Ref rec = first; rec != kNone && count > 0; rec = m_Store.Next(rec), --count) Put(rec);
  }
  void Off() {
    m_Root = kNone;
    m_bOn = false;
  }

  // `rec`, just put at the end of the list. REQUIRES: On().
  void Append(Ref rec) {
    if (m_dwNext >= m_dwLast) {
      // Places used up: counted afresh, from the list's head (the record
      // of smallest place) to rec.
      const Ref head = Leftmost();
      Build(head != kNone ? head : rec, UINT32_MAX);
      return;
    }
    Put(rec);
  }

  // `rec`, about to leave the list. REQUIRES: On().
  void Remove(Ref rec) { m_Root = Erase(m_Root, rec); }

  // The first record in list order whose name is `name` (37 bytes compared).
  // Records of one name are ordered by place: the first is the run's lowest.
  T* FindName(const char* name) const {
    const uint64_t head = NameHead(name);
    return Lowest([name, head](const T* rec) {
      const uint64_t h = HeadOf(rec);
      if (h != head) return h < head ? -1 : 1;
      return (head & 0xFF) == 0 ? 0 : NameCmp(NameOf(rec), name);  // 0: both end in the head
    });
  }

  // The first record in list order whose name begins with the `len` bytes
  // at `prefix` (none of them NUL; len at most 37).
  T* FindPrefix(const char* prefix, size_t len) const {
    const uint64_t mask = NameHeadMask(len);
    const uint64_t head = NameHead(prefix, len);
    return First([prefix, len, mask, head](const T* rec) {
      const uint64_t h = HeadOf(rec) & mask;
      if (h != head) return h < head ? -1 : 1;
      return len <= 8 ? 0 : strncmp(NameOf(rec) + 8, prefix + 8, len - 8);
    });
  }

 private:
  using Links = ListIndexLinksOf<Ref>;
  // A number held in a whole register: a step need not zero its top bits again.
  using Wide = std::conditional_t<std::is_integral_v<Ref>, uint32_t, Ref>;

  T* At(Ref r) const { return m_Store.At(r); }
  Links& L(Ref r) const { return At(r)->m_Index; }

  void Put(Ref rec) {
    Links& l = L(rec);
    l.m_Left = l.m_Right = kNone;
    l.m_dwPlace = l.m_dwFirst = m_dwNext++;
    m_Root = Insert(m_Root, rec);
  }

  static uint32_t Priority(const Links& l) {
    uint32_t x = l.m_dwPlace * 0x9E3779B1u;
    x ^= x >> 15;
    x *= 0x85EBCA77u;
    return x ^ (x >> 13);
  }
  static bool Less(const T* a, const T* b) {
    const uint64_t ha = HeadOf(a);
    const uint64_t hb = HeadOf(b);
    if (ha != hb) return ha < hb;
    const int c = (ha & 0xFF) == 0 ? 0 : NameFieldCmp(NameOf(a), NameOf(b));
    return c < 0 || (c == 0 && a->m_Index.m_dwPlace < b->m_Index.m_dwPlace);
  }
  void Update(Ref t) const {
    Links& l = L(t);
    uint32_t first = l.m_dwPlace;
    if (l.m_Left != kNone && L(l.m_Left).m_dwFirst < first) first = L(l.m_Left).m_dwFirst;
    if (l.m_Right != kNone && L(l.m_Right).m_dwFirst < first) first = L(l.m_Right).m_dwFirst;
    l.m_dwFirst = first;
  }

  // Splits t into the records before `key` and the rest.
  void Split(Ref t, const T* key, Ref* before, Ref* after) const {
    if (t == kNone) {
      *before = *after = kNone;
    } else if (Less(At(t), key)) {
      Split(L(t).m_Right, key, &L(t).m_Right, after);
      *before = t;
      Update(t);
    } else {
      Split(L(t).m_Left, key, before, &L(t).m_Left);
      *after = t;
      Update(t);
    }
  }
  // Joins a and b, every record of a before every record of b.
  Ref Merge(Ref a, Ref b) const {
    if (a == kNone) return b;
    if (b == kNone) return a;
    if (Priority(L(a)) > Priority(L(b))) {
      L(a).m_Right = Merge(L(a).m_Right, b);
      Update(a);
      return a;
    }
    L(b).m_Left = Merge(a, L(b).m_Left);
    Update(b);
    return b;
  }
  Ref Insert(Ref t, Ref rec) const {
    if (t == kNone) return rec;
    Links& r = L(rec);
    if (Priority(r) > Priority(L(t))) {
      Split(t, At(rec), &r.m_Left, &r.m_Right);
      Update(rec);
      return rec;
    }
    if (Less(At(rec), At(t))) {
      L(t).m_Left = Insert(L(t).m_Left, rec);
    } else {
      L(t).m_Right = Insert(L(t).m_Right, rec);
    }
    Update(t);
    return t;
  }
  Ref Erase(Ref t, Ref rec) const {
    if (t == kNone) return kNone;
    if (t == rec) return Merge(L(t).m_Left, L(t).m_Right);
    if (Less(At(rec), At(t))) {
      L(t).m_Left = Erase(L(t).m_Left, rec);
    } else {
      L(t).m_Right = Erase(L(t).m_Right, rec);
    }
    Update(t);
    return t;
  }

  Ref Leftmost() const { return AtPlace(m_Root, m_Root != kNone ? L(m_Root).m_dwFirst : 0); }
  // The record of `place` in subtree t, which holds it as its smallest.
  Ref AtPlace(Wide t, uint32_t place) const {
    while (t != kNone && L(t).m_dwPlace != place) {
      const Wide left = L(t).m_Left;
      t = left != kNone && L(left).m_dwFirst == place ? left : L(t).m_Right;
    }
    return static_cast<Ref>(t);
  }

  // The run's first record in the index's order; cmp as for First.
  template <class Cmp>
  T* Lowest(Cmp cmp) const {
    Ref found = kNone;
    for (Wide t = m_Root; t != kNone;) {
      const int c = cmp(At(t));
      if (c < 0) {
        t = L(t).m_Right;
      } else {
        if (c == 0) found = t;
        t = L(t).m_Left;
      }
    }
    return found != kNone ? At(found) : nullptr;
  }

  // The matching record of smallest place; cmp(rec) is <0 for records
  // before the matching run, 0 inside it, >0 after it.
  template <class Cmp>
  T* First(Cmp cmp) const {
    Wide t = m_Root;
    int c = 0;
    while (t != kNone && (c = cmp(At(t))) != 0) t = c < 0 ? L(t).m_Right : L(t).m_Left;
    if (t == kNone) return nullptr;
    uint32_t best = L(t).m_dwPlace;
    Wide bestTree = t;  // the subtree whose smallest place is best
    auto offer = [&](Ref sub) {
      if (sub != kNone && L(sub).m_dwFirst < best) {
        best = L(sub).m_dwFirst;
        bestTree = sub;
      }
    };
    auto offerOne = [&](Ref rec) {
      if (L(rec).m_dwPlace < best) {
        best = L(rec).m_dwPlace;
        bestTree = rec;
      }
    };
    // Left of t the run is a suffix: a matching record's right subtree matches whole.
    for (Wide x = L(t).m_Left; x != kNone;) {
      if (cmp(At(x)) == 0) {
        offerOne(x);
        offer(L(x).m_Right);
        x = L(x).m_Left;
      } else {
        x = L(x).m_Right;
      }
    }
    // Right of t it is a prefix: a matching record's left subtree matches whole.
    for (Wide x = L(t).m_Right; x != kNone;) {
      if (cmp(At(x)) == 0) {
        offerOne(x);
        offer(L(x).m_Left);
        x = L(x).m_Right;
      } else {
        x = L(x).m_Left;
      }
    }
    return At(L(bestTree).m_dwPlace == best ? bestTree : AtPlace(bestTree, best));
  }

  Store m_Store;
  Ref m_Root = kNone;
  uint32_t m_dwNext = 0;
  uint32_t m_dwLast;
  bool m_bOn = false;
};
