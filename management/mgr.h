// COSPFMgr: the management interface, its function table and lifecycle
// control. The table is built once and read-only afterwards.
#pragma once

#include <cstdint>
#include <map>

#include "host/manager.h"

class OSPF;
class COSPFMgr;

constexpr uint32_t kMgrFailed = 0xFFFFFFFFu;

struct FuncEntry {
  uint32_t (*pfnHandler)(COSPFMgr* mgr, IMgrRequest* request, IMgrAnswer* answer);
  const char* pszName;
};

class COSPFMgr final : public IManager {
 public:
  explicit COSPFMgr(OSPF* ospf);
  ~COSPFMgr();
  COSPFMgr(const COSPFMgr&) = delete;
  COSPFMgr& operator=(const COSPFMgr&) = delete;

  int32_t QueryInterface(const char* id, void** out) override;
  int32_t AddRef() override { return 1; }
  int32_t Release() override { return 1; }
  uint32_t CallFunc(IMgrRequest* request, IMgrAnswer* answer) override;
  int32_t MgrReserved() override { return 1; }
  int32_t Control(int32_t code) override;

  std::map<uint32_t, FuncEntry*> m_mapFuncs;
  OSPF* m_pOspf;
};
