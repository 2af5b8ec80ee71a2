// The frames nodes exchange: one ZeroMQ message each, a MessagePack array
// [version, kind, from, ...] (doc/daemon.md). Decoding trusts nothing: every
// element's type, every count and the whole size are checked before use.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace busd {

inline constexpr int kFrameVersion = 1;
inline constexpr size_t kMaxFrameBytes = 1u << 20;
inline constexpr size_t kMaxFields = 64;
inline constexpr size_t kMaxReceiptIds = 4096;
inline constexpr size_t kMaxNameLength = 37;  // AppName#AppID, as the plug-in holds it
inline constexpr size_t kMaxAppLength = 64;

enum class FrameKind : uint8_t {
  kHello = 1,
  kWelcome = 2,
  kRefuse = 3,
  kPacket = 4,
  kApp = 5,
  kReceipt = 6,
};

// One value of a bus message: a text or an integer at a position, or the
// field's raw bytes (position 0).
struct FieldValue {
  int32_t tag = 0;
  int32_t pos = 0;
  std::variant<std::string, int32_t, std::vector<uint8_t>> value;
  bool operator==(const FieldValue&) const = default;
};

struct AppMessage {
  std::string src;  // the node that sent it first
  uint64_t id = 0;  // unique per src
  std::string dst;  // a node name, or an application name
  std::string app;
  uint32_t hopsLeft = 0;
  std::string payload;
  bool operator==(const AppMessage&) const = default;
};

struct Frame {
  FrameKind kind = FrameKind::kHello;
  std::string from;                  // the sending node, in every frame
  std::string to;                    // hello: the node it expects; receipt: the source
  std::string reason;                // refuse
  std::vector<FieldValue> fields;    // packet
  AppMessage app;                    // app
  uint32_t hopsLeft = 0;             // receipt
  std::vector<uint64_t> ids;         // receipt: ids of messages `to` sent
  bool operator==(const Frame&) const = default;
};

enum class DecodeError {
  kNone,
  kTooLarge,   // over kMaxFrameBytes
  kMalformed,  // not one complete MessagePack value, or trailing bytes
  kVersion,
  kKind,
  kShape,      // wrong element count or type
  kTooMany,    // more fields or ids than allowed
  kName,       // an empty or too long name
};
const char* DecodeErrorName(DecodeError error);

// The frame, or nullopt with *error set. Never throws.
std::optional<Frame> DecodeFrame(std::string_view bytes, DecodeError* error);
std::string EncodeFrame(const Frame& frame);
// The same bytes as EncodeFrame(AppFrame(from, message)), without copying
// the message, in a buffer of this thread's that the next call reuses:
// forwarding allocates nothing of its own per message.
std::string_view EncodeAppFrame(const std::string& from, const AppMessage& message);

// Builders for the frames a node sends.
Frame HelloFrame(const std::string& from, const std::string& to);
Frame WelcomeFrame(const std::string& from);
Frame RefuseFrame(const std::string& from, const std::string& reason);
Frame AppFrame(const std::string& from, AppMessage message);

}  // namespace busd
