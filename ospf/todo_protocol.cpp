// XXX placeholder definitions so everything links while the protocol is
// built; removed piece by piece as the real definitions land.
#include "plugin/ospf.h"

void OSPF::CreateNbr(const char*, uint8_t, bool, bool) {}
void OSPF::DeleteNbr(const char*) {}
int OSPF::PacketDDP(CNbr*, uint32_t*, bool) { return 1; }
void OSPF::DealDDP() {}
void OSPF::DealDDPAck() {}
void OSPF::OnRecvDDP(CNbr*, const uint8_t*, uint32_t, uint32_t, uint8_t) {}
void OSPF::OnRecvDDPAck(CNbr*) {}
uint32_t OSPF::PacketLSR(CNbr*, bool) { return 0; }
void OSPF::OnRecvLSR(CNbr*, const uint8_t*, uint32_t, uint32_t, uint8_t) {}
uint32_t OSPF::PacketLSU(CNbr*, bool) { return 0; }
void OSPF::OnRecvLSU(CNbr*, const uint8_t*, const char*, uint32_t, uint32_t, uint8_t) {}
void OSPF::OnRecvLSAck(CNbr*, const uint8_t*, uint32_t, uint32_t, uint8_t) {}
void OSPF::OriginateOwnLsa() {}
int OSPF::RebuildOwnLinks(TNode*, const char*) { return 1; }
void OSPF::RefreshOwnLsa() {}
void OSPF::WithdrawOwnLsa() {}
void OSPF::ReoriginateOwnLsa(TNode*, uint32_t) {}
void OSPF::MaintainProxyLink(CLSA*, uint16_t) {}
void OSPF::AgingTick() {}
void OSPF::GatherGarbage() {}
