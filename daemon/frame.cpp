/*
 * Converts frames to and from MessagePack arrays. DecodeFrame checks the size, unpacks into a
 * per-thread zone and gives the result to Decode, whose helpers check an element before copying it
 * and throw Reject at the first mismatch; DecodeFrame turns that into an error code. The encoders
 * write the same layouts by hand, so a change to a kind's elements has to be made on both sides.
 * Application messages have one packing routine, shared by EncodeFrame and EncodeAppFrame.
 */
#include "daemon/frame.h"

#include <exception>
#include <limits>

#include <msgpack.hpp>

namespace busd {
namespace {

using Packer = msgpack::packer<msgpack::sbuffer>;

// A decode failure: thrown inside this file only, caught in DecodeFrame.
struct Reject {
  // Reject is no std::exception, so its own handler in DecodeFrame can keep this exact error,
  // while other exceptions become kMalformed.
  DecodeError error;
};

const msgpack::object& At(const msgpack::object_array& a, uint32_t i) {
  if (i >= a.size) throw Reject{DecodeError::kShape};
  return a.ptr[i];
}

const msgpack::object_array& Array(const msgpack::object& o) {
  if (o.type != msgpack::type::ARRAY) throw Reject{DecodeError::kShape};
  return o.via.array;
}

// The limit is in bytes. A longer text is reported as kName whatever it holds, so also for a
// refusal's reason or an application name. An empty text passes; Name adds that check.
std::string Text(const msgpack::object& o, size_t maxLen) {
  if (o.type != msgpack::type::STR) throw Reject{DecodeError::kShape};
  if (o.via.str.size > maxLen) throw Reject{DecodeError::kName};
  return std::string(o.via.str.ptr, o.via.str.size);
}

std::string Name(const msgpack::object& o) {
  std::string name = Text(o, kMaxNameLength);
  if (name.empty()) throw Reject{DecodeError::kName};
  return name;
}

// A negative integer has a different type and is refused as kShape, just like a value over max.
uint64_t Unsigned(const msgpack::object& o, uint64_t max) {
  if (o.type != msgpack::type::POSITIVE_INTEGER || o.via.u64 > max) throw Reject{DecodeError::kShape};
  return o.via.u64;
}

// The unpacker gives non-negative and negative integers different types, so each has its own range
// check: 2147483647 passes, 2147483648 is kShape.
int32_t Int32(const msgpack::object& o) {
  if (o.type == msgpack::type::POSITIVE_INTEGER) {
    if (o.via.u64 > static_cast<uint64_t>(std::numeric_limits<int32_t>::max()))
      throw Reject{DecodeError::kShape};
    return static_cast<int32_t>(o.via.u64);
  }
  if (o.type == msgpack::type::NEGATIVE_INTEGER) {
    if (o.via.i64 < std::numeric_limits<int32_t>::min()) throw Reject{DecodeError::kShape};
    return static_cast<int32_t>(o.via.i64);
  }
  throw Reject{DecodeError::kShape};
}

void ExpectSize(const msgpack::object_array& a, uint32_t n) {
  if (a.size != n) throw Reject{DecodeError::kShape};
}

// A field is [tag, pos, value], and the MessagePack type of the value selects the variant's
// alternative.
FieldValue DecodeField(const msgpack::object& o) {
  const msgpack::object_array& a = Array(o);
  ExpectSize(a, 3);
  FieldValue f;
  f.tag = Int32(At(a, 0));
  f.pos = Int32(At(a, 1));
  const msgpack::object& v = At(a, 2);
  switch (v.type) {
    case msgpack::type::STR:
      f.value = std::string(v.via.str.ptr, v.via.str.size);
      break;
    case msgpack::type::BIN:
      // PackField writes the position as it is given, so raw bytes must be built with position 0
      // or the receiver refuses the whole frame.
      if (f.pos != 0) throw Reject{DecodeError::kShape};
      f.value = std::vector<uint8_t>(v.via.bin.ptr, v.via.bin.ptr + v.via.bin.size);
      break;
    default:
      // Int32 throws for anything that is not an integer, so nil, booleans, floats and nested
      // arrays end as kShape.
      f.value = Int32(v);
  }
  return f;
}

Frame Decode(const msgpack::object& root) {
  const msgpack::object_array& a = Array(root);
  // Version, kind and sender are common to all kinds, and this check comes before the version is
  // read.
  if (a.size < 3) throw Reject{DecodeError::kShape};
  if (At(a, 0).type != msgpack::type::POSITIVE_INTEGER || At(a, 0).via.u64 != kFrameVersion)
    throw Reject{DecodeError::kVersion};
  // A kind that is not a positive integer becomes 0, which no case matches, so it ends as kKind.
  // The sender's name is checked first, so a frame with both faults reports the name's error.
  const uint64_t kind = At(a, 1).type == msgpack::type::POSITIVE_INTEGER ? At(a, 1).via.u64 : 0;
  Frame f;
  f.from = Name(At(a, 2));
  switch (kind) {
    case 1:
      // The count must match exactly: an extra element at the end makes the frame kShape and is
      // not skipped.
      ExpectSize(a, 4);
      f.kind = FrameKind::kHello;
      f.to = Name(At(a, 3));
      break;
    case 2:
      ExpectSize(a, 3);
      f.kind = FrameKind::kWelcome;
      break;
    case 3:
      ExpectSize(a, 4);
      f.kind = FrameKind::kRefuse;
      f.reason = Text(At(a, 3), 256);
      break;
    case 4: {
      ExpectSize(a, 4);
      f.kind = FrameKind::kPacket;
      const msgpack::object_array& fields = Array(At(a, 3));
      // Tested before reserve, so that the sender's count cannot decide the allocation. The
      // unpacker's array limit of 4096 is looser than the 64 allowed here.
      if (fields.size > kMaxFields) throw Reject{DecodeError::kTooMany};
      f.fields.reserve(fields.size);
      for (uint32_t i = 0; i < fields.size; ++i) f.fields.push_back(DecodeField(fields.ptr[i]));
      break;
    }
    case 5: {
      ExpectSize(a, 9);
      f.kind = FrameKind::kApp;
      f.app.src = Name(At(a, 3));
      f.app.id = Unsigned(At(a, 4), std::numeric_limits<uint64_t>::max());
      f.app.dst = Name(At(a, 5));
      f.app.app = Text(At(a, 6), kMaxAppLength);
      f.app.hopsLeft = static_cast<uint32_t>(Unsigned(At(a, 7), 255));
      const msgpack::object& p = At(a, 8);
      // The payload travels as binary, unlike the names, because it may hold any bytes.
      if (p.type != msgpack::type::BIN) throw Reject{DecodeError::kShape};
      f.app.payload.assign(p.via.bin.ptr, p.via.bin.size);
      break;
    }
    case 6: {
      ExpectSize(a, 6);
      f.kind = FrameKind::kReceipt;
      f.to = Name(At(a, 3));
      f.hopsLeft = static_cast<uint32_t>(Unsigned(At(a, 4), 255));
      const msgpack::object_array& ids = Array(At(a, 5));
      if (ids.size > kMaxReceiptIds) throw Reject{DecodeError::kTooMany};
      f.ids.reserve(ids.size);
      for (uint32_t i = 0; i < ids.size; ++i)
        f.ids.push_back(Unsigned(ids.ptr[i], std::numeric_limits<uint64_t>::max()));
      break;
    }
    default:
      throw Reject{DecodeError::kKind};
  }
  return f;
}

void PackField(Packer& pk, const FieldValue& f) {
  pk.pack_array(3);
  // The packer picks the shortest encoding and writes a non-negative value as an unsigned one,
  // which is why Int32 accepts both integer types.
  pk.pack_int32(f.tag);
  pk.pack_int32(f.pos);
  if (const auto* s = std::get_if<std::string>(&f.value)) {
    pk.pack_str(static_cast<uint32_t>(s->size()));
    pk.pack_str_body(s->data(), static_cast<uint32_t>(s->size()));
  } else if (const auto* i = std::get_if<int32_t>(&f.value)) {
    pk.pack_int32(*i);
  } else {
    const auto& raw = std::get<std::vector<uint8_t>>(f.value);
    pk.pack_bin(static_cast<uint32_t>(raw.size()));
    pk.pack_bin_body(reinterpret_cast<const char*>(raw.data()), static_cast<uint32_t>(raw.size()));
  }
}

void PackText(Packer& pk, const std::string& s) {
  pk.pack_str(static_cast<uint32_t>(s.size()));
  pk.pack_str_body(s.data(), static_cast<uint32_t>(s.size()));
}

// The sender named by from changes at each hop, while m.src stays the originator, to which
// receipts are addressed. The 9 must equal the number of elements written below and the count
// Decode expects.
void PackApp(Packer& pk, const std::string& from, const AppMessage& m) {
  pk.pack_array(9);
  pk.pack_uint8(kFrameVersion);
  pk.pack_uint8(static_cast<uint8_t>(FrameKind::kApp));
  PackText(pk, from);
  PackText(pk, m.src);
  pk.pack_uint64(m.id);
  PackText(pk, m.dst);
  PackText(pk, m.app);
  pk.pack_uint32(m.hopsLeft);
  pk.pack_bin(static_cast<uint32_t>(m.payload.size()));
  pk.pack_bin_body(m.payload.data(), static_cast<uint32_t>(m.payload.size()));
}

}  // namespace

const char* DecodeErrorName(DecodeError error) {
  // Without a default case, a compiler can warn when a new error has no name here.
  switch (error) {
    case DecodeError::kNone: return "none";
    case DecodeError::kTooLarge: return "too_large";
    case DecodeError::kMalformed: return "malformed";
    case DecodeError::kVersion: return "version";
    case DecodeError::kKind: return "kind";
    case DecodeError::kShape: return "shape";
    case DecodeError::kTooMany: return "too_many";
    case DecodeError::kName: return "name";
  }
  return "?";
}

std::optional<Frame> DecodeFrame(std::string_view bytes, DecodeError* error) {
  *error = DecodeError::kNone;
  // Exactly 1048576 bytes still pass; one more is refused before any unpacking.
  if (bytes.size() > kMaxFrameBytes) {
    *error = DecodeError::kTooLarge;
    return std::nullopt;
  }
  // The limits keep a hostile count from making the unpacker allocate for
  // millions of elements that the bytes cannot hold.
  const msgpack::unpack_limit limit(kMaxReceiptIds, 0, kMaxFrameBytes, kMaxFrameBytes, 0, 4);
  // One zone per thread, emptied for each frame: a fresh one would cost an
  // allocation of its first chunk every time.
  thread_local msgpack::zone zone;
  // Decode copies texts and bytes into the Frame, so no earlier result points into the zone when
  // it is emptied.
  zone.clear();
  try {
    size_t offset = 0;
    const msgpack::object root =
        msgpack::unpack(zone, bytes.data(), bytes.size(), offset, nullptr, nullptr, limit);
    // unpack stops after the first complete value and leaves offset just behind it. Ten bytes
    // holding a nine-byte value give 9 against 10, so trailing data is refused.
    if (offset != bytes.size()) {
      *error = DecodeError::kMalformed;
      return std::nullopt;
    }
    return Decode(root);
  } catch (const Reject& r) {
    *error = r.error;
  } catch (const std::exception&) {
    *error = DecodeError::kMalformed;
  }
  return std::nullopt;
}

std::string EncodeFrame(const Frame& f) {
  // This is only the starting size; the buffer grows when a frame needs more.
  msgpack::sbuffer buf(64 + f.app.payload.size());
  Packer pk(buf);
  // Writes the three leading elements. n counts them plus those the case adds itself, so a
  // receipt, with its target, hops and ids, passes 6.
  auto head = [&](uint32_t n) {
    pk.pack_array(n);
    pk.pack_uint8(kFrameVersion);
    pk.pack_uint8(static_cast<uint8_t>(f.kind));
    PackText(pk, f.from);
  };
  switch (f.kind) {
    case FrameKind::kHello:
      head(4);
      PackText(pk, f.to);
      break;
    case FrameKind::kWelcome:
      head(3);
      break;
    case FrameKind::kRefuse:
      head(4);
      PackText(pk, f.reason);
      break;
    case FrameKind::kPacket:
      head(4);
      pk.pack_array(static_cast<uint32_t>(f.fields.size()));
      for (const FieldValue& v : f.fields) PackField(pk, v);
      break;
    case FrameKind::kApp:
      // PackApp writes the leading elements too, so head must not be called here.
      PackApp(pk, f.from, f.app);
      break;
    case FrameKind::kReceipt:
      head(6);
      PackText(pk, f.to);
      pk.pack_uint32(f.hopsLeft);
      pk.pack_array(static_cast<uint32_t>(f.ids.size()));
      for (uint64_t id : f.ids) pk.pack_uint64(id);
      break;
  }
  return std::string(buf.data(), buf.size());
}

namespace {

Frame Headed(FrameKind kind, const std::string& from) {
  Frame f;
  f.kind = kind;
  f.from = from;
  return f;
}

}  // namespace

std::string_view EncodeAppFrame(const std::string& from, const AppMessage& message) {
  thread_local msgpack::sbuffer buf;
  // Resets the length but keeps the memory, so a buffer that has grown once serves later messages
  // up to that size.
  buf.clear();
  Packer pk(buf);
  PackApp(pk, from, message);
  return std::string_view(buf.data(), buf.size());
}

Frame HelloFrame(const std::string& from, const std::string& to) {
  Frame f = Headed(FrameKind::kHello, from);
  f.to = to;
  return f;
}

Frame WelcomeFrame(const std::string& from) { return Headed(FrameKind::kWelcome, from); }

Frame RefuseFrame(const std::string& from, const std::string& reason) {
  Frame f = Headed(FrameKind::kRefuse, from);
  f.reason = reason;
  return f;
}

// Taken by value so that a caller done with the message can move it in without copying the
// payload.
Frame AppFrame(const std::string& from, AppMessage message) {
  Frame f = Headed(FrameKind::kApp, from);
  f.app = std::move(message);
  return f;
}

}  // namespace busd
