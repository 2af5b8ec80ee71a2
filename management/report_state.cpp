// Reports of state: the retransmission backlog, the proxy and version
// names, the neighbour table and the age bins. Each walks its structure
// under that structure's lock.
#include <cstdint>

#include "lsdb/age_wheel.h"
#include "lsdb/lsa.h"
#include "management/mgr.h"
#include "management/mgr_funcs.h"
#include "management/name_text.h"
#include "ospf/component.h"

namespace {

// Texts grow by this much at a time: one that starts at 1024 bytes and needs 2500 goes to 2048 and
// then to 3072.
constexpr uint32_t kTextStep = 1024;

// A configured name list as text: 38 bytes per name and the terminator.
bool ListText(CNameList& list, CNameText& text, uint32_t* count) {
  // Held to the end, so that the count which sizes the buffer and the records walked afterwards
  // belong together.
  ORVEK2::CAutoMutex hold(list.Lock());
  uint32_t n = list.Count();
  if (count) *count = n;
  // Keeps the size below within 32 bits: at 38 bytes a name the limit is 113025455 names.
  if (n > (UINT32_MAX - 1) / kNameField) return false;
  // Three names reserve 3 * 38 + 1 = 115 bytes, enough for three of full length with their commas,
  // so the loop need not grow the text.
  if (!text.Reserve(static_cast<uint32_t>(n * kNameField + 1))) return false;
  for (NameRec* rec = list.First(); rec; rec = rec->m_pNext) {
    if (!text.Append(rec->Name(), kTextStep)) return false;
  }
  return true;
}

// The names of the own LSA's links with a non-zero state: neighbours this
// node serves as proxy, and links being withdrawn.
bool StartedProxyText(OSPF* ospf, uint32_t proxies, CNameText& text) {
  if (proxies > (UINT32_MAX - 1) / kNameField) return false;
  // Only a first size, taken from the number of configured proxies. Links being withdrawn are
  // listed as well, so there may be more names than that, and Append then grows the text.
  if (!text.Reserve(static_cast<uint32_t>(proxies * kNameField + 1))) return false;
  ORVEK2::CAutoMutex hold(ospf->m_Lsdb.Lock());
  // The node and its links are used only while the database lock is held; the pointer must not
  // leave this function.
  const TNode* own = ospf->m_Lsdb.Find(ospf->m_szOwnName);
  if (!own || !own->m_pLinks) return true;
  for (uint16_t i = 0; i < own->m_wLinkNum; ++i) {
    const LSALink& link = own->m_pLinks[i];
    if (link.byState != kLinkNormal && !text.Append(link.Name(), kTextStep)) return false;
  }
  return true;
}

const char* RoleText(uint8_t flag) {
  switch (flag) {
    case 0: return "Server";
    case 1: return "Client";
    default: return "UnKnown";
  }
}

const char* TrueFalse(uint8_t value) { return value ? "true" : "false"; }

}  // namespace

uint32_t MgrGetRetransNum(COSPFMgr* mgr, IMgrRequest*, IMgrAnswer* answer) {
  OSPF* ospf = mgr->m_pOspf;
  if (!ospf) return kMgrFailed;
  MgrColumns(answer, {{"retranslsanum", 'I'}, {"retranslsrnum", 'I'}});
  uint32_t lsas = 0;
  uint32_t requests = 0;
  // Without a neighbour table both sums stay 0 and the row is still given.
  if (ospf->m_pNbrs) {
    // One hold over both sums, so they describe the same moment.
    ORVEK2::CAutoMutex hold(ospf->m_pNbrs->Lock());
    lsas = ospf->RetransCount();
    requests = ospf->RequestCount();
  }
  answer->AddInt(static_cast<int32_t>(lsas));
  answer->AddInt(static_cast<int32_t>(requests));
  return 0;
}

