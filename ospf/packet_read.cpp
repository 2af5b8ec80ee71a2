// Header rules of received packets, both versions.
#include "ospf/packet_read.h"

#include <cstring>

#include "lsdb/name.h"
#include "lsdb/wire.h"

namespace {

// Copies at most `avail` bytes of a name, stopping at its NUL, into the
// 64-byte sender buffer (at most 63 characters kept).
void CopySender(char* dst, const uint8_t* src, size_t avail) {
  size_t n = BoundedLen(reinterpret_cast<const char*>(src), avail);
  if (n > kCheckNameBuf - 1) n = kCheckNameBuf - 1;
  memcpy(dst, src, n);
  dst[n] = '\0';
}

bool ReadV1(const uint8_t* bytes, uint32_t len, PacketView* out) {
  if (len < kV1HeaderLen) return false;
  out->type = bytes[1];
  CopySender(out->sender, bytes + 2, kBaseNameMax);
  out->count = Get32(bytes + 35);
  out->headerLen = kV1HeaderLen;
  return true;
}

bool ReadV2(const uint8_t* bytes, uint32_t len, PacketView* out) {
  if (len < 7 || bytes[len - 1] != 0) return false;
  out->type = bytes[1];
  // The trailer guarantees a NUL at len - 1, so this stops inside the bytes.
  size_t n = BoundedLen(reinterpret_cast<const char*>(bytes + 2), len - 2);
  if (n + 7 > len) return false;  // the count would end beyond the bytes
  CopySender(out->sender, bytes + 2, n);
  out->count = Get32(bytes + 2 + n + 1);
  out->headerLen = static_cast<uint32_t>(n + 7);
  return true;
}

}  // namespace

bool ReadPacketHeader(const uint8_t* bytes, uint32_t len, PacketView* out) {
  *out = PacketView{};
  if (bytes == nullptr || len == 0) return false;
  out->version = bytes[0];
  bool ok = false;
  if (out->version == 1) {
    ok = ReadV1(bytes, len, out);
  } else if (out->version == 2) {
    ok = ReadV2(bytes, len, out);
  }
  if (!ok) return false;
  out->body = bytes + out->headerLen;
  out->bodyLen = len - out->headerLen;
  return true;
}
