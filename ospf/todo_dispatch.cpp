// XXX placeholder definitions so everything links while configuration,
// packets, dispatch and the work loop are built.
#include "ospf/packet_read.h"
#include "ospf/work_thread.h"
#include "plugin/ospf.h"

// Gives lifecycle, message, packet and thread functions bodies that ignore their arguments, change
// no state and return at most a constant. Callers therefore link and run, but nothing is built,
// queued or sent. A non-inline function may have only one definition in a program, so a body here
// must go when its real one is linked.
int32_t COSPFImpl::OnInit() { return 0; }
int32_t COSPFImpl::OnStart() { return 0; }
int32_t COSPFImpl::OnStop() { return 0; }
int32_t OSPF::OnInit() { return 0; }
int32_t OSPF::OnStart() { return 0; }
int32_t OSPF::OnStop() { return 0; }
int32_t OSPF::OnExit() { return 0; }
void OSPF::StartWorkThread() {}
void OSPF::ParseNameList(const char*, CNameList*) {}
int32_t OSPF::DealMessage(IEsbMessage*) { return 0; }
int32_t OSPF::OSPFWork() { return 1; }
void OSPF::SendPending() {}
void OSPF::DebugPrint() {}
// Nothing is written through the pointers, so the caller's buffer and size keep their old values.
int OSPF::GrowBuffer(uint8_t**, uint32_t, uint32_t*, uint32_t) { return -1; }
bool OSPF::EnsureWorkBuf(uint32_t) { return false; }
uint32_t OSPF::PacketHeader(uint8_t*, uint8_t, bool) { return 0; }
void OSPF::SendPacket(const uint8_t*, uint32_t, const char*, bool) {}
uint32_t OSPF::PacketLSAckHead(bool) { return 0; }
int32_t OSPF::AppendLSAckName(const char*, uint32_t, uint32_t, uint32_t) { return -1; }
int32_t COSPFThread::Run() { return 0; }
int32_t COSPFRigsterThread::Run() { return 0; }

bool ReadPacketHeader(const uint8_t*, uint32_t, PacketView*) { return false; }
int CheckDDP(const uint8_t*, uint32_t, uint32_t, uint8_t, char*) { return -5; }
int CheckLSU(const uint8_t*, uint32_t, uint32_t, uint8_t, char*) { return -5; }
int CheckLSR(const uint8_t*, uint32_t, uint32_t, uint8_t, char*) { return -5; }
