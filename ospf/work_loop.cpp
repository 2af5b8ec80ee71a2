// The work thread, the register thread and the periodic loop.
//
// The work thread is the only thread that changes protocol state: it
// alternates between one message from the queue and one OSPFWork pass, so
// OSPFWork runs after every message and at least every 100 ms.
#include <cstdio>
#include <new>

#include "ospf/work_thread.h"
#include "ospf/module_state.h"
#include "ospf/component.h"

namespace {

constexpr int32_t kQueueWaitMs = 100;
constexpr uint32_t kIdlePassMs = 100;  // a pass without a queue to wait on
constexpr uint32_t kRegisterGapMs = 50;
constexpr uint32_t kRegisterRetryMs = 400;
constexpr int32_t kRegisterHeadWhich = 2;
constexpr uint16_t kDebugRoutes = 5;

// Timer periods in tenths of a second: a task runs once more than its
// period has passed since its last run.
constexpr uint32_t kAgingPeriod = 10;
constexpr uint32_t kDdpPeriod = 15;
constexpr uint32_t kFastPeriod = 5;
constexpr uint32_t kPrintPeriod = 30;

}  // namespace

int32_t COSPFThread::Run() {
  OSPF* o = m_pOspf;
  if (o->m_bStop) return 0;
  for (;;) {
    if (o->m_pQueue != nullptr) {
      IKnown* sender = nullptr;
      IEsbMessage* msg = o->m_pQueue->Get(kQueueWaitMs, &sender, 0);
      if (msg != nullptr) {
        o->DealMessage(msg);
        msg->Release();
      }
    } else {
      SleepX(kIdlePassMs);
    }
    o->OSPFWork();
    if (o->m_bStop) return 0;
  }
}

int32_t COSPFRigsterThread::Run() {
  OSPF* o = m_pOspf;
  for (;;) {
    if (o->m_bRegStop) return 0;
    IEsbMessage* msg = o->m_pFactory != nullptr ? o->m_pFactory->CreateMessage() : nullptr;
    if (msg == nullptr) {
      SleepX(kRegisterRetryMs);
      continue;
    }
    msg->SetHead(kRegisterHeadWhich, kMsgRegister);
    o->SendMsg(msg);
    SleepX(kRegisterGapMs);
    if (g_byRegistered || o->m_bRegStop) return 0;
  }
}

int32_t OSPF::OSPFWork() {
  if (m_bDebug && m_AR == nullptr) {
    m_AR = new (std::nothrow) TRouteEntry[kDebugRoutes];
    if (m_AR == nullptr) printf("OSPF msg: OSPFWork, malloc m_AR error......!!!!!!\n");
  }
  m_nNow = GetTimeSinceStart() / 100;

  if (m_nNow - m_nLastAging > kAgingPeriod) {
    m_nLastAging = m_nNow;
    AgingTick();
  }
  if (m_nNow - m_nLastDdp > kDdpPeriod) {
    m_nLastDdp = m_nNow;
    DealDDP();
    RetryExchanges();
  }
  if (m_nNow - m_nLastFast > kFastPeriod) {
    m_nLastFast = m_nNow;
    DealDDPAck();
    SendPending();
    if (m_bGarbage) GatherGarbage();
    ReleaseFlushed();
    FinishOwnFlush();
  }

  if (!m_bDebug || m_nNow - m_nLastPrint <= kPrintPeriod) return 1;
  if (m_AR != nullptr) DebugPrint();
  return 1;
}

void OSPF::SendPending() {
  if (m_pNbrs == nullptr) return;
  for (CNbr* nbr = m_pNbrs->First(); nbr != nullptr; nbr = nbr->m_pNext) {
    bool v1 = nbr->m_bIsOldAR != 0;
    uint32_t n = PacketLSR(nbr, v1);
    if (n != 0) {
      ++m_nSendLsrPackets;
      SendPacket(m_pWorkBuf, n, nbr->m_szNbrName, v1);
    }
    n = PacketLSU(nbr, v1);
    if (n != 0) {
      ++m_nSendLsuPackets;
      SendPacket(m_pWorkBuf, n, nbr->m_szNbrName, v1);
    }
  }
  ShrinkWorkBuf();
}
