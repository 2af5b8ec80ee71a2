// Flood queueing: which neighbours an LSA is owed to, and the per-neighbour
// entry that carries it until acknowledged.
#include "lsdb/lsa.h"
#include "lsdb/lsa_ref_list.h"
#include "lsdb/nbr.h"
#include "ospf/component.h"

void Queue(CNbr* nbr, CLSA* lsa) {
  if (!nbr || !lsa) return;
  CLsaRefList& list = nbr->m_lstRetrans;
  ORVEK2::CAutoMutex guard(list.Lock());
  LsaRef* entry = list.Find(lsa->Name(), false);
  if (!entry) {
    list.Add(lsa);
    return;
  }
  if (entry->m_pLsa != lsa) {
    // The entry still holds an instance that has left the database; the
    // neighbour is owed the current object, sent afresh.
    if (!LsaAddRef(lsa)) {
      list.Unlink(entry);
      return;
    }
    CLSA* old = entry->m_pLsa;
    entry->m_pLsa = lsa;
    entry->m_bySends = 0;
    LsaRelease(old);
  } else if (entry->m_bySends > 0 && !CLsaRefList::SentCurrent(entry)) {
    // The LSA changed in place (a re-origination, a newer instance decoded
    // over the old): the new instance gets its own ten sends, not what the
    // earlier ones left of them.
    entry->m_bySends = 0;
  }
  entry->m_byPending = 1;
}

void OSPF::FloodLsa(CLSA* lsa, const char* except, int own) {
  if (m_nFloodType == 3) return;
  CNbrList* nbrs = m_pNbrs;
  // The work thread is the table's only writer and walks it unlocked.
  const uint16_t n = nbrs ? nbrs->Count() : 0;
  uint16_t i = 0;
  for (CNbr* nbr = nbrs ? nbrs->First() : nullptr; nbr && i < n; nbr = nbr->m_pNext, ++i) {
    if (except && NameCmp(nbr->m_szNbrName, except) == 0) continue;
    if (own == 0 && m_nFloodType == 2 && nbr->m_byFlag == 1) continue;
    if (nbr->m_byFloodType == 1 || nbr->m_byFloodType == 3) continue;
    if (nbr->m_bIsFromO1 && (own == 0 || !nbr->m_bIsOldAR)) continue;
    Queue(nbr, lsa);
  }
  ++m_nFloodTimes;
}

uint32_t OSPF::RetransCount() {
  if (!m_pNbrs) return 0;
  ORVEK2::CAutoMutex guard(m_pNbrs->Lock());
  uint32_t sum = 0;
  uint16_t left = m_pNbrs->Count();
  for (CNbr* nbr = m_pNbrs->First(); nbr && left > 0; nbr = nbr->m_pNext, --left) {
    sum += nbr->m_lstRetrans.Count();
  }
  return sum;
}

uint32_t OSPF::RequestCount() {
  if (!m_pNbrs) return 0;
  ORVEK2::CAutoMutex guard(m_pNbrs->Lock());
  uint32_t sum = 0;
  uint16_t left = m_pNbrs->Count();
  for (CNbr* nbr = m_pNbrs->First(); nbr && left > 0; nbr = nbr->m_pNext, --left) {
    sum += nbr->m_lstRequest.Count();
  }
  return sum;
}

NameRec* OSPF::TakeName() { return m_pNameFree ? m_pNameFree->PopFront() : nullptr; }

void OSPF::ReleaseName(NameRec* rec) {
  if (!rec) return;
  if (m_pNameFree) {
    rec->ClearName();
    m_pNameFree->Append(rec);
  } else {
    delete rec;
  }
}
