// What crossed the bus: messages and bytes by kind, and the run's trace
// digest (FNV-1a over every delivered message: time, ends, type, bytes).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

namespace sim {

enum class PacketKind {
  kDdp,
  kDdpAck,
  kLsr,
  kLsu,
  kLsAck,
  kBadPacket,     // a packet message whose type byte is outside 1..5, or empty
  kRegistration,  // message type 2
  kOther,         // any other message type
  kCount
};

const char* PacketKindName(PacketKind kind);
// By message type (field 5) and, for packets, byte 1 of field 8.
PacketKind Classify(int32_t msgType, const uint8_t* bytes, size_t len);

struct Tally {
  uint64_t messages = 0;
  uint64_t bytes = 0;
  void Add(size_t n) {
    ++messages;
    bytes += n;
  }
};

struct BusStats {
  std::array<Tally, static_cast<size_t>(PacketKind::kCount)> sent{};  // by the nodes
  Tally delivered;      // packets handed to a node's queue
  Tally lost;           // dropped by the loss fault
  Tally duplicated;     // extra copies made
  Tally corrupted;      // packets with one byte changed
  Tally reordered;      // packets held back
  Tally undeliverable;  // no link up to the destination, or it is not running
  Tally version1;       // packets sent in version 1
  uint64_t events = 0;  // neighbour events, group flags, confirmations posted by the bus

  Tally& Sent(PacketKind k) { return sent[static_cast<size_t>(k)]; }
  const Tally& Sent(PacketKind k) const { return sent[static_cast<size_t>(k)]; }
  Tally SentTotal() const;
};

class TraceDigest {
 public:
  void Add(uint64_t timeMs, const std::string& from, const std::string& to, int32_t msgType,
           const uint8_t* bytes, size_t len);
  uint64_t Value() const { return m_hash; }
  uint64_t Count() const { return m_count; }
  std::string Hex() const;

 private:
  void Mix(const void* p, size_t n);
  uint64_t m_hash = 1469598103934665603ull;
  uint64_t m_count = 0;
};

}  // namespace sim
