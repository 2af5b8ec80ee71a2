// Validation of received bodies before any handler sees them.
//
// Every read is bounded by the body: a fixed-size part (entry header, link
// record, 33-byte name entry) must lie wholly inside it, every name must
// have its NUL inside it, and an LSU entry's claimed length must not run
// past it. A fixed-size part cut short by the end of the body fails with -5
// (the body does not hold the entries it claims); a name without its NUL
// counts as too long: -2, or -7 for a link name.
#include <cstring>

#include "lsdb/name.h"
#include "lsdb/wire.h"
#include "ospf/packet_read.h"

namespace {

constexpr int kErrCount = -1;
constexpr int kErrName = -2;
constexpr int kErrAge = -3;
constexpr int kErrLinks = -4;
constexpr int kErrEntries = -5;
constexpr int kErrBodyLen = -6;
constexpr int kErrLinkName = -7;
constexpr int kErrLinkFill = -8;
constexpr int kErrV1Length = -9;

constexpr uint32_t kV2SummaryFixed = 12;
constexpr uint32_t kV2LinkFixed = 3;
constexpr uint32_t kMaxAgeWire = 3600;
constexpr uint32_t kMaxLinksWire = 1600;
constexpr size_t kV1NameArea = kBaseNameMax + 1;  // 32 bytes and the NUL byte after them

const char* At(const uint8_t* body, uint64_t off) {
  return reinterpret_cast<const char*>(body + off);
}

// Length of the name at body[off] when its NUL lies inside the body, else -1.
int64_t NameLen(const uint8_t* body, uint32_t len, uint64_t off) {
  if (off >= len) return -1;
  size_t n = BoundedLen(At(body, off), len - off);
  if (off + n >= len) return -1;
  return static_cast<int64_t>(n);
}

// Copies the offending name (what of it lies in `avail` bytes, at most 63
// characters) into the caller's 64-byte buffer.
void Report(char* out, const uint8_t* body, uint64_t off, uint64_t avail) {
  if (out == nullptr) return;
  size_t n = BoundedLen(At(body, off), avail);
  if (n > kCheckNameBuf - 1) n = kCheckNameBuf - 1;
  memcpy(out, At(body, off), n);
  out[n] = '\0';
}

// The fixed part and name of the version-2 summary at off: 0 with the
// name's length in *nameLen, or the error, with the offending name reported.
int CheckSummaryV2(const uint8_t* body, uint32_t len, uint64_t off, char* out, int64_t* nameLen) {
  if (off + kV2SummaryFixed > len) return kErrEntries;
  const uint8_t* e = body + off;
  const uint64_t nameOff = off + kV2SummaryFixed;
  const int64_t m = NameLen(body, len, nameOff);
  int err = 0;
  if (m < 0 || m > static_cast<int64_t>(kWireNameMax)) {
    err = kErrName;
  } else if (Get16(e) > kMaxAgeWire) {
    err = kErrAge;
  } else if (Get16(e + 8) > kMaxLinksWire) {
    err = kErrLinks;
  }
  if (err != 0) Report(out, body, nameOff, len - nameOff);
  *nameLen = m;
  return err;
}

int CheckDDPv2(const uint8_t* body, uint32_t len, uint32_t* walked, char* out) {
  uint64_t off = 1;  // behind the flood-type byte
  while (off + 1 < len) {
    int64_t m = 0;
    if (const int err = CheckSummaryV2(body, len, off, out, &m)) return err;
    ++*walked;
    off += kV2SummaryFixed + static_cast<uint64_t>(m) + 1;
  }
  return 0;
}

// The version-1 summary at off: 0, or the error, with the offending name
// reported.
int CheckSummaryV1(const uint8_t* body, uint32_t len, uint64_t off, char* out) {
  if (off + kV1SummaryLen > len) return kErrEntries;
  const uint64_t nameOff = off + 8;
  int err = 0;
  if (BoundedLen(At(body, nameOff), kV1NameArea) > kBaseNameMax) {
    err = kErrName;
  } else if (Get16(body + off) > kMaxAgeWire) {
    err = kErrAge;
  }
  if (err != 0) Report(out, body, nameOff, kV1NameArea);
  return err;
}

int CheckDDPv1(const uint8_t* body, uint32_t len, uint32_t* walked, char* out) {
  uint64_t off = 0;
  while (off + 1 < len) {
    if (const int err = CheckSummaryV1(body, len, off, out)) return err;
    ++*walked;
    off += kV1SummaryLen;
  }
  return 0;
}

int CheckLSUv1(const uint8_t* body, uint32_t len, uint32_t count, char* out) {
  uint64_t off = 0;
  uint64_t sum = 0;
  uint32_t walked = 0;
  while (off < len) {
    if (const int err = CheckSummaryV1(body, len, off, out)) return err;
    const uint8_t* e = body + off;
    const uint64_t nameOff = off + 8;
    uint32_t entryLen = Get16(e + 2);
    if (entryLen < kV1SummaryLen || (entryLen - kV1SummaryLen) % kV1LinkRecLen != 0) {
      Report(out, body, nameOff, kV1NameArea);
      return kErrV1Length;
    }
    if (off + entryLen > len) return kErrBodyLen;
    uint32_t records = (entryLen - kV1SummaryLen) / kV1LinkRecLen;
    for (uint32_t i = 0; i < records; ++i) {
      uint64_t rec = off + kV1SummaryLen + static_cast<uint64_t>(i) * kV1LinkRecLen;
      if (BoundedLen(At(body, rec + 17), kV1NameArea) > kBaseNameMax) {
        Report(out, body, nameOff, kV1NameArea);
        return kErrLinkName;
      }
    }
    if (++walked > count) return kErrEntries;
    sum += entryLen;
    off += entryLen;
  }
  if (walked != count) return kErrEntries;
  if (sum != len) return kErrBodyLen;
  return 0;
}

int CheckLSUv2(const uint8_t* body, uint32_t len, uint32_t count, char* out) {
  uint64_t off = 0;
  uint64_t sum = 0;
  uint32_t walked = 0;
  while (off + 1 < len) {
    int64_t m = 0;
    if (const int err = CheckSummaryV2(body, len, off, out, &m)) return err;
    const uint8_t* e = body + off;
    const uint64_t nameOff = off + kV2SummaryFixed;
    const uint32_t links = Get16(e + 8);
    const uint32_t entryLen = Get16(e + 2);
    if (off + entryLen > len) return kErrBodyLen;
    // Links are read against the body, not the claimed length, so that an
    // entry claiming too little is caught by the fill rule below.
    uint64_t pos = nameOff + static_cast<uint64_t>(m) + 1;
    int64_t filled = 0;
    for (uint32_t i = 0; i < links; ++i) {
      if (pos + kV2LinkFixed > len) return kErrEntries;
      int64_t ln = NameLen(body, len, pos + kV2LinkFixed);
      if (ln < 0 || ln > static_cast<int64_t>(kWireNameMax)) {
        Report(out, body, nameOff, len - nameOff);
        return kErrLinkName;
      }
      filled += ln + 4;
      pos += kV2LinkFixed + static_cast<uint64_t>(ln) + 1;
    }
    if (filled != static_cast<int64_t>(entryLen) - m - 13) {
      Report(out, body, nameOff, len - nameOff);
      return kErrLinkFill;
    }
    if (++walked > count) return kErrEntries;
    sum += entryLen;
    off += entryLen;
  }
  if (walked != count) return kErrEntries;
  if (sum + 1 != len) return kErrBodyLen;
  return 0;
}

}  // namespace

