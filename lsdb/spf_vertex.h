// A shortest-path vertex: what the last run left for one LSA, in the
// database's dense per-slot array rather than in the record, so that a run
// walks compact memory and an LSA carries none of it.
//
// Parents are slot numbers: the first two inline, the rest (up to
// kMaxParents) in a block of the database's parent pool. All parents of a
// run share one flag: the neighbour flag of the vertex's own name.
#pragma once

#include <cstdint>


struct LSALink;

enum SpfState : uint8_t { SPF_UNSEEN = 0, SPF_QUEUED = 1, SPF_SETTLED = 2 };
constexpr int kMaxParents = 10;
constexpr uint32_t kSpfInline = 2;                   // parents held in the vertex itself
constexpr uint32_t kSpfBlock = kMaxParents - kSpfInline;  // parents in a pool block
constexpr uint32_t kNoSlot = UINT32_MAX;

// The run's heap is apart (CLsdb::m_vecSpfHeap); a vertex holds what the
// run leaves and what it reads once per settled node.
struct TSpfVertex {
  uint32_t m_dwKey = 0;  // path cost, once settled
  uint8_t m_byState = SPF_UNSEEN;  // unseen or settled once a run is over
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
  // Copied from the record when a run starts (not kept: a link array may
  // move without a LinksChanged, as its contents stay).
  uint16_t m_wLinkNum = 0;
  const LSALink* m_pLinks = nullptr;
};
