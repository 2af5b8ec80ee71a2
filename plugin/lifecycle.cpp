// Lifecycle: OnStart, OnStop, OnExit. Host calling threads.
//
// The run state makes out-of-order calls harmless: OnStart while running
// does nothing; after OnStop a restart is refused, since the work loop
// would leave at once on the stop flag while the component claimed to run.
// OnStart and OnStop hold the lifecycle lock throughout, so a start or stop
// from the management interface and one from the host never interleave.
#include <cstdio>
#include <cstdlib>
#include <new>

#include "ospf/work_thread.h"
#include "ospf/component.h"

namespace {

constexpr long kStopWaitMs = 100;
constexpr uint32_t kWithdrawWaitMs = 100;
constexpr int32_t kThreadStartFailed = 3;  // the thread object's result
constexpr int32_t kLogStartRefused = 4014;

// The packet buffer; the builders grow it later if this fails.
void AllocWorkBuf(OSPF* o) {
  if (o->m_pWorkBuf != nullptr) return;
  o->m_pWorkBuf = static_cast<uint8_t*>(std::malloc(kWorkBufInitial));
  o->m_nWorkBufSize = o->m_pWorkBuf != nullptr ? kWorkBufInitial : 0;
  if (o->m_pWorkBuf == nullptr) {
    printf("OSPF msg: StartWorkThread malloc work buffer failed........!!!!!!!!\n");
  }
}

void StartRegisterThread(OSPF* o) {
  if (o->m_pRegThread == nullptr) o->m_pRegThread = new (std::nothrow) COSPFRigsterThread(o);
  if (o->m_pRegThread == nullptr) return;
  o->m_bRegStop = 0;
  o->m_pRegThread->Start();
}

}  // namespace

int32_t COSPFImpl::OnStart() {
  if (m_pThread == nullptr) return -1;
  return m_pThread->Start();
}

int32_t COSPFImpl::OnStop() {
  m_bStop = 1;
  if (m_pThread != nullptr) m_pThread->Stop(kStopWaitMs);
  return 0;
}

int32_t OSPF::OnStart() {
  ORVEK2::CAutoMutex lock(&m_LifeLock);
  if (m_byRunState == RUN_STARTED) return 0;
  Log("OSPF::OnStart", 4003);
  // Without a thread object or a queue there is no loop to run.
  if (m_byRunState == RUN_STOPPED || m_pThread == nullptr || m_pQueue == nullptr) return -1;
  // An unnamed node would originate an LSA named "" that every other
  // unnamed node takes for its own.
  if (m_szOwnName[0] == '\0') {
    Log("OSPF::OnStart", kLogStartRefused, "no own name: AppInfo lacks AppName or AppID");
    return -1;
  }
  m_nStartTime = GetTimeSinceStart();
  // The buffer exists before the work thread that uses it starts.
  AllocWorkBuf(this);
  const int32_t started = COSPFImpl::OnStart();
  if (started == kThreadStartFailed) {
    // Nothing runs: stay startable, so that the host may try again.
    Log("OSPF::OnStart", kLogStartRefused, "the work thread could not be started");
    return started;
  }
  m_byRunState = RUN_STARTED;
  StartRegisterThread(this);
  return 0;
}

void OSPF::StartWorkThread() {
  AllocWorkBuf(this);
  StartRegisterThread(this);
}

int32_t OSPF::OnStop() {
  ORVEK2::CAutoMutex lock(&m_LifeLock);
  Log("OSPF::OnStop", 4004);
  if (m_byRunState == RUN_STOPPED) return 0;
  // The withdrawal goes through the queue so that the work thread, the
  // only writer of protocol state, carries it out.
  if (m_pFactory != nullptr && m_pQueue != nullptr) {
    IEsbMessage* msg = m_pFactory->CreateMessage();
    if (msg != nullptr) {
      msg->GetItem(kTagType)->SetInt(kMsgWithdraw, 0);
      PostMessage(msg, this);
    }
  }
  SleepX(kWithdrawWaitMs);
  COSPFImpl::OnStop();
  m_bRegStop = 1;
  if (m_pRegThread != nullptr) m_pRegThread->Stop(kStopWaitMs);
  m_byRunState = RUN_STOPPED;
  printf("OSPF msg: OnStop done...\n");
  return 0;
}

int32_t OSPF::OnExit() {
  Log("OSPF::OnExit", 4005);
  return 0;
}
