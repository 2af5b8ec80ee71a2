// Reading and validating received packets. Pure functions over the bytes of
// field 8: nothing here reads a byte at or beyond `len`, whatever a count,
// a length field or a missing NUL claims.
#pragma once

#include <cstdint>

enum PacketType : uint8_t { PKT_DDP = 1, PKT_DDPACK = 2, PKT_LSR = 3, PKT_LSU = 4, PKT_LSACK = 5 };

constexpr uint32_t kV1HeaderLen = 39;
constexpr uint32_t kV1SummaryLen = 53;
constexpr uint32_t kV1LinkRecLen = 50;
constexpr uint32_t kV1NameEntryLen = 33;  // LSR and LSAck entries, both directions
constexpr uint32_t kMaxCount = 10000;
constexpr int kCheckNameBuf = 64;

struct PacketView {
  uint8_t version = 0;
  uint8_t type = 0;
  char sender[kCheckNameBuf] = {};  // header sender name, at most 63 characters
  uint32_t count = 0;
  uint32_t headerLen = 0;
  const uint8_t* body = nullptr;
  uint32_t bodyLen = 0;
};

// Applies the header rules of both versions. False when the packet is to be
// dropped (too short, version-2 trailer missing, count beyond the bytes, or
// a version other than 1 or 2).
bool ReadPacketHeader(const uint8_t* bytes, uint32_t len, PacketView* out);

// 0, or a negative error number (-1 .. -9). outName (64 bytes, zero-filled
// by the caller) receives the offending entry's name where one is reported.
int CheckDDP(const uint8_t* body, uint32_t len, uint32_t count, uint8_t version, char* outName);
int CheckLSU(const uint8_t* body, uint32_t len, uint32_t count, uint8_t version, char* outName);
// LSR and LSAck bodies alike.
int CheckLSR(const uint8_t* body, uint32_t len, uint32_t count, uint8_t version, char* outName);
