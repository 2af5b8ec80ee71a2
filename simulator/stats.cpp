/*
 * Sorts messages into kinds for counting and condenses the delivered traffic into one hash.
 * Classify picks the kind under which a message is tallied, and SentTotal sums the kinds.
 * TraceDigest::Add feeds each field through Mix into a running hash, so the order of the calls
 * matters as much as their content.
 */
#include "simulator/stats.h"

#include <cstdio>

namespace sim {

const char* PacketKindName(PacketKind kind) {
  switch (kind) {
    case PacketKind::kDdp: return "DDP";
    case PacketKind::kDdpAck: return "DDPAck";
    case PacketKind::kLsr: return "LSR";
    case PacketKind::kLsu: return "LSU";
    case PacketKind::kLsAck: return "LSAck";
    case PacketKind::kBadPacket: return "bad_packet";
    case PacketKind::kRegistration: return "registration";
    case PacketKind::kOther: return "other";
    case PacketKind::kCount: break;
  }
  return "?";
}

PacketKind Classify(int32_t msgType, const uint8_t* bytes, size_t len) {
  if (msgType == 2) return PacketKind::kRegistration;
  if (msgType != 4) return PacketKind::kOther;
  // The type is in bytes[1], so a shorter packet has none to read.
  if (len < 2) return PacketKind::kBadPacket;
  switch (bytes[1]) {
    case 1: return PacketKind::kDdp;
    case 2: return PacketKind::kDdpAck;
    case 3: return PacketKind::kLsr;
    case 4: return PacketKind::kLsu;
    case 5: return PacketKind::kLsAck;
    default: return PacketKind::kBadPacket;
  }
}

Tally BusStats::SentTotal() const {
  Tally t;
  for (const Tally& s : sent) {
    t.messages += s.messages;
    t.bytes += s.bytes;
  }
  return t;
}

void TraceDigest::Mix(const void* p, size_t n) {
  const uint8_t* b = static_cast<const uint8_t*>(p);
  for (size_t i = 0; i < n; ++i) {
    // FNV-1a order: xor first, then multiply, wrapping modulo 2^64.
    m_hash ^= b[i];
    m_hash *= 1099511628211ull;
  }
}

void TraceDigest::Add(uint64_t timeMs, const std::string& from, const std::string& to,
                      int32_t msgType, const uint8_t* bytes, size_t len) {
  // Fixed-width little-endian integers, so the digest is the same on every host.
  uint8_t head[12];
  for (int i = 0; i < 8; ++i) head[i] = static_cast<uint8_t>(timeMs >> (8 * i));
  for (int i = 0; i < 4; ++i) head[8 + i] = static_cast<uint8_t>(static_cast<uint32_t>(msgType) >> (8 * i));
  Mix(head, sizeof head);
  // The terminating NUL is mixed in as a separator; without it the ends "ab", "c" and "a", "bc"
  // would hash alike.
  Mix(from.c_str(), from.size() + 1);
  Mix(to.c_str(), to.size() + 1);
  uint8_t lenBytes[4];
  for (int i = 0; i < 4; ++i) lenBytes[i] = static_cast<uint8_t>(len >> (8 * i));
  Mix(lenBytes, sizeof lenBytes);
  if (len) Mix(bytes, len);
  ++m_count;
}

std::string TraceDigest::Hex() const {
  char buf[17];
  // Sixteen digits, zero-padded, and the NUL fill buf exactly.
  std::snprintf(buf, sizeof buf, "%016llx", static_cast<unsigned long long>(m_hash));
  return buf;
}

}  // namespace sim
