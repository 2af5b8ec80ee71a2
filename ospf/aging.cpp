// The aging tick and garbage collection.
//
// The tick refreshes the own LSA when due, advances the aging clock and
// removes the LSAs of the bin it reaches: they have lived 3601 ticks since
// age 0. Expired LSAs are dropped silently; the originator keeps its LSA
// alive by refreshing it. Garbage collection removes requests and
// retransmissions sent ten times without an answer.
// Thread safety: work thread only. The clock, the wheel, the removals and
// the shortest-path run after them are one hold of the database lock.
#include "lsdb/age_wheel.h"
#include "ospf/history.h"
#include "ospf/protocol_util.h"
#include "ospf/component.h"

namespace {

constexpr uint32_t kLsaOldLine = 154;
constexpr const char* kHistoryFile = "ospf/ospf";

}  // namespace

void OSPF::AgingTick() {
  RefreshOwnLsa();  // against the clock before this tick

  ORVEK2::CAutoMutex lock(m_Lsdb.Lock());
  CSpfBatch batch(*this);
  const uint16_t bin = g_wAgeClock >= kMaxAge ? 0 : static_cast<uint16_t>(g_wAgeClock + 1);
  g_wAgeClock = bin;

  CLSA* next = nullptr;
  for (CLSA* lsa = AgeBinFirst(bin); lsa != nullptr; lsa = next) {
    next = lsa->BinNext();
    if (NameCmp(lsa->Name(), m_szOwnName) == 0) continue;  // refreshed, never expired
    AgeBinUnlink(lsa);
    if (m_pHistory != nullptr) RecordHistory(lsa->Name(), HIST_LSA_OLD, kLsaOldLine, kHistoryFile);
    m_Lsdb.Remove(static_cast<TNode*>(lsa));  // lsa may be gone now
    ++m_nAgedOut;
    batch.Due();
  }
}

void OSPF::GatherGarbage() {
  m_bGarbage = 0;
  if (m_pNbrs == nullptr) return;
  for (CNbr* nbr = m_pNbrs->First(); nbr != nullptr; nbr = nbr->m_pNext) {
    CNameList& requests = nbr->m_lstRequest;
    uint32_t n = requests.Count();
    NameRec* nextRec = nullptr;
    for (NameRec* rec = requests.First(); rec != nullptr && n > 0; rec = nextRec, --n) {
      nextRec = rec->m_pNext;
      if (rec->m_bySends < kMaxSends) continue;
      char name[kNameField];
      CopyName(name, rec->Name());
      Log("OSPF::GatherGarbage", 4009, nbr->m_szNbrName, name);
      rec->m_bySends = 0;
      GiveUpRequest(nbr, name);
    }

    CLsaRefList& retrans = nbr->m_lstRetrans;
    uint32_t t = retrans.Count();
    LsaRef* nextRef = nullptr;
    for (LsaRef* e = retrans.First(); e != nullptr && t > 0; e = nextRef, --t) {
      nextRef = retrans.Next(e);
      if (e->m_bySends < kMaxSends) continue;
      char name[kNameField];
      CopyName(name, e->m_pLsa->Name());
      Log("OSPF::GatherGarbage", 4010, nbr->m_szNbrName, name);
      {
        ORVEK2::CAutoMutex listLock(retrans.Lock());
        e->m_bySends = 0;
      }
      // Stays, to be sent up to ten times more, when re-queued since its last send.
      retrans.Acknowledge(name, false);
    }
  }
}
