// libFuzzer target: arbitrary bytes through the header rules and every body
// check. The input is either a whole packet (field 8 as received) or, when
// its first byte has the high bit set, a raw body with the check, version
// and count chosen by its first three bytes. libFuzzer's buffer is exactly
// the input's size, so any read past the bytes is caught by the sanitizer.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "lsdb/wire.h"
#include "ospf/packet_read.h"

namespace {

void Require(bool ok) {
  if (!ok) __builtin_trap();
}

void RequireResult(int rc, const char* outName) {
  Require(rc <= 0 && rc >= -9);
  Require(memchr(outName, 0, kCheckNameBuf) != nullptr);
}

int RunCheck(uint8_t type, const uint8_t* body, uint32_t len, uint32_t count, uint8_t version,
             char* out) {
  switch (type) {
    case PKT_DDP: return CheckDDP(body, len, count, version, out);
    case PKT_LSR:
    case PKT_LSACK: return CheckLSR(body, len, count, version, out);
    case PKT_LSU: return CheckLSU(body, len, count, version, out);
    default: return 0;
  }
}

void FuzzPacket(const uint8_t* data, uint32_t size) {
  PacketView v;
  if (!ReadPacketHeader(data, size, &v)) return;
  Require(v.version == 1 || v.version == 2);
  Require(memchr(v.sender, 0, sizeof v.sender) != nullptr);
  Require(v.headerLen + v.bodyLen == size && v.body == data + v.headerLen);
  if (v.type != PKT_DDPACK && v.bodyLen < 1) return;
  char out[kCheckNameBuf] = {};
  RequireResult(RunCheck(v.type, v.body, v.bodyLen, v.count, v.version, out), out);
}

void FuzzBody(const uint8_t* data, uint32_t size) {
  if (size < 3) return;
  static const uint8_t kTypes[] = {PKT_DDP, PKT_LSR, PKT_LSU, PKT_LSACK};
  uint8_t type = kTypes[data[0] & 3];
  uint8_t version = (data[0] & 4) != 0 ? 1 : 2;
  uint32_t count = Get16(data + 1);
  char out[kCheckNameBuf] = {};
  RequireResult(RunCheck(type, data + 3, size - 3, count, version, out), out);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0 || size > 0xFFFFFFFFu) return 0;
  uint32_t n = static_cast<uint32_t>(size);
  if ((data[0] & 0x80) != 0) {
    FuzzBody(data, n);
  } else {
    FuzzPacket(data, n);
  }
  return 0;
}
