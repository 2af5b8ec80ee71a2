// A shortest-path vertex: what the last run left for one LSA, in the
// database's dense per-slot array rather than in the record, so that a run
// walks compact memory and an LSA carries none of it.
//
// Parents are slot numbers. Two of them fit in the vertex; from a third on,
// parent 0 stays there and parents 1.. go to a block of the database's
// parent pool, first a small one and, past kSpfSmall of them, a large one.
// Most vertices of a run have one or two parents and few more than five.
// All parents of a run share one flag: the neighbour flag of the vertex's
// own name.
#pragma once

#include <cstddef>
#include <cstdint>
#include <new>

#include "lsdb/priq.h"

enum SpfState : uint8_t { SPF_UNSEEN = 0, SPF_QUEUED = 1, SPF_SETTLED = 2 };
constexpr int kMaxParents = 10;
constexpr uint32_t kSpfInline = 2;                // parents the vertex holds while it has no more
constexpr uint32_t kSpfSmall = 4;                 // a small pool block: parents 1 .. 4
constexpr uint32_t kSpfLarge = kMaxParents - 1;   // a large one: parents 1 .. kMaxParents - 1
constexpr uint32_t kNoSlot = UINT32_MAX;

// What a slot's heap element tells of it, in its tag. After a run every
// element is settled, unseen or passed by; a settled one holds its path
// cost where its parent link was (the heap reads no link of an element it
// popped).
enum SpfTag : uint8_t {
  SPF_TAG_UNSEEN = 0,
  SPF_TAG_QUEUED = 1,
  SPF_TAG_SETTLED = 2,
  SPF_TAG_PASS_BY = 3,  // a flush marker: as if gone
  // While a run starts only, with the neighbour flag in the key field.
  SPF_TAG_NBR_NOTED = 4,
  SPF_TAG_EMPTY = 5,  // a slot whose LSA left: an entry leading here is looked up again
};

// What a run leaves besides state and cost, and what it reads once per
// settled node; the heap, state and cost are apart, in the run's heap
// elements.
struct TSpfVertex {
  uint8_t m_byParentNum : 4 = 0;   // up to kMaxParents
  uint8_t m_byNextParent : 4 = 0;  // round-robin position of route queries
  uint8_t m_byParentFlag = 0;
  // Entries of this LSA's slice of the link-target cache (kSpfSliceMax at
  // most: links past it are looked up by name at every run).
  uint16_t m_wTargetNum : 15 = 0;
  // Every link has an entry in the slice, checked against its name, cost
  // and state, and the links have not changed since (CLsdb::LinksChanged):
  // a run reads the slice alone, not the record, whose link count is the
  // slice's length.
  uint16_t m_bySliceChecked : 1 = 0;
  uint32_t m_dwTargetBase = 0;
  // Parents 0 and 1; with more than kSpfInline parents, [1] is where the
  // pool block of parents 1.. begins.
  uint32_t m_dwParents[kSpfInline] = {kNoSlot, kNoSlot};
};
static_assert(sizeof(TSpfVertex) == 16);
static_assert(kMaxParents < 16);
constexpr uint16_t kSpfSliceMax = 0x7FFF;

// One slot of the runs: its heap element and its vertex, in one half of a
// cache line. A run reads both of a target at once, and the vertex of
// every node it settles.
struct TSpfSlot : TPriQElt, TSpfVertex {};
static_assert(sizeof(TSpfSlot) == 32);

// An allocator whose arrays begin on a cache line (the elements keep their
// own alignment, so slots stay 32 bytes apart).
template <class T>
struct TLineAlloc {
  using value_type = T;
  static constexpr std::align_val_t kLine{64};
  TLineAlloc() = default;
  template <class U>
  explicit TLineAlloc(const TLineAlloc<U>&) {}
  T* allocate(size_t n) { return static_cast<T*>(::operator new(n * sizeof(T), kLine)); }
  void deallocate(T* p, size_t) { ::operator delete(p, kLine); }
  bool operator==(const TLineAlloc&) const { return true; }
};
