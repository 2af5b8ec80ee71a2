// Neighbour creation and deletion: the neighbour table, the own LSA that
// lists the neighbours that are up, the flood of its new instance and the
// shortest paths over it.
//
// Thread safety: work thread only. Fields that reports read are written
// under the neighbour table's lock; the own LSA changes under the database
// lock (taken before the table's lock, never after it).
#include <new>

#include "lsdb/age_wheel.h"
#include "ospf/history.h"
#include "ospf/protocol_util.h"
#include "ospf/component.h"

namespace {

constexpr uint32_t kCreateNbrLine = 431;
constexpr uint32_t kDeleteNbrLine = 504;
constexpr const char* kHistoryFile = "ospf/ospf";

}  // namespace

void OSPF::CreateNbr(const char* name, uint8_t role, bool oldAR, bool fromO1) {
  if (name == nullptr || m_pNbrs == nullptr) return;
  char nm[kNameField];
  CopyName(nm, name);

  CNbr* nbr = m_pNbrs->Find(nm);
  if (nbr == nullptr) {
    nbr = m_pNbrFree != nullptr ? m_pNbrFree->PopFront() : nullptr;
    if (nbr == nullptr) nbr = new (std::nothrow) CNbr();
    if (nbr == nullptr) return;
    {
      ORVEK2::CAutoMutex table(m_pNbrs->Lock());
      CopyName(nbr->m_szNbrName, nm);
      nbr->m_byFlag = role;
      nbr->m_bIsOldAR = oldAR ? 1 : 0;
      nbr->m_bIsFromO1 = fromO1 ? 1 : 0;
      nbr->m_byType = (fromO1 && m_ProxyNames.Find(nm, true) != nullptr) ? 1 : 0;
    }
    if (!m_pNbrs->Append(nbr)) {  // the table is full
      if (m_pNbrFree != nullptr) m_pNbrFree->Append(nbr);
      else delete nbr;
      return;
    }
  }

  {
    ORVEK2::CAutoMutex table(m_pNbrs->Lock());
    nbr->m_byFloodType = 0;
  }
  nbr->m_byDDState = DD_UP;
  nbr->m_byDDFlag = DD_OWE_NOTHING;
  nbr->m_byDDRetry = 0;
  ResetExchangeRecovery(nbr);
  // The arguments of this call decide, also for a record already present.
  if (role == 1 && (!fromO1 || oldAR)) nbr->m_byDDFlag = DD_OWE_DDP;

  {
    ORVEK2::CAutoMutex lock(m_Lsdb.Lock());
    CSpfBatch batch(*this);
    TNode* own = OwnLsa();
    if (own != nullptr) {
      AgeBinUnlink(own);
      RebuildOwnLinks(own, nullptr);
      AgeBinLink(own);
    } else {
      own = NewOwnLsa(*this);
      if (own == nullptr) return;
    }
    FloodLsa(own, nm, 1);
    // The neighbour's LSA, listing us, may have come around the network
    // before its neighbour-up came here: no later LSA change would run them.
    batch.Due();
  }

  Log("OSPF::CreateNbr", 4000, nm);
  ++m_nCreateNbrTimes;
  if (m_pHistory != nullptr) RecordHistory(nm, HIST_CREATE_NBR, kCreateNbrLine, kHistoryFile);
}

void OSPF::DeleteNbr(const char* name) {
  if (name == nullptr || m_pNbrs == nullptr) return;
  char nm[kNameField];
  CopyName(nm, name);

  CNbr* nbr = m_pNbrs->Find(nm);
  if (nbr == nullptr) return;
  nbr->SetDDState(DD_DOWN);
  nbr->ClearLists(m_pNameFree);
  CNbr* rec = m_pNbrs->RemoveByName(nm);
  if (rec != nullptr) {
    if (m_pNbrFree != nullptr) m_pNbrFree->Append(rec);
    else delete rec;
  }

  {
    ORVEK2::CAutoMutex lock(m_Lsdb.Lock());
    CSpfBatch batch(*this);
    TNode* own = OwnLsa();
    if (own == nullptr) return;
    const char* departed = m_ProxyNames.Find(nm, false) != nullptr ? nm : nullptr;
    AgeBinUnlink(own);
    RebuildOwnLinks(own, departed);
    AgeBinLink(own);
    FloodLsa(own, nm, 1);
    batch.Due();  // also when flood_type 3 queued nothing
  }

  Log("OSPF::DeleteNbr", 4001, nm);
  ++m_nDeleteNbrTimes;
  if (m_pHistory != nullptr) RecordHistory(nm, HIST_DELETE_NBR, kDeleteNbrLine, kHistoryFile);
}
