// The node's own LSA: origination, rebuilding from the neighbour table,
// the periodic refresh, the withdrawal on stop and the answer to a newer
// instance heard from the network. Sequence numbers never wrap: at
// 0xFFFFFFFF the own LSA is flushed first (ospf/seq_wrap.cpp).
//
// Thread safety: work thread only; every change of an LSA in the database
// is made under the database lock.
#include <cstdlib>

#include "lsdb/age_wheel.h"
#include "ospf/protocol_util.h"
#include "ospf/component.h"

namespace {

// False when the name could not be interned.
bool SetLink(LSALink& link, uint8_t role, uint8_t state, const char* name) {
  link.byCost = 1;
  link.byRole = role;
  link.byState = state;
  return link.SetName(name);
}

uint16_t LinkWireLen(const LSALink& link) {
  return static_cast<uint16_t>(4 + BoundedLen(link.Name(), kNameMax));
}

// Out of memory for a name: the LSA keeps no links, as without an array.
int NoLinks(TNode* lsa) {
  lsa->m_wLinkNum = 0;
  lsa->m_wLength = lsa->HeadLen();
  lsa->ReleaseUnusedLinks();
  return 1;
}

}  // namespace

TNode* NewOwnLsa(OSPF& ospf) {
  TNode* lsa = new (std::nothrow) TNode(&ospf);
  if (lsa == nullptr) return nullptr;
  lsa->m_wChecksum = static_cast<uint16_t>(rand() % 65535);
  if (!ospf.m_Lsdb.Insert(lsa)) {
    delete lsa;  // never in the database: no reference to drop
    return nullptr;
  }
  AgeBinLink(lsa);
  return lsa;
}

TNode* OSPF::OwnLsa() const {
  // The version moves with every insertion and removal, so an LSA found
  // at the same version is still in the database.
  if (!m_bOwnLsaKnown || m_dwOwnLsaVersion != m_Lsdb.Version() ||
      NameFieldCmp(m_szOwnLsaName, m_szOwnName) != 0) {
    m_pOwnLsa = m_Lsdb.Find(m_szOwnName);
    m_dwOwnLsaVersion = m_Lsdb.Version();
    CopyName(m_szOwnLsaName, m_szOwnName);
    m_bOwnLsaKnown = true;
  }
  return m_pOwnLsa;
}

bool OSPF::OriginateOwnLsa() {
  ORVEK2::CAutoMutex lock(m_Lsdb.Lock());
  return OwnLsa() != nullptr || NewOwnLsa(*this) != nullptr;
}

