// XXX placeholder definitions so everything links while management is built.
#include "management/history.h"
#include "management/mgr.h"
#include "plugin/ospf.h"

// Adds no entries, so m_mapFuncs stays empty and there is nothing for the destructor to free.
COSPFMgr::COSPFMgr(OSPF* ospf) : m_pOspf(ospf) {}
COSPFMgr::~COSPFMgr() {}
// Leaves the output pointer unwritten, so a caller has to go by the 0.
int32_t COSPFMgr::QueryInterface(const char*, void**) { return 0; }
uint32_t COSPFMgr::CallFunc(IMgrRequest*, IMgrAnswer*) { return kMgrFailed; }
int32_t COSPFMgr::Control(int32_t) { return 1; }
CHistory::CHistory() {}
CHistory::~CHistory() {}
int CHistory::Append(HistoryRec*) { return 0; }
// Declares no columns either, so the answer stays as it was passed in.
int CHistory::ReportHistory(IMgrAnswer*, uint32_t) { return 0; }
void OSPF::RecordHistory(const char*, uint32_t, uint32_t, const char*) {}
void CLsdb::DumpTree(bool) {}
