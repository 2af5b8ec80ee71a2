// An index by name of a list's records, for lists long enough that walking
// them to find a name costs more than keeping the index.
//
// A treap ordered by (name, place in the list), each record carrying the
// smallest place in its subtree: the records matching a name, or a name
// prefix, are one run of the order, and the first of them in list order is
// found in a descent or two. Searches keep the list's own answer (its
// first match), even where several records match. The links live in the
// records themselves, so the index allocates nothing and cannot fail.
// Records join only at the list's end, so a place is a running count.
//
// Thread safety: none of its own; the list calls it under its lock.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "lsdb/name.h"

// Places take 24 bits, which leaves a byte beside each to the record: a
// record that needs two bytes more fits them here instead of in padding.
// The index never reads or writes them.
constexpr uint32_t kListIndexPlaces = 0xFFFFFF;

template <class T>
struct ListIndexLinks {
  T* m_pLeft = nullptr;
  T* m_pRight = nullptr;
  uint32_t m_dwPlace : 24 = 0;
  uint32_t m_dwOwn0 : 8 = 0;   // the record's
  uint32_t m_dwFirst : 24 = 0;  // smallest place in the subtree
  uint32_t m_dwOwn1 : 8 = 0;   // the record's
};

// T has a member m_Index (ListIndexLinks<T>) and a list link m_pNext;
// NameOf gives a record's name (as NameFieldCmp reads), HeadOf its NameHead: most
// steps compare heads alone.
template <class T, const char* (*NameOf)(const T*), uint64_t (*HeadOf)(const T*)>
class CListIndex {
 public:
  // Places run up to lastPlace (kListIndexPlaces at most); then the list is
  // numbered afresh. REQUIRES: lists shorter than kListIndexPlaces.
  explicit CListIndex(uint32_t lastPlace = kListIndexPlaces)
      : m_dwLast(lastPlace < kListIndexPlaces ? lastPlace : kListIndexPlaces) {}

  bool On() const { return m_bOn; }

  // Indexes the `count` records from `first` on, in list order.
  void Build(T* first, uint32_t count) {
    m_pRoot = nullptr;
    m_dwNext = 0;
    m_bOn = true;
    for (T* rec = first; rec != nullptr && count > 0; rec = rec->m_pNext, --count) Put(rec);
  }
  void Off() {
    m_pRoot = nullptr;
    m_bOn = false;
  }

  // `rec`, just put at the end of the list. REQUIRES: On().
  void Append(T* rec) {
    if (m_dwNext >= m_dwLast) {
      // Places used up: counted afresh, from the list's head (the record
      // of smallest place) to rec.
      T* head = Leftmost();
      Build(head != nullptr ? head : rec, UINT32_MAX);
      return;
    }
    Put(rec);
  }

  // `rec`, about to leave the list. REQUIRES: On().
  void Remove(T* rec) { m_pRoot = Erase(m_pRoot, rec); }

