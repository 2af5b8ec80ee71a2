// Matching received acknowledgements to the sends of a retransmission
// entry. An acknowledgement carries only a name, so a late or repeated one
// for an earlier instance would otherwise clear the entry of a newer
// instance that was lost on the way. Acknowledgements are matched to sends
// in the order the sends went out; the entry stays until one is matched to
// a send of the instance it now holds. A send that was lost, or whose
// acknowledgement was, costs one more transmission of the newer instance.
#include "lsdb/lsa.h"
#include "lsdb/lsa_ref_list.h"

namespace {

bool SameInstanceSent(const LsaRef* e, const CLSA* lsa) {
  return e->m_dwSentSeq == lsa->m_dwSeq && e->m_wSentChecksum == lsa->m_wChecksum &&
         e->m_bySentMaxAge == (lsa->m_wAge >= kMaxAge ? 1 : 0);
}

uint8_t AddSat(uint8_t a, uint8_t b) { return a > 255 - b ? 255 : static_cast<uint8_t>(a + b); }

}  // namespace

void CLsaRefList::NoteSent(LsaRef* e) {
  const CLSA* lsa = e->m_pLsa;
  if (e->Unmatched() > 0 && !SameInstanceSent(e, lsa)) {
    e->SetUnmatchedOlder(AddSat(e->UnmatchedOlder(), e->Unmatched()));
    e->SetUnmatched(0);
  }
  e->m_dwSentSeq = lsa->m_dwSeq;
  e->m_wSentChecksum = lsa->m_wChecksum;
  e->m_bySentMaxAge = lsa->m_wAge >= kMaxAge ? 1 : 0;
  e->SetUnmatched(AddSat(e->Unmatched(), 1));
}

bool CLsaRefList::SentCurrent(const LsaRef* e) { return SameInstanceSent(e, e->m_pLsa); }

void CLsaRefList::AckReceived(const char* name, bool byBase) {
  ORVEK2::CAutoMutex guard(m_pLock);
  LsaRef* e = Find(name, byBase);
  if (e == nullptr) return;
  if (e->UnmatchedOlder() > 0) {
    e->SetUnmatchedOlder(e->UnmatchedOlder() - 1);
    return;
  }
  if (e->Unmatched() > 0) e->SetUnmatched(e->Unmatched() - 1);
  // A pending entry was queued again after the acknowledged transmission.
  if (e->m_byPending == 0) Unlink(e);
}
