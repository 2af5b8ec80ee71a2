// Builds packet bytes for tests and for the fuzz seed corpus: headers of
// both versions, LSA summaries, LSU entries and name entries, with every
// length field either computed or forced to a chosen wrong value.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

namespace wire {

using Bytes = std::vector<uint8_t>;

inline void U8(Bytes& b, uint8_t v) {
  b.push_back(v);
}
inline void U16(Bytes& b, uint16_t v) {
  b.push_back(static_cast<uint8_t>(v >> 8));
  b.push_back(static_cast<uint8_t>(v));
}
inline void U32(Bytes& b, uint32_t v) {
  for (int s = 24; s >= 0; s -= 8) b.push_back(static_cast<uint8_t>(v >> s));
}
// The text and its NUL.
inline void Str(Bytes& b, const std::string& s) {
  b.insert(b.end(), s.begin(), s.end());
  b.push_back(0);
}
// The text in exactly `width` bytes, NUL-padded (cut when longer).
inline void Fixed(Bytes& b, const std::string& s, size_t width) {
  for (size_t i = 0; i < width; ++i) b.push_back(i < s.size() ? static_cast<uint8_t>(s[i]) : 0);
}
inline void Cat(Bytes& b, const Bytes& more) {
  b.insert(b.end(), more.begin(), more.end());
}
inline Bytes Join(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& p : parts) Cat(out, p);
  return out;
}

struct Link {
  std::string name;
  uint8_t cost = 1;
  uint8_t role = 0;
  uint8_t state = 0;
};

// Version-2 summary: 12-byte header and the name (a DDP entry).
inline Bytes V2Summary(const std::string& name, uint16_t age = 0, uint16_t links = 0,
                       uint32_t seq = 1, uint16_t checksum = 7) {
  Bytes b;
  U16(b, age);
  U16(b, static_cast<uint16_t>(13 + name.size()));
  U32(b, seq);
  U16(b, links);
  U16(b, checksum);
  Str(b, name);
  return b;
}

// Version-2 LSU entry; its length field is the true length plus `lenDelta`,
// its link count the number of links unless `linkCount` is given.
inline Bytes V2Lsa(const std::string& name, const std::vector<Link>& links, uint16_t age = 0,
                   int lenDelta = 0, int linkCount = -1, uint32_t seq = 1) {
  Bytes tail;
  for (const Link& l : links) {
    U8(tail, l.cost);
    U8(tail, l.role);
    U8(tail, l.state);
    Str(tail, l.name);
  }
  Bytes b;
  U16(b, age);
  U16(b, static_cast<uint16_t>(static_cast<int>(13 + name.size() + tail.size()) + lenDelta));
  U32(b, seq);
  U16(b, static_cast<uint16_t>(linkCount >= 0 ? linkCount : static_cast<int>(links.size())));
  U16(b, 7);
  Str(b, name);
  Cat(b, tail);
  return b;
}

// Version-1 summary of 53 bytes (a DDP entry, or an LSU entry's head);
// `entryLen` 0 means 53. The name goes into bytes 8..40, so a name of 33
// characters leaves no NUL.
inline Bytes V1Summary(const std::string& name, uint16_t age = 0, uint16_t entryLen = 0,
                       uint32_t seq = 1) {
  Bytes b;
  U16(b, age);
  U16(b, entryLen != 0 ? entryLen : 53);
  U32(b, seq);
  Fixed(b, name, 33);
  Fixed(b, std::string("\x01", 1), 10);  // group flags
  U16(b, 0);
  return b;
}

// Version-1 link record of 50 bytes; the name in bytes 17..49 (33 bytes, so
// a 33-character name leaves no NUL).
inline Bytes V1LinkRecord(const std::string& name) {
  Bytes b;
  U8(b, 1);
  U8(b, 1);
  U8(b, 1);
  Fixed(b, "", 3);
  Fixed(b, std::string("\x01", 1), 10);
  U8(b, 1);
  Fixed(b, name, 33);
  return b;
}

// Version-1 LSU entry; length 53 + 50 per link unless `entryLen` is given.
inline Bytes V1Lsa(const std::string& name, const std::vector<std::string>& links, uint16_t age = 0,
                   uint16_t entryLen = 0) {
  uint16_t len = entryLen != 0 ? entryLen : static_cast<uint16_t>(53 + 50 * links.size());
  Bytes b = V1Summary(name, age, len);
  for (const std::string& l : links) Cat(b, V1LinkRecord(l));
  return b;
}

// Version-1 name entry of 33 bytes (LSR and LSAck).
inline Bytes V1Name(const std::string& name) {
  Bytes b;
  Fixed(b, name, 33);
  return b;
}

inline Bytes V1Header(uint8_t type, const std::string& sender, uint32_t count) {
  Bytes b;
  U8(b, 1);
  U8(b, type);
  Fixed(b, sender, 32);
  U8(b, 0);
  U32(b, count);
  return b;
}

inline Bytes V2Header(uint8_t type, const std::string& sender, uint32_t count) {
  Bytes b;
  U8(b, 2);
  U8(b, type);
  Str(b, sender);
  U32(b, count);
  return b;
}

// Whole packets as they travel in field 8 (version 2 with its trailer).
inline Bytes V1Packet(uint8_t type, const std::string& sender, uint32_t count, const Bytes& body) {
  return Join({V1Header(type, sender, count), body});
}
inline Bytes V2Packet(uint8_t type, const std::string& sender, uint32_t count, const Bytes& body) {
  return Join({V2Header(type, sender, count), body, Bytes{0}});
}

}  // namespace wire
