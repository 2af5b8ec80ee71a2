// The sequence wrap of self-originated LSAs.
//
// Nothing is newer than 0xFFFFFFFF, so the own LSA cannot go past it: it is
// flushed first, as an instance at MaxAge with sequence 0xFFFFFFFF that
// goes out on the retransmission lists, and starts again at 0 only when
// every list has dropped that flush (acknowledged, or given up after ten
// sends). A fresh start sent while a neighbour still holds the old instance
// would be older there, and that neighbour would flood the old instance
// back: the wrap would begin again. Nodes that pass the flush on hold it
// the same way (flush_hold.cpp, lsu_recv.cpp).
//
// Proxy LSAs live at MaxAge and no peer installs them: their flush is one
// direct update, and they start again at once.
//
// Thread safety: work thread only, under the database lock.
#include <cstring>

#include "lsdb/age_wheel.h"
#include "lsdb/wire.h"
#include "ospf/packet_read.h"
#include "ospf/protocol_util.h"
#include "ospf/component.h"

namespace {

// In aging ticks: a flush whose entries are queued again and again (by
// neighbour events, or echoes that beat it) ends all the same.
constexpr uint16_t kOwnFlushMaxTicks = 30;

}  // namespace

bool AdvanceSeq(OSPF& ospf, TNode* lsa) {
  if (ospf.m_bOwnFlushing) return false;
  if (lsa->m_dwSeq != kSeqMax) {
    ++lsa->m_dwSeq;
    return true;
  }
  StartOwnFlush(ospf, lsa, lsa->m_wChecksum);
  return false;
}

void StartOwnFlush(OSPF& ospf, TNode* lsa, uint16_t checksum) {
  ORVEK2::CAutoMutex lock(ospf.m_Lsdb.Lock());
  if (!ospf.m_bOwnFlushing) {
    ospf.m_wOwnChecksum = lsa->m_wChecksum;
    ospf.m_bOwnFlushing = 1;
  }
  if (checksum > lsa->m_wChecksum) lsa->m_wChecksum = checksum;  // the flush beats both
  lsa->m_dwSeq = kSeqMax;
  AgeBinUnlink(lsa);
  lsa->m_wAge = kMaxAge;
  AgeBinLink(lsa);  // out of the wheel; m_wBin records when the flush began
  ospf.FloodLsa(lsa, nullptr, 1);
  // Version-1 peers never install LSAs: they are spared the flush and get
  // the fresh start.
  for (CNbr* nbr = ospf.m_pNbrs != nullptr ? ospf.m_pNbrs->First() : nullptr; nbr != nullptr;
       nbr = nbr->m_pNext) {
    if (!nbr->m_bIsOldAR) continue;
    CLsaRefList& list = nbr->m_lstRetrans;
    ORVEK2::CAutoMutex guard(list.Lock());
    if (LsaRef* e = list.Find(lsa->Name(), false)) list.Unlink(e);
  }
}

void OSPF::FinishOwnFlush() {
  if (!m_bOwnFlushing || m_bStopping) return;  // a withdrawn LSA stays withdrawn
  ORVEK2::CAutoMutex lock(m_Lsdb.Lock());
  TNode* lsa = OwnLsa();
  if (lsa == nullptr) {
    m_bOwnFlushing = 0;
    return;
  }
  // The database holds the last reference once no list holds the flush.
  if (lsa->m_wRefCount > 1 && AgeTicksSince(lsa->m_wBin) < kOwnFlushMaxTicks) return;
  m_bOwnFlushing = 0;
  lsa->m_wChecksum = m_wOwnChecksum;
  lsa->m_dwSeq = 0;
  lsa->m_wAge = 0;
  AgeBinLink(lsa);
  FloodLsa(lsa, nullptr, 1);
}

void FlushSelfOrig(OSPF& ospf, const CLSA* lsa, uint16_t checksum) {
  if (ospf.m_pNbrs == nullptr || lsa == nullptr) return;
  // Version-2 header, one summary without links, the trailer.
  uint8_t pkt[7 + kNameMax + 13 + kNameMax + 1];
  const uint32_t h = ospf.PacketHeader(pkt, PKT_LSU, false);
  const uint32_t m = static_cast<uint32_t>(BoundedLen(lsa->Name(), kNameMax));
  uint8_t* e = pkt + h;
  Put16(e, kMaxAge);
  Put16(e + 2, static_cast<uint16_t>(13 + m));
  Put32(e + 4, kSeqMax);
  Put16(e + 8, 0);
  Put16(e + 10, checksum);
  memcpy(e + 12, lsa->Name(), m);
  e[12 + m] = '\0';
  Put32(pkt + h - 4, 1);
  const uint32_t len = h + 13 + m;
  for (CNbr* nbr = ospf.m_pNbrs->First(); nbr != nullptr; nbr = nbr->m_pNext) {
    if (nbr->m_bIsOldAR) continue;  // version-1 peers never install LSAs
    ++ospf.m_nSendLsuPackets;
    ospf.SendPacket(pkt, len, nbr->m_szNbrName, false);
  }
}
