// "GetTopo": one row per LSA in name order with its instance fields and the
// names its links give as parents and as sub-routers.
#include <cstdint>

#include "lsdb/lsa.h"
#include "lsdb/lsdb.h"
#include "management/mgr.h"
#include "management/mgr_funcs.h"
#include "management/name_text.h"
#include "ospf/component.h"

namespace {

// Room for each of the two name texts of a row; never grown.
constexpr uint32_t kTopoText = 0x200000;
constexpr uint8_t kRoleParent = 0;
constexpr uint8_t kRoleSubAr = 1;

}  // namespace

uint32_t MgrGetTopo(COSPFMgr* mgr, IMgrRequest*, IMgrAnswer* answer) {
  OSPF* ospf = mgr->m_pOspf;
  if (!ospf) return kMgrFailed;
  CLsdb& db = ospf->m_Lsdb;
  ORVEK2::CAutoMutex hold(db.Lock());

  constexpr auto kText = static_cast<int32_t>(kTopoText);
  MgrColumns(answer, {{"appname", 'S'},
                      {"sqo_no", 'I'},
                      {"checknum", 'I'},
                      {"age", 'I'},
                      {"parent", 'S', kText},
                      {"subar", 'S', kText}});

  CNameText parents;
  CNameText subars;
  if (!parents.Reserve(kTopoText) || !subars.Reserve(kTopoText)) return kMgrFailed;

  bool overflow = false;
  for (const TNode* lsa = db.Head(); lsa && !overflow;
       lsa = static_cast<const TNode*>(lsa->Next())) {
    parents.Clear();
    subars.Clear();
    for (uint16_t i = 0; lsa->m_pLinks && i < lsa->m_wLinkNum; ++i) {
      const LSALink& link = lsa->m_pLinks[i];
      CNameText* text = link.byRole == kRoleParent ? &parents
                        : link.byRole == kRoleSubAr ? &subars
                                                    : nullptr;
      // The texts never grow: a name that does not fit ends the report
      // after this row.
      if (text && !text->Append(link.Name(), 0)) {
        overflow = true;
        break;
      }
    }
    char name[kNameField];
    CopyName(name, lsa->Name());
    answer->AddString(name);
    answer->AddInt(static_cast<int32_t>(lsa->m_dwSeq));
    answer->AddInt(lsa->m_wChecksum);
    // The age bin, not an age computed from the clock.
    answer->AddInt(lsa->m_wBin);
    answer->AddString(parents.Text());
    answer->AddString(subars.Text());
  }
  return overflow ? kMgrFailed : 0;
}
