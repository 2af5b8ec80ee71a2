/*
 * Gives a host its way into the OSPF object: interface queries, numbered report functions and
 * lifecycle codes. The constructor turns kFuncs into heap entries keyed by id; CallFunc looks up
 * the request's function_id among them and runs the handler, which reaches the OSPF object through
 * the manager passed to it. The destructor frees the entries but not the OSPF object, which the
 * manager only points to.
 */
#include "management/mgr.h"

#include <cstring>
#include <new>

#include "ospf/history.h"
#include "management/mgr_funcs.h"
#include "ospf/component.h"

namespace {

struct FuncDef {
  uint32_t id;
  const char* name;
  uint32_t (*handler)(COSPFMgr*, IMgrRequest*, IMgrAnswer*);
};

// In insertion order; the map orders it by id. Ids 2 and 13 are unused.
constexpr FuncDef kFuncs[] = {
    {0, "GetFuncList", MgrGetFuncList},
    {1, "GetTopo", MgrGetTopo},
    {3, "GetID", MgrGetID},
    {4, "PrintAVLTree", MgrPrintAVLTree},
    {5, "GetNbrNum", MgrGetNbrNum},
    {6, "GetLSANum", MgrGetLSANum},
    {7, "GetRetransNum", MgrGetRetransNum},
    {8, "GetFloodTimes", MgrGetFloodTimes},
    {9, "RecvPackets", MgrRecvPackets},
    {10, "SendPackets", MgrSendPackets},
    {11, "GetAgingLsaNum", MgrGetAgingLsaNum},
    {12, "GetProxyName", MgrGetProxyName},
    {14, "GetNbr", MgrGetNbr},
    {16, "when history == 1", MgrHistory},
    {15, "GetAgeBins", MgrGetAgeBins},
    {17, "GetMsgListInfo", MgrGetMsgListInfo},
};

}  // namespace

COSPFMgr::COSPFMgr(OSPF* ospf) : m_pOspf(ospf) {
  for (const FuncDef& def : kFuncs) {
    FuncEntry* entry = new (std::nothrow) FuncEntry{def.handler, def.name};
    if (!entry) continue;  // the function is simply not offered
    try {
      // emplace refuses an id that is already present: the first entry stays and the new one,
      // owned by nobody, is freed here. The catch below does the same when the map cannot get
      // memory.
      if (!m_mapFuncs.emplace(def.id, entry).second) delete entry;
    } catch (const std::bad_alloc&) {
      delete entry;
    }
  }
}

COSPFMgr::~COSPFMgr() {
  for (auto& item : m_mapFuncs) delete item.second;
  m_mapFuncs.clear();
}

int32_t COSPFMgr::QueryInterface(const char* id, void** out) {
  if (!out) return 0;
  // The cast to the interface type has to come before the pointer becomes void*, because a base
  // can sit at another address than the whole object.
  if (id && strcmp(id, "ospf") == 0 && m_pOspf) {
    *out = static_cast<IOspfComponent*>(m_pOspf);
    return 1;
  }
  if (id && strcmp(id, "com.corvane.orvek.Manager") == 0) {
    *out = static_cast<IManager*>(this);
    return 1;
  }
  *out = nullptr;
  return 0;
}

uint32_t COSPFMgr::CallFunc(IMgrRequest* request, IMgrAnswer* answer) {
  if (!request || !answer) return kMgrFailed;
  // A negative id becomes a large unsigned one: -1 turns into 4294967295, which the table does not
  // hold, so the call ends in kMgrFailed.
  uint32_t id = static_cast<uint32_t>(request->GetIntValue("function_id"));
  auto it = m_mapFuncs.find(id);
  if (it == m_mapFuncs.end() || !it->second || !it->second->pfnHandler) return kMgrFailed;
  return it->second->pfnHandler(this, request, answer);
}

// The result is 1 in every case, an unknown code and a null m_pOspf included, so it does not tell
// whether anything was run.
int32_t COSPFMgr::Control(int32_t code) {
  if (!m_pOspf) return 1;
  switch (code) {
    case 1: m_pOspf->OnStart(); break;
    case 2: m_pOspf->OnStop(); break;
    case 3: m_pOspf->OnExit(); break;
    case 4: m_pOspf->Reserved3(); break;
    default: break;
  }
  return 1;
}

uint32_t MgrGetFuncList(COSPFMgr* mgr, IMgrRequest*, IMgrAnswer* answer) {
  MgrColumns(answer, {{"function_id", 'S'}, {"function_name", 'S'}});
  // The map is sorted by id, so 15 is listed before 16 although kFuncs has them the other way
  // round.
  for (const auto& item : mgr->m_mapFuncs) {
    answer->AddInt(static_cast<int32_t>(item.first));
    answer->AddString(item.second->pszName ? item.second->pszName : "");
  }
  return 0;
}

uint32_t MgrHistory(COSPFMgr* mgr, IMgrRequest*, IMgrAnswer* answer) {
  OSPF* ospf = mgr->m_pOspf;
  // With history off the answer is a success without even columns, since ReportHistory is what
  // declares them.
  if (!ospf || !ospf->m_bHistory || !ospf->m_pHistory) return 0;
  return static_cast<uint32_t>(ospf->m_pHistory->ReportHistory(answer, ospf->m_nStartTime.load()));
}
