// COSPFImpl: the component's base part, the host-facing message service.
#pragma once

#include <atomic>
#include <cstdint>

#include "host/bus.h"
#include "host/config.h"
#include "host/log.h"
#include "host/message_service.h"

class COSPFThread;
class COSPFIoC;
class COSPFMgr;

// Aligned to a cache line so that its first line is whole: see the first
// fields.
class alignas(64) COSPFImpl : public IOspfComponent {
 public:
  COSPFImpl();
  virtual ~COSPFImpl();
  COSPFImpl(const COSPFImpl&) = delete;
  COSPFImpl& operator=(const COSPFImpl&) = delete;

  // IKnown
  int32_t QueryInterface(const char* id, void** out) override;
  int32_t AddRef() override;
  int32_t Release() override;
  // IMessageService
  int32_t PostMessage(IEsbMessage* msg, IKnown* sender) override;
  int32_t SetOutput(IMessageService* service) override;
  int32_t SetInput(IMessageService* service) override;
  int32_t Bypass() override;
  const char* GetName() override;
  void SetName(const char* name) override;
  int32_t GetTypeCode() override;
  int32_t Reserved1() override;
  int32_t Reserved2() override;
  // Component slots with the base behaviour.
  int32_t OnInit() override;
  int32_t OnStart() override;
  int32_t OnStop() override;
  void Reserved3() override;
  int32_t OnExit() override;
  int32_t DealMessage(IEsbMessage* msg) override;
  int32_t OSPFWork() override;
  int32_t SendMsg(IEsbMessage* msg) override;

  // Sets the stop flag, then joins and frees the work thread and frees
  // both views; safe to call again.
  void FreeThreadAndViews();

  // Writes a log record when a log service was injected.
  void Log(const char* function, int32_t code, const char* text1 = nullptr,
           const char* text2 = nullptr) const;

  // Read by every work pass (OSPF::OSPFWork) before anything else, and
  // kept beside the vtable pointer, in the line the host's call into the
  // pass reads anyway: a host that steps a thousand copies in turn finds
  // each one out of the cache, and an idle pass then misses on one data
  // line instead of two. Times are in tenths of a second.
  uint32_t m_nNow = 0;
  uint32_t m_nLastAging = 0;
  uint32_t m_nLastPrint = 0;
  uint32_t m_nLastFast = 0;
  uint32_t m_nLastDdp = 0;
  uint8_t m_bDebug = 0;
  uint8_t m_bGarbage = 0;
  TRouteEntry* m_AR = nullptr;  // new[] of 5 entries; freed by ~OSPF

  IEsbMessageQueue* m_pQueue = nullptr;
  IMessageService* m_pOutput = nullptr;
  IMessageService* m_pInput = nullptr;
  COSPFThread* m_pThread = nullptr;
  COSPFIoC* m_pIoC = nullptr;
  COSPFMgr* m_pMgr = nullptr;
  IConfig* m_pPluginCfg = nullptr;
  IConfig* m_pPubCfg = nullptr;
  ILog* m_pLog = nullptr;
  const char* m_pszId = "ospf";
  char m_szName[261] = {};
  char m_szSvrName[262] = {};
  char m_szOwnName[38] = {};
  char m_szAppName[38] = {};
  IEsbMessageFactory* m_pFactory = nullptr;
  std::atomic<int32_t> m_bStop{0};
};
