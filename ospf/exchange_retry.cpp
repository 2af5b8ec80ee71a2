// Recovering a failed database exchange.
//
// A neighbour reads LSRs only after it has read our DDP, and a DDP only once
// per exchange. Lost DDPs can therefore leave requests unanswered until they
// are given up after their tenth LSR, or a DDP unanswered until its
// twentieth run; the LSAs concerned would then wait for their originators'
// refresh. Instead:
//   - a request read from a DDP is set aside when it is given up and asked
//     again after a pause, while the node still lacks what that DDP showed;
//     after a few rounds it rests until the neighbour shows that it has
//     read our DDP;
//   - the first DDP of an exchange, given up, is owed again after a pause,
//     built afresh from the database;
//   - an answering DDP given up without a DDPAck is owed again when the
//     neighbour's DDP comes again: the neighbour repeats it only while it
//     has not read ours.
// To the neighbour each looks like the first one. DDPs are retried for a few
// rounds per exchange. The neighbour's DDP or DDPAck shows that it has read
// ours: requests that it ignored before are then asked again at once, with
// their rounds counted afresh. Nothing set aside outlives the exchange.
// Version-1 and first-generation neighbours keep the exchange as it was.
// Thread safety: work thread only.
#include "ospf/component.h"

namespace {

constexpr uint8_t kRetryRounds = 3;
constexpr uint8_t kRetryPause = 8;  // runs of DealDDP, about 13 s

bool Recovers(const CNbr* nbr) { return nbr->m_bIsOldAR == 0 && nbr->m_bIsFromO1 == 0; }

}  // namespace

void OSPF::GiveUpRequest(CNbr* nbr, const char* name) {
  NameRec* rec = nbr->m_lstRequest.RemoveByName(name);
  if (rec == nullptr) return;
  if (rec->m_byHasSummary == 0 || !Recovers(nbr)) {
    ReleaseName(rec);
    return;
  }
  rec->m_bySends = 0;
  if (rec->m_byRounds < kRetryRounds) {
    ++rec->m_byRounds;
    rec->m_byWait = kRetryPause;
  } else {
    rec->m_byWait = 0;  // dormant: asked again only when the neighbour reads our DDP
  }
  nbr->m_lstRetry.Append(rec);
}

void OSPF::GiveUpDdp(CNbr* nbr) {
  if (!Recovers(nbr) || nbr->m_byDDRounds >= kRetryRounds) return;
  ++nbr->m_byDDRounds;
  if (nbr->m_byFlag == 1) {
    nbr->m_byDDRestart = kRetryPause;
  } else {
    nbr->m_byDDUnanswered = 1;
  }
}

void OSPF::OnRepeatedDdp(CNbr* nbr) {
  if (nbr->m_byDDUnanswered == 0 || nbr->m_byFlag != 0 || nbr->m_byDDFlag != DD_OWE_NOTHING) return;
  nbr->m_byDDUnanswered = 0;
  nbr->m_byDDFlag = DD_OWE_DDP;
  nbr->m_byDDRetry = 0;
}

void OSPF::DdpAnswered(CNbr* nbr) {
  nbr->m_byDDRestart = 0;
  nbr->m_byDDUnanswered = 0;
  CNameList& parked = nbr->m_lstRetry;
  ORVEK2::CAutoMutex guard(parked.Lock());
  uint32_t n = parked.Count();
  for (NameRec* rec = parked.First(); rec != nullptr && n > 0; rec = rec->m_pNext, --n) {
    rec->m_byWait = 1;
    rec->m_byRounds = 0;
  }
}

void OSPF::ResetExchangeRecovery(CNbr* nbr) {
  nbr->m_byDDRestart = 0;
  nbr->m_byDDUnanswered = 0;
  nbr->m_byDDRounds = 0;
  while (NameRec* rec = nbr->m_lstRetry.PopFront()) ReleaseName(rec);
}

void OSPF::RetryExchanges() {
  if (m_pNbrs == nullptr) return;
  for (CNbr* nbr = m_pNbrs->First(); nbr != nullptr; nbr = nbr->m_pNext) {
    if (nbr->m_byDDRestart > 0 && --nbr->m_byDDRestart == 0 &&
        nbr->m_byDDFlag == DD_OWE_NOTHING) {
      nbr->m_byDDFlag = DD_OWE_DDP;
      nbr->m_byDDRetry = 0;
    }

    CNameList& parked = nbr->m_lstRetry;
    uint32_t n = parked.Count();
    if (n == 0) continue;  // spares First's lock on every run
    NameRec* next = nullptr;
    for (NameRec* rec = parked.First(); rec != nullptr && n > 0; rec = next, --n) {
      next = rec->m_pNext;
      if (rec->m_byWait == 0) continue;
      if (rec->m_byWait > 1) {
        --rec->m_byWait;
        continue;
      }
      {
        ORVEK2::CAutoMutex guard(parked.Lock());
        parked.Unlink(rec);
      }
      bool again = false;
      {
        ORVEK2::CAutoMutex lock(m_Lsdb.Lock());
        again = nbr->m_lstRequest.Find(rec->Name(), false) == nullptr &&
                WantsSummary(nbr, rec->Name(), rec->m_abySummary);
      }
      if (again) {
        rec->m_bySends = 0;
        rec->m_byWait = 0;
        nbr->m_lstRequest.Append(rec);
      } else {
        ReleaseName(rec);
      }
    }
  }
}
