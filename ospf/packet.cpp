// The packet buffer, packet headers and SendPacket, the one way out.
//
// Thread safety: work thread only; the packet buffer has no lock.
#include <cstdlib>
#include <cstring>

#include "lsdb/name.h"
#include "lsdb/wire.h"
#include "ospf/packet_read.h"
#include "ospf/component.h"

namespace {

constexpr int32_t kPacketHeadWhich = 2;
constexpr int32_t kPacketMark = 14;
constexpr uint32_t kLSAckHeadRoom = 120;

}  // namespace

// The packet buffer lives in malloc'd memory so that it can grow in place.
int OSPF::GrowBuffer(uint8_t** buf, uint32_t bytes, uint32_t* cap, uint32_t unit) {
  if (buf == nullptr || bytes == 0) return -1;
  void* grown = std::realloc(*buf, bytes);
  if (grown == nullptr) return -1;
  *buf = static_cast<uint8_t*>(grown);
  if (cap != nullptr) *cap = unit != 0 ? bytes / unit : bytes;
  return 0;
}

bool OSPF::EnsureWorkBuf(uint32_t bytes) {
  if (m_pWorkBuf != nullptr && bytes <= m_nWorkBufSize) return true;
  return GrowBuffer(&m_pWorkBuf, bytes, &m_nWorkBufSize, 1) == 0;
}

void OSPF::ShrinkWorkBuf() {
  if (m_pWorkBuf == nullptr || m_nWorkBufSize <= kWorkBufKeep) return;
  GrowBuffer(&m_pWorkBuf, kWorkBufInitial, &m_nWorkBufSize, 1);
}

// REQUIRES: buf holds at least 39 bytes (version 1) or 45 (version 2).
uint32_t OSPF::PacketHeader(uint8_t* buf, uint8_t type, bool version1) {
  buf[1] = type;
  if (version1) {
    buf[0] = 1;
    PutBaseName(reinterpret_cast<char*>(buf + 2), kBaseNameMax + 1, m_szAppName, kBaseNameMax);
    Put32(buf + 35, 0);
    return kV1HeaderLen;
  }
  buf[0] = 2;
  size_t n = BoundedLen(m_szOwnName, kNameMax);
  memcpy(buf + 2, m_szOwnName, n);
  buf[2 + n] = '\0';
  Put32(buf + 3 + n, 0);
  return static_cast<uint32_t>(n + 7);
}

void OSPF::SendPacket(const uint8_t* buf, uint32_t len, const char* nbrName, bool version1) {
  if (m_pFactory == nullptr) return;
  IEsbMessage* msg = m_pFactory->CreateMessage();
  if (msg == nullptr) return;

  const uint8_t* bytes = buf;
  uint32_t sendLen = len;
  uint8_t* copy = nullptr;
  if (!version1) {
    // The trailer goes into the buffer behind the packet; the builders'
    // capacities leave room for it, and the buffer grows if one did not.
    if (buf == m_pWorkBuf && EnsureWorkBuf(len + 1)) {
      m_pWorkBuf[len] = 0;
      bytes = m_pWorkBuf;
    } else {
      copy = new (std::nothrow) uint8_t[len + 1];
      if (copy == nullptr) {
        msg->Release();
        return;
      }
      memcpy(copy, buf, len);
      copy[len] = 0;
      bytes = copy;
    }
    sendLen = len + 1;
  }

  msg->SetHead(kPacketHeadWhich, kMsgPacket);
  msg->GetItem(kTagPacket)->SetRaw(bytes, static_cast<int32_t>(sendLen));
  msg->GetItem(kTagPeer)->SetString(nbrName, 0);
  msg->GetItem(kTagPacketMark)->SetInt(kPacketMark, 0);
  delete[] copy;
  ++m_nSendPackets;
  SendMsg(msg);
}

uint32_t OSPF::PacketLSAckHead(bool version1) {
  if (!EnsureWorkBuf(kLSAckHeadRoom)) return 0;
  return PacketHeader(m_pWorkBuf, PKT_LSACK, version1);
}

// REQUIRES: headLen is what PacketLSAckHead returned, offset >= headLen.
int32_t OSPF::AppendLSAckName(const char* name, uint32_t index, uint32_t offset, uint32_t headLen) {
  uint32_t n = static_cast<uint32_t>(BoundedLen(name, kNameMax));
  uint32_t need = 38 * (index + 1) + 45;
  if (offset + n + 1 > need) need = offset + n + 1;  // a header longer than the table assumes
  if (!EnsureWorkBuf(need)) return -1;
  Put32(m_pWorkBuf + headLen - 4, index + 1);
  memcpy(m_pWorkBuf + offset, name, n);
  m_pWorkBuf[offset + n] = 0;
  return static_cast<int32_t>(n + 1);
}
