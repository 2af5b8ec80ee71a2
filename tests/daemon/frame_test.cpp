// The frame codec: what a node encodes it decodes back, and hostile bytes
// are refused with the right reason.
#include <msgpack.hpp>

#include <gtest/gtest.h>

#include "daemon/frame.h"

namespace busd {
namespace {

// A failed decode is recorded as a test failure, and the empty Frame returned in its place keeps
// the caller from reading an empty optional.
Frame Decoded(const std::string& bytes) {
  DecodeError error;
  std::optional<Frame> frame = DecodeFrame(bytes, &error);
  EXPECT_TRUE(frame) << DecodeErrorName(error);
  return frame.value_or(Frame{});
}

TEST(Frame, EveryKindRoundTrips) {
  Frame packet;
  packet.kind = FrameKind::kPacket;
  packet.from = "n1#1";
  // Covers each value type, a negative integer, bytes holding 0 and 0xff, and a value at position
  // 2 rather than 0.
  packet.fields = {{5, 0, int32_t{4}}, {30, 0, std::string("n2#1")}, {13, 0, int32_t{-7}},
                   {8, 0, std::vector<uint8_t>{2, 1, 0, 0xff}}, {100, 2, std::string("o2")}};
  Frame receipt;
  receipt.kind = FrameKind::kReceipt;
  receipt.from = "n3#1";
  receipt.to = "n1#1";
  receipt.hopsLeft = 31;
  // The largest 64-bit id shows that ids are not narrowed or read as signed.
  receipt.ids = {1, 2, 0xffffffffffffffffull};
  // The length is given because the text holds a zero byte, at which a plain literal would be cut
  // to "a".
  const std::string binary("a\0b\xff", 4);
  const Frame frames[] = {
      HelloFrame("n1#1", "n2#1"), WelcomeFrame("n2#1"), RefuseFrame("n2#1", "not a peer"), packet,
      AppFrame("n1#1", AppMessage{"n0#1", 77, "svc", "chat", 32, binary}), receipt};
  for (const Frame& f : frames) {
    SCOPED_TRACE(static_cast<int>(f.kind));
    EXPECT_EQ(Decoded(EncodeFrame(f)), f);
  }
}

// Writes MessagePack by hand, for frames with a version, kind or shape that the frame helpers do
// not produce.
std::string Pack(const std::function<void(msgpack::packer<msgpack::sbuffer>&)>& fill) {
  msgpack::sbuffer buf;
  msgpack::packer<msgpack::sbuffer> pk(buf);
  fill(pk);
  return std::string(buf.data(), buf.size());
}

TEST(Frame, HostileBytesAreRefusedWithTheirReason) {
  const std::string hello = EncodeFrame(HelloFrame("n1#1", "n2#1"));
  // Adds a char, so exactly one zero byte follows a complete frame; an empty literal would add
  // nothing.
  std::string withTrailer = hello + '\0';
  // An array header that claims millions of fields in a few bytes.
  std::string millions = Pack([](auto& pk) {
    // Announces four elements but packs three: version, kind and name. The fourth is the bare
    // array header appended below.
    pk.pack_array(4);
    pk.pack_uint8(1);
    pk.pack_uint8(4);
    pk.pack_str(4);
    pk.pack_str_body("n1#1", 4);
  });
  // 0xdd opens an array with a 32-bit big-endian count, here 0x00400000. No elements follow, so
  // the bytes end too early and the reason is kMalformed, not kTooMany.
  millions += std::string("\xdd\x00\x40\x00\x00", 5);  // array32 of 4,194,304
  const struct {
    const char* what;
    std::string bytes;
    DecodeError error;
  } cases[] = {
      {"empty", "", DecodeError::kMalformed},
      {"truncated", hello.substr(0, hello.size() - 2), DecodeError::kMalformed},
      {"trailing byte", withTrailer, DecodeError::kMalformed},
      {"oversized", std::string(kMaxFrameBytes + 1, '\x90'), DecodeError::kTooLarge},
      {"not an array", Pack([](auto& pk) { pk.pack_uint8(1); }), DecodeError::kShape},
      {"version 2", Pack([](auto& pk) {
         // The elements are version, kind and sender, so the first 2 is the version under test.
         pk.pack_array(3); pk.pack_uint8(2); pk.pack_uint8(2); pk.pack_str(1); pk.pack_str_body("a", 1);
       }), DecodeError::kVersion},
      {"kind 9", Pack([](auto& pk) {
         pk.pack_array(3); pk.pack_uint8(1); pk.pack_uint8(9); pk.pack_str(1); pk.pack_str_body("a", 1);
       }), DecodeError::kKind},
      {"name as integer", Pack([](auto& pk) {
         pk.pack_array(3); pk.pack_uint8(1); pk.pack_uint8(2); pk.pack_uint8(5);
       }), DecodeError::kShape},
      {"empty name", Pack([](auto& pk) {
         pk.pack_array(3); pk.pack_uint8(1); pk.pack_uint8(2); pk.pack_str(0);
       }), DecodeError::kName},
      {"name of 38", EncodeFrame(WelcomeFrame(std::string(38, 'x'))), DecodeError::kName},
      {"hello without its target", Pack([](auto& pk) {
         // Kind 1 is a hello, which needs the name of the node it is meant for as a fourth
         // element.
         pk.pack_array(3); pk.pack_uint8(1); pk.pack_uint8(1); pk.pack_str(1); pk.pack_str_body("a", 1);
       }), DecodeError::kShape},
      {"millions of fields", millions, DecodeError::kMalformed},
      {"65 fields", [] {
         Frame f;
         f.kind = FrameKind::kPacket;
         f.from = "a#1";
         // One more than the limit. The encoder has to write it unchecked for this case to reach
         // the decoder.
         f.fields.assign(kMaxFields + 1, FieldValue{5, 0, int32_t{1}});
         return EncodeFrame(f);
       }(), DecodeError::kTooMany},
      {"raw value at position 1", [] {
         Frame f;
         f.kind = FrameKind::kPacket;
         f.from = "a#1";
         // The round trip above carries the same field, 8, with bytes at position 0; only the
         // position is wrong here.
         f.fields = {{8, 1, std::vector<uint8_t>{1}}};
         return EncodeFrame(f);
       }(), DecodeError::kShape},
      {"integer beyond 32 bits", Pack([](auto& pk) {
         pk.pack_array(4); pk.pack_uint8(1); pk.pack_uint8(4); pk.pack_str(1); pk.pack_str_body("a", 1);
         // One field of number 5, position 0 and value 2^40. Number and position match a field the
         // round trip accepts, which leaves the size of the value as the fault.
         pk.pack_array(1); pk.pack_array(3); pk.pack_int32(5); pk.pack_int32(0); pk.pack_int64(1ll << 40);
       }), DecodeError::kShape},
      {"hop limit 256", EncodeFrame(AppFrame("a#1", AppMessage{"a#1", 1, "b#1", "", 256, ""})),
       DecodeError::kShape},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Starts as kNone, so a refusal that sets no reason fails the comparison below.
    DecodeError error = DecodeError::kNone;
    EXPECT_FALSE(DecodeFrame(c.bytes, &error));
    // Compared by name so that a failure prints the reasons in words.
    EXPECT_EQ(DecodeErrorName(error), std::string(DecodeErrorName(c.error)));
  }
}

}  // namespace
}  // namespace busd
