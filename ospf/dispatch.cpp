// DealMessage: one bus message, classified by type, counted, checked and
// handed on. Work thread only; the message stays the work loop's.
#include <cstdio>
#include <cstring>

#include "lsdb/name.h"
#include "ospf/packet_read.h"
#include "ospf/module_state.h"
#include "ospf/component.h"

namespace {

constexpr size_t kPluginTypeMax = 260;
constexpr int kLogTextSize = 200;
constexpr int kGroupCount = 10;
// At namespace scope, so the address handed to SetAnswer stays valid after DealPacket returns.
const int32_t kAnswerZero = 0;

// The plug-in type a neighbour came through, cut at its first '#'.
bool PluginTypeIs(const char* type, const char* want) {
  // Length and bytes must both match, so a longer type never passes for its prefix: "o2#7" is cut
  // to 2 characters and equals "o2", while "k2initiator" has 11 and is not "k2".
  size_t n = BaseLen(type, kPluginTypeMax);
  return strlen(want) == n && strncmp(type, want, n) == 0;
}

// Field 30 position 0, cut to 37 characters.
void PeerName(IEsbMessage* msg, char out[kNameField]) {
  CopyName(out, msg->GetItem(kTagPeer)->GetString(0));
}

// Event 1 deletes the neighbour whatever plug-in it came through, event 0 creates it if its type
// is admitted, and other values are ignored.
void DealNeighbourEvent(OSPF* o, IEsbMessage* msg) {
  char name[kNameField];
  PeerName(msg, name);
  int32_t event = msg->GetItem(kTagNbrEvent)->GetInt(0);
  if (event == 1) {
    o->DeleteNbr(name);
    return;
  }
  if (event != 0) return;

  const char* type = msg->GetItem(kTagNames)->GetString(2);
  printf("ospf msg: New neighbor [%s] from plugin [%s]........\n", name, type);
  bool fromO1 = PluginTypeIs(type, "o1");
  bool admitted =
      fromO1 || PluginTypeIs(type, "o2") ||
      (o->m_nJoinTopo != 0 && (PluginTypeIs(type, "k2") || PluginTypeIs(type, "k2initiator")));
  if (!admitted) return;
  // Only an "o1" neighbour can be an old AR. DealDDP relies on the pair: an old AR is sent
  // version-1 DDPs, any other "o1" neighbour none.
  bool oldAR = fromO1 && o->m_OldArNames.Find(name, true) != nullptr;
  uint8_t role = static_cast<uint8_t>(msg->GetItem(kTagRole)->GetInt(0));
  o->CreateNbr(name, role, oldAR, fromO1);
}

// Returns 0 for a packet handled or dropped early, 1 for an unknown type, and otherwise the failed
// check's code. The neighbour is looked up by the bus message's peer name, not by the sender in
// the packet header.
int32_t DealPacket(OSPF* o, IEsbMessage* msg) {
  char sender[kNameField];
  PeerName(msg, sender);
  int32_t rawLen = 0;
  const uint8_t* bytes = static_cast<const uint8_t*>(msg->GetItem(kTagPacket)->GetRaw(&rawLen, 0));
  CNbr* nbr = o->m_pNbrs != nullptr ? o->m_pNbrs->Find(sender) : nullptr;
  if (nbr == nullptr) return 0;
  // Tested while still signed: a length of -1 cast to uint32_t would become 4294967295. It also
  // guarantees that bytes[0] below can be read.
  if (bytes == nullptr || rawLen <= 0) return 0;
  uint32_t len = static_cast<uint32_t>(rawLen);
  if (bytes[0] != 1 && bytes[0] != 2) {
    o->Log("OSPF::DealMessage", 4012, sender);
    return 0;
  }
  PacketView pkt;
  if (!ReadPacketHeader(bytes, len, &pkt)) return 0;
  // A DDPAck is nothing but its header, so it alone may have an empty body. Other types are
  // answered here, before their own counters move.
  if (pkt.type != PKT_DDPACK && pkt.bodyLen < 1) {
    msg->SetAnswer(&kAnswerZero);
    return 0;
  }

  // Starts empty because the DDPAck case never fills it, yet the log text below prints it.
  char lsaName[kCheckNameBuf] = {};
  int rc = 0;
  // Each type is counted before its check, so the bad-packet counters are a subset of the received
  // ones.
  switch (pkt.type) {
    case PKT_DDP:
      ++o->m_nRecvDdpPackets;
      rc = CheckDDP(pkt.body, pkt.bodyLen, pkt.count, pkt.version, lsaName);
      if (rc == 0)
        o->OnRecvDDP(nbr, pkt.body, pkt.bodyLen, pkt.count, pkt.version);
      else
        ++o->m_nRecvBadDdpPackets;
      break;
    case PKT_DDPACK:
      ++o->m_nRecvDdpAckPackets;
      rc = pkt.count > kMaxCount ? -1 : 0;
      if (rc == 0)
        o->OnRecvDDPAck(nbr);
      else
        ++o->m_nRecvBadDdpAckPackets;
      break;
    case PKT_LSR:
      ++o->m_nRecvLsrPackets;
      rc = CheckLSR(pkt.body, pkt.bodyLen, pkt.count, pkt.version, lsaName);
      if (rc == 0)
        o->OnRecvLSR(nbr, pkt.body, pkt.bodyLen, pkt.count, pkt.version);
      else
        ++o->m_nRecvBadLsrPackets;
      break;
    case PKT_LSU:
      ++o->m_nRecvLsuPackets;
      rc = CheckLSU(pkt.body, pkt.bodyLen, pkt.count, pkt.version, lsaName);
      if (rc == 0)
        o->OnRecvLSU(nbr, pkt.body, sender, pkt.bodyLen, pkt.count, pkt.version);
      else
        ++o->m_nRecvBadLsuPackets;
      break;
    case PKT_LSACK:
      ++o->m_nRecvLsAckPackets;
      rc = CheckLSR(pkt.body, pkt.bodyLen, pkt.count, pkt.version, lsaName);
      if (rc == 0)
        o->OnRecvLSAck(nbr, pkt.body, pkt.bodyLen, pkt.count, pkt.version);
      else
        ++o->m_nRecvBadLsAckPackets;
      break;
    default: return 1;
  }
  if (rc == 0) return 0;

  msg->SetAnswer(&kAnswerZero);
  if (o->m_pLog != nullptr) {
    char text[kLogTextSize] = {};
    snprintf(text, sizeof text, "type:%d,errorno:%d,sender:%s,LsaName:%s", pkt.type, rc, pkt.sender,
             lsaName);
    o->Log("OSPF::DealMessage", 4006, text);
  }
  return rc;
}

void DealGroupFlag(OSPF* o, IEsbMessage* msg) {
  IEsbField* field = msg->GetItem(kTagGroup);
  int32_t index = field->GetInt(0);
  // An index outside 0..9 changes no flag, but the own LSA is still queued below.
  if (index >= 0 && index < kGroupCount) {
    o->m_byGroupFlags[index] = static_cast<uint8_t>(field->GetInt(1));
  }
  // Old ARs learn the new flags only from a fresh copy of the own LSA.
  ORVEK2::CAutoMutex lock(o->m_Lsdb.Lock());
  TNode* own = o->OwnLsa();
  if (own == nullptr || o->m_pNbrs == nullptr) return;
  for (CNbr* nbr = o->m_pNbrs->First(); nbr != nullptr; nbr = nbr->m_pNext) {
    if (o->m_OldArNames.Find(nbr->m_szNbrName, true) != nullptr) Queue(nbr, own);
  }
}

}  // namespace

int32_t OSPF::DealMessage(IEsbMessage* msg) {
  // Counted before the null test, so a null message counts too.
  ++m_nRecvPackets;
  if (msg == nullptr) return 0;
  switch (msg->GetItem(kTagType)->GetInt(0)) {
    case kMsgWithdraw:
      m_bStopping = 1;
      WithdrawOwnLsa();
      return 0;
    case kMsgRegister: g_byRegistered = 1; return 0;
    case kMsgNeighbour: DealNeighbourEvent(this, msg); return 0;
    // The only case whose result can be other than 0.
    case kMsgPacket: return DealPacket(this, msg);
    case kMsgGroupFlag: DealGroupFlag(this, msg); return 0;
    default: Log("OSPF::DealMessage", 4006); return 0;
  }
}
