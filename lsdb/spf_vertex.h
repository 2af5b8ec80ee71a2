// A shortest-path vertex: what the last run left for one LSA, in the
// database's dense per-slot array rather than in the record, so that a run
// walks compact memory and an LSA carries none of it.
//
// Parents are slot numbers: the first two inline, the rest (up to
// kMaxParents) in a block of the database's parent pool. All parents of a
// run share one flag: the neighbour flag of the vertex's own name.
#pragma once

#include <cstdint>

#include "lsdb/priq.h"

struct LSALink;

// SPF_NBR_NOTED is seen only while a run starts.
enum SpfState : uint8_t { SPF_UNSEEN = 0, SPF_QUEUED = 1, SPF_SETTLED = 2, SPF_NBR_NOTED = 3 };
constexpr int kMaxParents = 10;
constexpr uint32_t kSpfInline = 2;                   // parents held in the vertex itself
constexpr uint32_t kSpfBlock = kMaxParents - kSpfInline;  // parents in a pool block
constexpr uint32_t kNoSlot = UINT32_MAX;

// The run's heap links and path cost come first (TPriQLinks).
struct TSpfVertex : TPriQLinks {
  uint8_t m_byState = SPF_UNSEEN;
  uint8_t m_byParentNum = 0;
  uint8_t m_byNextParent = 0;  // round-robin position of route queries
  uint8_t m_byParentFlag = 0;
  // Every entry of the slice was checked against its link's name, and the
  // links have not changed since (CLsdb::LinksChanged).
  uint8_t m_bySliceChecked = 0;
  uint16_t m_wTargetNum = 0;  // entries of this LSA's slice of the link-target cache
  uint32_t m_dwTargetBase = 0;
  uint32_t m_dwParents[kSpfInline] = {kNoSlot, kNoSlot};
  uint32_t m_dwMore = kNoSlot;  // pool block of parents kSpfInline.., or kNoSlot
  // Copied from the record when a run starts, so that the run reads the
  // scattered records in one pass that can overlap its loads, not one
  // stalled load at a time: the links, and whether the run passes the
  // vertex by (a flush marker, or a slot whose LSA left).
  const LSALink* m_pLinks = nullptr;
  uint16_t m_wLinkNum = 0;
  uint8_t m_byPassBy = 0;
};