int OSPF::RebuildOwnLinks(TNode* lsa, const char* departed) {
  if (lsa == nullptr) return 1;
  ORVEK2::CAutoMutex lock(m_Lsdb.Lock());
  CSpfBatch batch(*this);

  // During a flush the links change, the flush stays (its fresh start follows it).
  if (AdvanceSeq(*this, lsa)) lsa->m_wAge = 0;
  lsa->m_byProxy = 0;
  m_Lsdb.LinksChanged(lsa);  // rebuilt after a neighbour event: a run follows anyway

  const uint32_t n = m_pNbrs != nullptr ? m_pNbrs->Count() : 0;
  if (n == 0) {
    lsa->m_wLinkNum = 0;
    lsa->m_wLength = lsa->HeadLen();
    lsa->ReleaseUnusedLinks();
    return 0;
  }
  // A full table (65535 records) leaves no entry for the withdrawn link.
  const bool withDeparted = departed != nullptr && n < 0xFFFF;
  const uint32_t need = n + (withDeparted ? 1 : 0);
  if (lsa->m_wLinkCap < need || lsa->m_pLinks == nullptr) {
    const uint32_t cap = n + 1 > 0xFFFF ? 0xFFFF : n + 1;
    if (!lsa->GrowLinks(static_cast<uint16_t>(cap))) return 1;
  }

  lsa->m_wLinkNum = static_cast<uint16_t>(n);
  lsa->m_wLength = lsa->HeadLen();  // 16 bits, as on the wire; WireLength() is exact
  uint32_t i = 0;
  for (CNbr* nbr = m_pNbrs->First(); nbr != nullptr && i < n; nbr = nbr->m_pNext, ++i) {
    LSALink& link = lsa->m_pLinks[i];
    if (!SetLink(link, nbr->m_byFlag, nbr->m_byType, nbr->m_szNbrName)) return NoLinks(lsa);
    lsa->m_wLength = static_cast<uint16_t>(lsa->m_wLength + LinkWireLen(link));
    if (link.byState != kLinkNormal) MaintainProxyLink(lsa, static_cast<uint16_t>(i));
  }
  if (withDeparted) {
    // Stays until the next rebuild: tells every node that decodes it to drop
    // its back link from the departed node's proxy LSA.
    LSALink& link = lsa->m_pLinks[i];
    if (!SetLink(link, 2, kLinkWithdrawn, departed)) return NoLinks(lsa);
    lsa->m_wLength = static_cast<uint16_t>(lsa->m_wLength + LinkWireLen(link));
    MaintainProxyLink(lsa, static_cast<uint16_t>(i));
    ++i;
  }
  lsa->m_wLinkNum = static_cast<uint16_t>(i);
  lsa->ReleaseUnusedLinks();
  return 0;
}

void OSPF::RefreshOwnLsa() {
  ORVEK2::CAutoMutex lock(m_Lsdb.Lock());
  TNode* lsa = OwnLsa();
  if (lsa == nullptr || lsa->m_wAge == kMaxAge) return;
  const uint16_t age = lsa->CurrentAge();
  if (age == kMaxAge || age < m_nRefreshInterval) return;
  if (!AdvanceSeq(*this, lsa)) return;  // the flush that begins floods itself
  AgeBinUnlink(lsa);
  lsa->m_wAge = 0;
  AgeBinLink(lsa);
  FloodLsa(lsa, nullptr, 1);
}

void OSPF::WithdrawOwnLsa() {
  {
    ORVEK2::CAutoMutex lock(m_Lsdb.Lock());
    TNode* lsa = OwnLsa();
    if (lsa == nullptr || m_pNbrs == nullptr || m_pNbrs->Count() == 0) return;
    AdvanceSeq(*this, lsa);
    lsa->m_wAge = kMaxAge;  // its bin is left as it is; the aging tick skips the own LSA
    FloodLsa(lsa, nullptr, 1);
  }
  SendPending();
}

void OSPF::ReoriginateOwnLsa(TNode* lsa, uint32_t receivedSeq) {
  if (lsa == nullptr) return;
  ReoriginateSelfOrig(*this, lsa, receivedSeq, lsa->m_wChecksum);
}

void ReoriginateSelfOrig(OSPF& ospf, TNode* lsa, uint32_t receivedSeq, uint16_t receivedChecksum) {
  if (lsa == nullptr) return;
  ORVEK2::CAutoMutex lock(ospf.m_Lsdb.Lock());
  if (receivedSeq != kSeqMax) {
    lsa->m_dwSeq = receivedSeq + 1;
  } else if (NameCmp(lsa->Name(), ospf.m_szOwnName) == 0) {
    // Nothing is newer than 0xFFFFFFFF: the instance peers hold is flushed
    // before the own LSA starts again.
    StartOwnFlush(ospf, lsa, receivedChecksum);
    return;
  } else {
    // A proxy LSA lives at MaxAge and no peer installs it: flushed at once,
    // with the higher of the two checksums so that the flush beats both.
    const uint16_t cs = receivedChecksum > lsa->m_wChecksum ? receivedChecksum : lsa->m_wChecksum;
    FlushSelfOrig(ospf, lsa, cs);
    lsa->m_dwSeq = 0;
  }
  ospf.FloodLsa(lsa, nullptr, 1);
}
