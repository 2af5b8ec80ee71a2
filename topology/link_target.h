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
// then the names are not compared again, and a run reads no target's
// record but to see whether it is a flush marker, once per LSA reached.
//
// Catching up costs a pass over the slots, not a walk of the database: the
// slots of LSAs that left are emptied, and LSAs that entered get new slots
// and slices at the end. Everything is laid out anew, in name order, only
// when too many changes came at once, after a clearing, or when dead slots
// or slices make up half of their arrays.
//
// Thread safety: used only inside CalcSPF, with the database lock held.
#pragma once

#include <cstdint>

#include "lsdb/lsa.h"
#include "lsdb/lsdb.h"
#include "topology/name_word.h"

class CLinkTargets {
 public:
  // Brings the slots and the cache up to date with the database.
  explicit CLinkTargets(CLsdb* db);

  // Whether every LSA has a slot; false when memory ran out.
  bool Ready() const { return m_bReady; }

  // The cached targets of the LSA in slot u: entries for links
  // 0 .. *cached - 1.
  uint32_t* Slice(uint32_t u, uint16_t linkNum, uint16_t* cached) {
    const TSpfVertex& v = m_pVerts[u];
    const size_t base = v.m_dwTargetBase;
    uint16_t num = v.m_wTargetNum;
    if (num < linkNum) {
      NoteOutgrown(u);  // links added since: looked up, and a longer slice later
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
    const size_t base = m_pVerts[u].m_dwTargetBase;
    return base < m_dwSize ? m_pTargets + base : m_pTargets;
  }

  // The slot of the LSA named by `link`, link i of an LSA, or kNoSlot when
  // there is none.
  // REQUIRES: slice and cached as Slice() returned them for that LSA.
  // checked: the slice's m_bySliceChecked.
  uint32_t Resolve(const LSALink& link, uint16_t i, uint32_t* slice, uint16_t cached, bool checked) const {
    if (i >= cached) return Lookup(link);
    uint32_t& entry = slice[i];
    if (entry < m_dwNodes) {
      const TNode* t = m_ppNodes[entry];
      if (t != nullptr && (checked || t->NameId() == link.NameId())) return entry;
    }
    entry = Lookup(link);
    return entry;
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
  TSpfVertex* m_pVerts = nullptr;
  size_t m_dwNodes = 0;
  uint32_t m_dwOutgrownSlots[kOutgrownMax];
  uint32_t m_dwOutgrown = 0;  // kOutgrownMax + 1: more than are kept
};