uint32_t MgrGetProxyName(COSPFMgr* mgr, IMgrRequest*, IMgrAnswer* answer) {
  OSPF* ospf = mgr->m_pOspf;
  if (!ospf) return kMgrFailed;
  MgrColumns(answer,
             {{"getallproxyname", 'S'}, {"getstartedproxyname", 'S'}, {"getversionname", 'S'}});

  // One object serves all three columns. Each helper begins with Reserve, which frees the earlier
  // buffer, so a pointer from Text() is valid only until the next helper runs.
  CNameText text;
  uint32_t proxies = 0;
  // Also fetches the number of configured proxy names, which sizes the second text.
  if (!ListText(ospf->m_ProxyNames, text, &proxies)) return kMgrFailed;
  answer->AddString(text.Text());
  if (!StartedProxyText(ospf, proxies, text)) return kMgrFailed;
  answer->AddString(text.Text());
  if (!ListText(ospf->m_OldArNames, text, nullptr)) return kMgrFailed;
  answer->AddString(text.Text());
  return 0;
}

uint32_t MgrGetNbr(COSPFMgr* mgr, IMgrRequest*, IMgrAnswer* answer) {
  OSPF* ospf = mgr->m_pOspf;
  if (!ospf) return kMgrFailed;
  MgrColumns(answer, {{"nbrname", 'S'},
                      {"m_byFlag", 'S'},
                      {"m_byFloodType", 'I'},
                      {"m_bIsOldAR", 'S'},
                      {"m_bIsFromO1", 'S'},
                      {"m_byType", 'S'}});
  if (!ospf->m_pNbrs) return 0;
  // Covers the whole walk, because an entry and its m_pNext may be read only while the table
  // cannot change.
  ORVEK2::CAutoMutex hold(ospf->m_pNbrs->Lock());
  for (const CNbr* nbr = ospf->m_pNbrs->First(); nbr; nbr = nbr->m_pNext) {
    char name[kNameField];
    CopyName(name, nbr->m_szNbrName);
    answer->AddString(name);
    answer->AddString(RoleText(nbr->m_byFlag));
    answer->AddInt(nbr->m_byFloodType);
    answer->AddString(TrueFalse(nbr->m_bIsOldAR));
    answer->AddString(TrueFalse(nbr->m_bIsFromO1));
    // Any non-zero m_byType counts as "Need Proxy", just as TrueFalse shows any non-zero value as
    // "true".
    answer->AddString(nbr->m_byType ? "Need Proxy" : "Default");
  }
  return 0;
}

uint32_t MgrGetAgeBins(COSPFMgr* mgr, IMgrRequest*, IMgrAnswer* answer) {
  OSPF* ospf = mgr->m_pOspf;
  if (!ospf) return kMgrFailed;
  MgrColumns(answer, {{"Bin", 'I'}, {"Age", 'I'}, {"AppName", 'S', 1024}});
  CNameText text;
  // Reserved before the lock is taken and reused for each bin, so memory is allocated under the
  // lock only when the names of one bin outgrow it.
  if (!text.Reserve(kTextStep)) return kMgrFailed;

  // The wheel and its clock change only under the database lock.
  ORVEK2::CAutoMutex hold(ospf->m_Lsdb.Lock());
  const int clock = g_wAgeClock;
  for (int bin = 0; bin < kAgeBins; ++bin) {
    const CLSA* lsa = AgeBinFirst(bin);
    // An empty bin gives no row, so the bin numbers in the answer can have gaps.
    if (!lsa) continue;
    text.Clear();
    for (; lsa; lsa = lsa->BinNext()) {
      // A failure here ends the report, but the rows of earlier bins stay in the answer.
      if (!text.Append(lsa->Name(), kTextStep)) return kMgrFailed;
    }
    answer->AddInt(bin);
    // The wheel is circular, so a bin ahead of the clock belongs to the turn before. With the
    // clock at 5, bin 3 has age 2 and bin 7 has age 5 - 7 + kAgeBins, that is kAgeBins - 2.
    answer->AddInt(bin <= clock ? clock - bin : clock - bin + kAgeBins);
    answer->AddString(text.Text());
  }
  return 0;
}
