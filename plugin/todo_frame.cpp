// XXX placeholder definitions so everything links while the frame is built;
// removed piece by piece as the real definitions land.
#include "management/mgr.h"
#include "plugin/module_state.h"
#include "plugin/ospf.h"
#include "plugin/ospf_ioc.h"

// Defines two globals shared across the plug-in and gives the component and its host-facing view
// bodies that store nothing. Setters and message calls drop their arguments, and the interface
// queries return 0 without writing the out pointer. SetConfig and SetDependService return 1 but
// keep no reference to what they were given.
OSPF* g_pOspf = nullptr;
// Atomic because the register thread polls it after each message it sends and ends once it is
// nonzero.
std::atomic<uint8_t> g_byRegistered{0};

COSPFImpl::COSPFImpl() {}
COSPFImpl::~COSPFImpl() {}
int32_t COSPFImpl::QueryInterface(const char*, void**) { return 0; }
int32_t COSPFImpl::AddRef() { return 1; }
int32_t COSPFImpl::Release() { return 1; }
int32_t COSPFImpl::PostMessage(IEsbMessage*, IKnown*) { return 0; }
int32_t COSPFImpl::SetOutput(IMessageService*) { return 0; }
int32_t COSPFImpl::SetInput(IMessageService*) { return 0; }
int32_t COSPFImpl::Bypass() { return 0; }
const char* COSPFImpl::GetName() { return m_szName; }
void COSPFImpl::SetName(const char*) {}
int32_t COSPFImpl::GetTypeCode() { return 7; }
int32_t COSPFImpl::Reserved1() { return 0; }
int32_t COSPFImpl::Reserved2() { return 0; }
void COSPFImpl::Reserved3() {}
int32_t COSPFImpl::OnExit() { return 0; }
int32_t COSPFImpl::DealMessage(IEsbMessage*) { return 0; }
int32_t COSPFImpl::OSPFWork() { return 0; }
int32_t COSPFImpl::SendMsg(IEsbMessage*) { return 0; }
void COSPFImpl::Log(const char*, int32_t, const char*, const char*) const {}

OSPF::OSPF() {}
OSPF::~OSPF() {}
// The array parameter is really a pointer, so the caller must supply room for ten bytes.
void OSPF::GroupFlagsV1(uint8_t out[10]) const {
  for (int i = 0; i < 10; ++i) out[i] = 0;
}

int32_t COSPFIoC::QueryInterface(const char*, void**) { return 0; }
int32_t COSPFIoC::SetConfig(const char*, IConfig*) { return 1; }
int32_t COSPFIoC::SetDependService(const char*, IKnown*) { return 1; }
