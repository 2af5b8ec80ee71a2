// Slots and the resolution of a link's name to the slot of the LSA it leads
// to, for CalcSPF.
//
// Every LSA of the database has a slot (lsdb/spf_vertex.h) once the
// constructor has caught up. A name lookup per link dominates a run, so
// resolved targets are kept in the database's cache from run to run, one
// slice per LSA. An entry is used only when its slot still holds an LSA (so
// the entry is a live LSA of this database) and that LSA bears the link's
// current name (so it is what the lookup would return). Anything else
// falls back to the lookup; the results are the same.
//
// A slot is never given to another LSA until everything is laid out anew,
// and an LSA's name never changes while it is in the database. So once a
// slice has been checked in full, its entries stay right until its own
// links change (CLsdb::LinksChanged) or the layout is made anew: until
// then the names are not compared again. Entries carry their link's cost
// and mark withdrawn links, so a run reads neither the links of a checked
// slice nor its targets' records (an entry whose slot was emptied, tagged
// so in its heap element, is looked up again).
//
// Catching up costs a pass over the slots, not a walk of the database: the
// slots of LSAs that left are emptied, and LSAs that entered get new slots
// and slices at the end. Everything is laid out anew, in name order, only
// when too many changes came at once, after a clearing, when dead slots
// make up an eighth of the live ones, or slices half of their array.
//
// Thread safety: used only inside CalcSPF, with the database lock held.
#pragma once

#include <cstdint>
#include <new>
#include <vector>

#include "lsdb/lsa.h"
#include "lsdb/lsdb.h"
#include "topology/name_word.h"

// Makes room in v for n elements. Past its capacity it grows by a
// sixteenth, not by doubling: the run's arrays are as long as the database,
// so they carry little slack, and a count that moves by one reallocates
// once in every sixteenth of it. False when out of memory.
template <class T, class A>
bool SpfReserve(std::vector<T, A>& v, size_t n) {
  if (n <= v.capacity()) return true;
  try {
    v.reserve(n + n / 16 + 16);
  } catch (const std::bad_alloc&) {
    return false;
  }
  return true;
}

// The slice length for n links.
inline uint16_t SpfSliceLen(uint16_t n) { return n < kSpfSliceMax ? n : kSpfSliceMax; }

// A cache entry: the target's slot in the low 24 bits, the link's cost in
// the high 8. kTargetWithdrawn in the slot bits: a withdrawn link. kNoSlot:
// not resolved, or no such LSA (looked up at every run). Slots from
// kTargetWithdrawn on are never cached, only looked up.
constexpr uint32_t kTargetCostShift = 24;
constexpr uint32_t kTargetSlotMask = (uint32_t{1} << kTargetCostShift) - 1;
constexpr uint32_t kTargetWithdrawn = kTargetSlotMask - 1;

class CLinkTargets {
 public:
  // Brings the slots and the cache up to date with the database.
  explicit CLinkTargets(CLsdb* db);

  // Whether every LSA has a slot; false when memory ran out.
  bool Ready() const { return m_bReady; }

  // The cached targets of the LSA in slot u: entries for links
  // 0 .. *cached - 1.
  uint32_t* Slice(uint32_t u, uint16_t linkNum, uint16_t* cached) {
    const TSpfVertex& v = m_pSlots[u];
    const size_t base = v.m_dwTargetBase;
    uint16_t num = static_cast<uint16_t>(v.m_wTargetNum);
    if (num < linkNum) {
      // Links added since: looked up, and a longer slice later.
      if (num < kSpfSliceMax) NoteOutgrown(u);
    } else {
      num = linkNum;
    }
    *cached = 0;
    if (base > m_dwSize || num > m_dwSize - base) return nullptr;
    *cached = num;
    return m_pTargets + base;
  }

  // Where the slice of slot u begins, for prefetching.
  const uint32_t* SliceAddress(uint32_t u) const {
    const size_t base = m_pSlots[u].m_dwTargetBase;
    return base < m_dwSize ? m_pTargets + base : m_pTargets;
  }

  // The entries of slot u's slice if it is checked (null if not), for
  // prefetching; *num of them.
  const uint32_t* CheckedSlice(uint32_t u, uint16_t* num) const {
    const TSpfVertex& v = m_pSlots[u];
    const size_t base = v.m_dwTargetBase;
    *num = 0;
    if (v.m_bySliceChecked == 0 || base > m_dwSize || v.m_wTargetNum > m_dwSize - base) return nullptr;
    *num = static_cast<uint16_t>(v.m_wTargetNum);
    return m_pTargets + base;
  }

  // The slot of the LSA named by `link`, link i of an LSA, or kNoSlot when
  // there is none; its entry, if it has one, is left holding that slot and
  // the link's cost.
  // REQUIRES: slice and cached as Slice() returned them for that LSA.
  uint32_t Resolve(const LSALink& link, uint16_t i, uint32_t* slice, uint16_t cached) const {
    if (i >= cached) return Lookup(link);
    uint32_t& entry = slice[i];
    const uint32_t s = entry & kTargetSlotMask;
    if (s < m_dwNodes && s < kTargetWithdrawn) {
      const TNode* t = m_ppNodes[s];
      if (t != nullptr && t->NameId() == link.NameId()) {
        entry = TargetEntry(s, link.byCost);
        return s;
      }
    }
    const uint32_t found = Lookup(link);
    entry = TargetEntry(found, link.byCost);
    return found;
  }

  // What a cache entry holds for slot s (kNoSlot: none) behind a link of
  // that cost.
  static uint32_t TargetEntry(uint32_t s, uint8_t cost) {
    return s < kTargetWithdrawn ? s | static_cast<uint32_t>(cost) << kTargetCostShift : kNoSlot;
  }

  // After the run: slices for the LSAs whose links outgrew theirs.
  void GrowOutgrown();

 private:
  static constexpr uint32_t kOutgrownMax = 16;

  bool CatchUp();
  void Layout();
  void Publish();
  void NoteOutgrown(uint32_t u) {
    if (m_dwOutgrown < kOutgrownMax) m_dwOutgrownSlots[m_dwOutgrown] = u;
    if (m_dwOutgrown <= kOutgrownMax) ++m_dwOutgrown;
  }
  uint32_t Lookup(const LSALink& link) const;

  CLsdb* m_pDb;
  bool m_bReady = false;
  uint32_t* m_pTargets = nullptr;
  size_t m_dwSize = 0;
  TNode* const* m_ppNodes = nullptr;
  TSpfSlot* m_pSlots = nullptr;
  size_t m_dwNodes = 0;
  uint32_t m_dwOutgrownSlots[kOutgrownMax];
  uint32_t m_dwOutgrown = 0;  // kOutgrownMax + 1: more than are kept
};
