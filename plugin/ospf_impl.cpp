// COSPFImpl: the component's host-facing message service and base slots.
// OnInit, OnStart and OnStop of the base live with the lifecycle.
#include "ospf/component_impl.h"

#include <cstring>

#include "host/plugin_entry.h"
#include "management/mgr.h"
#include "ospf/work_thread.h"
#include "ospf/module_state.h"
#include "ospf/component.h"
#include "plugin/ospf_ioc.h"

COSPFImpl::COSPFImpl() = default;

// The OSPF part has normally stopped the threads and freed both views
// already; this covers whatever is left.
COSPFImpl::~COSPFImpl() { FreeThreadAndViews(); }

void COSPFImpl::FreeThreadAndViews() {
  m_bStop = 1;
  delete m_pThread;
  m_pThread = nullptr;
  delete m_pMgr;
  m_pMgr = nullptr;
  delete m_pIoC;
  m_pIoC = nullptr;
}

int32_t COSPFImpl::QueryInterface(const char* id, void** out) {
  if (!id || !out) return 0;
  if (strcmp(id, OSPF_IID_MESSAGE_SERVICE) == 0 || strcmp(id, m_pszId) == 0) {
    *out = static_cast<IKnown*>(this);
    return 1;
  }
  if (strcmp(id, OSPF_IID_IOC) == 0 && m_pIoC) {
    *out = static_cast<IIoC*>(m_pIoC);
    return 1;
  }
  if (strcmp(id, OSPF_IID_MANAGER) == 0 && m_pMgr) {
    *out = static_cast<IManager*>(m_pMgr);
    return 1;
  }
  return 0;
}

int32_t COSPFImpl::AddRef() { return 1; }

// Destroys the component: the OSPF destructor stops and joins both threads
// before anything they use goes away.
int32_t COSPFImpl::Release() {
  if (static_cast<COSPFImpl*>(g_pOspf) == this) g_pOspf = nullptr;
  delete this;
  return 1;
}

// The component takes the message whatever happens. Once handed to the
// queue it is the queue's: Put's result has no agreed meaning (a host's
// queue may answer its length), and a message released under a queue that
// kept it is worse than one a refusing queue leaks. Without a queue the
// message is released here.
int32_t COSPFImpl::PostMessage(IEsbMessage* msg, IKnown* sender) {
  if (!msg) return 0;
  if (m_pQueue) {
    m_pQueue->Put(msg, sender, 0);
  } else {
    msg->Release();
  }
  return 0;
}

int32_t COSPFImpl::SetOutput(IMessageService* service) {
  m_pOutput = service;
  return 0;
}

int32_t COSPFImpl::SetInput(IMessageService* service) {
  m_pInput = service;
  return 0;
}

int32_t COSPFImpl::Bypass() {
  if (m_pOutput) m_pOutput->SetInput(m_pInput);
  if (m_pInput) m_pInput->SetOutput(m_pOutput);
  return 0;
}

const char* COSPFImpl::GetName() { return m_szName; }

void COSPFImpl::SetName(const char* name) {
  const size_t cap = sizeof(m_szName) - 1;
  size_t n = 0;
  if (name)
    while (n < cap && name[n] != '\0') ++n;
  if (n) memcpy(m_szName, name, n);
  m_szName[n] = '\0';
}

int32_t COSPFImpl::GetTypeCode() { return 7; }
int32_t COSPFImpl::Reserved1() { return 0; }
int32_t COSPFImpl::Reserved2() { return 0; }
void COSPFImpl::Reserved3() {}
int32_t COSPFImpl::OnExit() { return 0; }
int32_t COSPFImpl::DealMessage(IEsbMessage*) { return 0; }
int32_t COSPFImpl::OSPFWork() { return 0; }

// 0 when the output took the message; otherwise the message has been
// released here and the result is the output's refusal, or -1 without one.
int32_t COSPFImpl::SendMsg(IEsbMessage* msg) {
  if (!msg) return -1;
  if (!m_pOutput) {
    msg->Release();
    return -1;
  }
  IEsbField* names = msg->GetItem(kTagNames);
  names->SetString(m_szName, 2);
  names->SetString(m_szSvrName, 1);
  const int32_t result = m_pOutput->PostMessage(msg, this);
  if (result != 0) msg->Release();
  return result;
}

void COSPFImpl::Log(const char* function, int32_t code, const char* text1,
                    const char* text2) const {
  if (m_pLog) m_pLog->Log(function, code, text1, text2);
}
