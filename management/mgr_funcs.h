// The handlers of the management function table, one per function id.
//
// Every handler has the FuncEntry signature, declares its columns first and
// then adds its values row by row; 0 is success, kMgrFailed a failure (what
// was added before it stays in the answer). Handlers run on host threads and
// take the locks of what they read.
#pragma once

#include <cstdint>
#include <initializer_list>

#include "host/manager.h"

class COSPFMgr;

uint32_t MgrGetFuncList(COSPFMgr* mgr, IMgrRequest* request, IMgrAnswer* answer);    // 0
uint32_t MgrGetTopo(COSPFMgr* mgr, IMgrRequest* request, IMgrAnswer* answer);        // 1
uint32_t MgrGetID(COSPFMgr* mgr, IMgrRequest* request, IMgrAnswer* answer);          // 3
uint32_t MgrPrintAVLTree(COSPFMgr* mgr, IMgrRequest* request, IMgrAnswer* answer);   // 4
uint32_t MgrGetNbrNum(COSPFMgr* mgr, IMgrRequest* request, IMgrAnswer* answer);      // 5
uint32_t MgrGetLSANum(COSPFMgr* mgr, IMgrRequest* request, IMgrAnswer* answer);      // 6
uint32_t MgrGetRetransNum(COSPFMgr* mgr, IMgrRequest* request, IMgrAnswer* answer);  // 7
uint32_t MgrGetFloodTimes(COSPFMgr* mgr, IMgrRequest* request, IMgrAnswer* answer);  // 8
uint32_t MgrRecvPackets(COSPFMgr* mgr, IMgrRequest* request, IMgrAnswer* answer);    // 9
uint32_t MgrSendPackets(COSPFMgr* mgr, IMgrRequest* request, IMgrAnswer* answer);    // 10
uint32_t MgrGetAgingLsaNum(COSPFMgr* mgr, IMgrRequest* request, IMgrAnswer* answer); // 11
uint32_t MgrGetProxyName(COSPFMgr* mgr, IMgrRequest* request, IMgrAnswer* answer);   // 12
uint32_t MgrGetNbr(COSPFMgr* mgr, IMgrRequest* request, IMgrAnswer* answer);         // 14
uint32_t MgrGetAgeBins(COSPFMgr* mgr, IMgrRequest* request, IMgrAnswer* answer);     // 15
uint32_t MgrHistory(COSPFMgr* mgr, IMgrRequest* request, IMgrAnswer* answer);        // 16
uint32_t MgrGetMsgListInfo(COSPFMgr* mgr, IMgrRequest* request, IMgrAnswer* answer); // 17

// Column declaration with the fourth argument every handler passes.
constexpr int32_t kMgrColumnFlags = 4;
constexpr int32_t kMgrColumnWidth = 255;
inline void MgrColumn(IMgrAnswer* answer, const char* name, char type,
                      int32_t width = kMgrColumnWidth) {
  answer->AddColumn(name, type, width, kMgrColumnFlags);
}

struct MgrColumnDef {
  const char* name;
  char type;
  int32_t width = kMgrColumnWidth;
};

// A handler's columns, declared in order.
inline void MgrColumns(IMgrAnswer* answer, std::initializer_list<MgrColumnDef> columns) {
  for (const MgrColumnDef& c : columns) MgrColumn(answer, c.name, c.type, c.width);
}
