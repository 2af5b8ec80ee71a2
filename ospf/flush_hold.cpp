// Flush markers: received LSAs held at MaxAge after they were flushed.
//
// Removed at once, a flushed LSA would let an older copy still in flight be
// installed as new and flooded again, and the two instances would chase
// each other round the network. So it stays in the database, passed by
// shortest paths, until every neighbour it was flooded to has acknowledged
// it (no retransmission list holds it any more) or its hold time has
// passed, whichever comes first.
//
// Thread safety: work thread only; changes are made under the database
// lock, then the name list's (the documented order).
#include <new>

#include "lsdb/age_wheel.h"
#include "ospf/component.h"

namespace {

// In aging ticks: with the sweep that follows, at most about five seconds,
// less than the six or more for which a neighbour repeats an update ten
// times. An instance that the marker held off unacknowledged (the fresh
// start after a sequence wrap) is still being repeated when the marker goes.
constexpr uint16_t kFlushHoldTicks = 4;

}  // namespace

bool OSPF::HoldFlushed(TNode* lsa) {
  if (lsa == nullptr) return false;
  // A marker records the clock in m_wBin when stored: its hold starts there.
  if (m_FlushHeld.Find(lsa->Name(), false) != nullptr) return true;
  NameRec* rec = TakeName();
  if (rec == nullptr) rec = new (std::nothrow) NameRec;
  if (rec == nullptr) return false;
  rec->SetNameId(lsa->NameId());  // the database's entry: no interning
  rec->m_bySends = 0;
  m_FlushHeld.Append(rec);
  return true;
}

void OSPF::ReleaseFlushed() {
  if (m_FlushHeld.Count() == 0) return;
  ORVEK2::CAutoMutex lock(m_Lsdb.Lock());
  ORVEK2::CAutoMutex names(m_FlushHeld.Lock());
  NameRec* next = nullptr;
  for (NameRec* rec = m_FlushHeld.m_pFirst; rec != nullptr; rec = next) {
    next = rec->m_pNext;
    TNode* d = m_Lsdb.Find(rec->Name());
    if (d != nullptr && IsFlushMarker(d)) {
      // The database's own reference is the last one once every list
      // has dropped the marker.
      if (d->m_wRefCount > 1 && AgeTicksSince(d->m_wBin) < kFlushHoldTicks) continue;
      m_Lsdb.Remove(d);  // no path runs through a marker: nothing to recompute
    }
    m_FlushHeld.Unlink(rec);
    rec->m_pNext = rec->m_pPrev = nullptr;
    ReleaseName(rec);
  }
}