  // The first record in list order whose name is `name` (37 bytes compared).
  T* FindName(const char* name) const {
    const uint64_t head = NameHead(name);
    return First([name, head](const T* rec) {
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
  void Put(T* rec) {
    ListIndexLinks<T>& l = rec->m_Index;
    l.m_pLeft = l.m_pRight = nullptr;
    l.m_dwPlace = l.m_dwFirst = m_dwNext++;
    m_pRoot = Insert(m_pRoot, rec);
  }

  static uint32_t Priority(const T* rec) {
    uint32_t x = rec->m_Index.m_dwPlace * 0x9E3779B1u;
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
  static void Update(T* t) {
    ListIndexLinks<T>& l = t->m_Index;
    uint32_t first = l.m_dwPlace;
    if (l.m_pLeft != nullptr && l.m_pLeft->m_Index.m_dwFirst < first) first = l.m_pLeft->m_Index.m_dwFirst;
    if (l.m_pRight != nullptr && l.m_pRight->m_Index.m_dwFirst < first) {
      first = l.m_pRight->m_Index.m_dwFirst;
    }
    l.m_dwFirst = first;
  }

  // Splits t into the records before `key` and the rest.
  static void Split(T* t, const T* key, T** before, T** after) {
    if (t == nullptr) {
      *before = *after = nullptr;
    } else if (Less(t, key)) {
      Split(t->m_Index.m_pRight, key, &t->m_Index.m_pRight, after);
      *before = t;
      Update(t);
    } else {
      Split(t->m_Index.m_pLeft, key, before, &t->m_Index.m_pLeft);
      *after = t;
      Update(t);
    }
  }
  // Joins a and b, every record of a before every record of b.
  static T* Merge(T* a, T* b) {
    if (a == nullptr) return b;
    if (b == nullptr) return a;
    if (Priority(a) > Priority(b)) {
      a->m_Index.m_pRight = Merge(a->m_Index.m_pRight, b);
      Update(a);
      return a;
    }
    b->m_Index.m_pLeft = Merge(a, b->m_Index.m_pLeft);
    Update(b);
    return b;
  }
  static T* Insert(T* t, T* rec) {
    if (t == nullptr) return rec;
    if (Priority(rec) > Priority(t)) {
      Split(t, rec, &rec->m_Index.m_pLeft, &rec->m_Index.m_pRight);
      Update(rec);
      return rec;
    }
    if (Less(rec, t)) {
      t->m_Index.m_pLeft = Insert(t->m_Index.m_pLeft, rec);
    } else {
      t->m_Index.m_pRight = Insert(t->m_Index.m_pRight, rec);
    }
    Update(t);
    return t;
  }
  static T* Erase(T* t, const T* rec) {
    if (t == nullptr) return nullptr;
    if (t == rec) return Merge(t->m_Index.m_pLeft, t->m_Index.m_pRight);
    if (Less(rec, t)) {
      t->m_Index.m_pLeft = Erase(t->m_Index.m_pLeft, rec);
    } else {
      t->m_Index.m_pRight = Erase(t->m_Index.m_pRight, rec);
    }
    Update(t);
    return t;
  }

  T* Leftmost() const {
    return AtPlace(m_pRoot, m_pRoot != nullptr ? m_pRoot->m_Index.m_dwFirst : 0);
  }
  // The record of `place` in subtree t, which holds it as its smallest.
  static T* AtPlace(T* t, uint32_t place) {
    while (t != nullptr && t->m_Index.m_dwPlace != place) {
      T* left = t->m_Index.m_pLeft;
      t = left != nullptr && left->m_Index.m_dwFirst == place ? left : t->m_Index.m_pRight;
    }
    return t;
  }

  // The matching record of smallest place; cmp(rec) is <0 for records
  // before the matching run, 0 inside it, >0 after it.
  template <class Cmp>
  T* First(Cmp cmp) const {
    T* t = m_pRoot;
    int c = 0;
    while (t != nullptr && (c = cmp(t)) != 0) t = c < 0 ? t->m_Index.m_pRight : t->m_Index.m_pLeft;
    if (t == nullptr) return nullptr;
    uint32_t best = t->m_Index.m_dwPlace;
    T* bestTree = t;  // the subtree whose smallest place is best
    auto offer = [&](T* sub) {
      if (sub != nullptr && sub->m_Index.m_dwFirst < best) {
        best = sub->m_Index.m_dwFirst;
        bestTree = sub;
      }
    };
    auto offerOne = [&](T* rec) {
      if (rec->m_Index.m_dwPlace < best) {
        best = rec->m_Index.m_dwPlace;
        bestTree = rec;
      }
    };
    // Left of t the run is a suffix: a matching record's right subtree matches whole.
    for (T* x = t->m_Index.m_pLeft; x != nullptr;) {
      if (cmp(x) == 0) {
        offerOne(x);
        offer(x->m_Index.m_pRight);
        x = x->m_Index.m_pLeft;
      } else {
        x = x->m_Index.m_pRight;
      }
    }
    // Right of t it is a prefix: a matching record's left subtree matches whole.
    for (T* x = t->m_Index.m_pRight; x != nullptr;) {
      if (cmp(x) == 0) {
        offerOne(x);
        offer(x->m_Index.m_pLeft);
        x = x->m_Index.m_pRight;
      } else {
        x = x->m_Index.m_pLeft;
      }
    }
    return bestTree->m_Index.m_dwPlace == best ? bestTree : AtPlace(bestTree, best);
  }

  T* m_pRoot = nullptr;
  uint32_t m_dwNext = 0;
  uint32_t m_dwLast;
  bool m_bOn = false;
};
