// The header rules of received packets, both versions.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "ospf/packet_read.h"
#include "wire_builder.h"

namespace {

using wire::Bytes;

// For a rejected packet only `packet` and `accepted` matter; the other expectations are
// placeholders that are not compared.
struct HeaderCase {
  const char* what;
  Bytes packet;
  bool accepted;
  uint8_t type;
  std::string sender;
  uint32_t count;
  uint32_t headerLen;
};

Bytes WithoutLast(Bytes b) {
  b.pop_back();
  return b;
}
Bytes LastByte(Bytes b, uint8_t v) {
  b.back() = v;
  return b;
}

// A version-1 header is 1 + 1 + 32 + 1 + 4 = 39 bytes. A version-2 header is the sender's length
// plus 7, so "a#1" gives 10. In the seven-byte case the last byte of the count is also the NUL
// that must end the packet, which leaves an empty body. The version-0 case has 40 bytes, enough
// for either header, so its length is not what rejects it.
const HeaderCase kHeaders[] = {
    {"v1 exactly 39 bytes", wire::V1Header(2, "peer", 0), true, 2, "peer", 0, 39},
    {"v1 38 bytes", WithoutLast(wire::V1Header(2, "peer", 0)), false, 0, "", 0, 0},
    {"v1 32-character sender, big-endian count",
     wire::V1Packet(1, std::string(32, 's'), 0x01020304, Bytes(53, 0)), true, 1,
     std::string(32, 's'), 0x01020304, 39},
    {"v2 header and trailer", wire::V2Packet(3, "a#1", 7, Bytes{'x', 0}), true, 3, "a#1", 7, 10},
    {"v2 last byte not NUL", LastByte(wire::V2Packet(3, "a#1", 1, Bytes{'x', 0}), 'y'), false, 0,
     "", 0, 0},
    {"v2 shorter than 7 bytes", Bytes{2, 2, 0, 0, 0, 0}, false, 0, "", 0, 0},
    {"v2 seven bytes, empty sender", Bytes{2, 2, 0, 0, 0, 0, 0}, true, 2, "", 0, 7},
    {"v2 count beyond the bytes", Bytes{2, 1, 'a', 'b', 0, 0, 0, 0}, false, 0, "", 0, 0},
    {"v2 name NUL is the last byte", Bytes{2, 1, 'a', 'b', 'c', 'd', 'e', 0}, false, 0, "", 0, 0},
    {"version 3", Bytes{3, 1, 0, 0, 0, 0, 0, 0, 0, 0}, false, 0, "", 0, 0},
    {"version 0", Bytes(40, 0), false, 0, "", 0, 0},
};

class Headers : public testing::TestWithParam<HeaderCase> {};

TEST_P(Headers, RulesOfBothVersions) {
  const HeaderCase& c = GetParam();
  // The copy has exactly the packet's size, so AddressSanitizer can report a read past the end
  // that a vector's spare capacity might hide.
  std::unique_ptr<uint8_t[]> exact(new uint8_t[c.packet.size()]);
  memcpy(exact.get(), c.packet.data(), c.packet.size());
  PacketView v;
  uint32_t len = static_cast<uint32_t>(c.packet.size());
  ASSERT_EQ(ReadPacketHeader(exact.get(), len, &v), c.accepted);
  if (!c.accepted) return;
  EXPECT_EQ(v.version, c.packet[0]);
  EXPECT_EQ(v.type, c.type);
  EXPECT_EQ(std::string(v.sender), c.sender);
  EXPECT_EQ(v.count, c.count);
  EXPECT_EQ(v.headerLen, c.headerLen);
  // The view points into the caller's buffer instead of holding a copy, so the buffer must outlive
  // it.
  EXPECT_EQ(v.body, exact.get() + c.headerLen);
  // For version 2 the body length includes the trailing NUL.
  EXPECT_EQ(v.bodyLen, len - c.headerLen);
}

INSTANTIATE_TEST_SUITE_P(BothVersions, Headers, testing::ValuesIn(kHeaders));

// A long sender name is kept to 63 characters and the rest of the header
// is still read where the packet puts it.
TEST(HeaderSender, LongNameIsCutToItsBuffer) {
  const std::string longName(250, 'q');
  Bytes p = wire::V2Packet(4, longName, 3, Bytes{'z', 0});
  PacketView v;
  ASSERT_TRUE(ReadPacketHeader(p.data(), static_cast<uint32_t>(p.size()), &v));
  EXPECT_EQ(std::string(v.sender), longName.substr(0, 63));
  EXPECT_EQ(v.count, 3u);
  // The header length follows the 250 characters in the packet, not the 63 that were kept.
  // Otherwise the count and the body would be read from the middle of the name.
  EXPECT_EQ(v.headerLen, 250u + 7u);
  // Two bytes of body and the trailer.
  EXPECT_EQ(v.bodyLen, 3u);
}

TEST(HeaderSender, EmptyInputIsDropped) {
  PacketView v;
  // The byte holds a valid version number, so only the length of 0 can be the reason for the
  // refusal. The null pointer is refused even with a length of 5.
  uint8_t one = 1;
  EXPECT_FALSE(ReadPacketHeader(&one, 0, &v));
  EXPECT_FALSE(ReadPacketHeader(nullptr, 5, &v));
}

}  // namespace