int CheckDDP(const uint8_t* body, uint32_t len, uint32_t count, uint8_t version, char* outName) {
  if (count > kMaxCount) return kErrCount;
  uint32_t walked = 0;
  int rc = version == 1 ? CheckDDPv1(body, len, &walked, outName)
                        : CheckDDPv2(body, len, &walked, outName);
  if (rc != 0) return rc;
  return walked == count ? 0 : kErrEntries;
}

int CheckLSU(const uint8_t* body, uint32_t len, uint32_t count, uint8_t version, char* outName) {
  if (count > kMaxCount) return kErrCount;
  return version == 1 ? CheckLSUv1(body, len, count, outName)
                      : CheckLSUv2(body, len, count, outName);
}

int CheckLSR(const uint8_t* body, uint32_t len, uint32_t count, uint8_t version, char* outName) {
  if (count > kMaxCount) return kErrCount;
  uint32_t walked = 0;
  uint64_t off = 0;
  while (off + 1 < len) {
    if (version == 1) {
      // LSR and LSAck entries alike: 32-byte base name and a NUL.
      if (off + kV1NameEntryLen > len) return kErrEntries;
      if (BoundedLen(At(body, off), kV1NameArea) > kBaseNameMax) {
        Report(outName, body, off, kV1NameArea);
        return kErrName;
      }
      off += kV1NameEntryLen;
    } else {
      int64_t m = NameLen(body, len, off);
      if (m < 0 || m > static_cast<int64_t>(kWireNameMax)) {
        Report(outName, body, off, len - off);
        return kErrName;
      }
      off += static_cast<uint64_t>(m) + 1;
    }
    ++walked;
  }
  return walked == count ? 0 : kErrEntries;
}
