#include "host_standin/bus_messages.h"

namespace standin {

StandinMessage* MakeTyped(int32_t type) {
  StandinMessage* msg = StandinMessage::Create();
  if (msg) msg->GetItem(kTagType)->SetInt(type, 0);
  return msg;
}

StandinMessage* MakeNeighbourEvent(const char* peer, const char* pluginType, int32_t role,
                                   bool down) {
  StandinMessage* msg = MakeTyped(kMsgNeighbour);
  if (!msg) return nullptr;
  msg->GetItem(kTagPeer)->SetString(peer, 0);
  msg->GetItem(kTagNames)->SetString(pluginType, 2);
  msg->GetItem(kTagRole)->SetInt(role, 0);
  msg->GetItem(kTagNbrEvent)->SetInt(down ? 1 : 0, 0);
  return msg;
}

// The packet is written before the peer, in the order the plug-in writes
// its own: a message reused from the spares keeps each field's storage for
// the same kind of value.
StandinMessage* MakePacketMessage(const char* peer, const void* bytes, int32_t len) {
  StandinMessage* msg = MakeTyped(kMsgPacket);
  if (!msg) return nullptr;
  msg->GetItem(kTagPacket)->SetRaw(bytes, len);
  msg->GetItem(kTagPeer)->SetString(peer, 0);
  return msg;
}

StandinMessage* MakePacketMessage(const char* peer, std::vector<uint8_t>& bytes) {
  StandinMessage* msg = MakeTyped(kMsgPacket);
  if (!msg) return nullptr;
  msg->GetItem(kTagPacket)->AdoptRaw(bytes);
  msg->GetItem(kTagPeer)->SetString(peer, 0);
  return msg;
}

StandinMessage* MakeRegisterConfirm() { return MakeTyped(kMsgRegister); }

StandinMessage* MakeGroupFlag(int32_t index, int32_t value) {
  StandinMessage* msg = MakeTyped(kMsgGroupFlag);
  if (!msg) return nullptr;
  msg->GetItem(kTagGroup)->SetInt(index, 0);
  msg->GetItem(kTagGroup)->SetInt(value, 1);
  return msg;
}

}  // namespace standin
