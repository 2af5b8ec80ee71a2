// Small builders and readers of protocol packets, for tests that play a
// peer by hand or inspect what a node sent.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "lsdb/wire.h"

namespace prototest {

using Bytes = std::vector<uint8_t>;

struct WireLink {
  std::string name;
  uint8_t role = 0;
  uint8_t state = 0;
  uint8_t cost = 1;
};

struct WireLsa {
  std::string name;
  uint32_t seq = 1;
  uint16_t age = 0;
  uint16_t checksum = 0;
  std::vector<WireLink> links;
};

inline WireLsa Lsa(std::string name, uint32_t seq, std::vector<WireLink> links = {},
                   uint16_t age = 0, uint16_t checksum = 0) {
  WireLsa l;
  l.name = std::move(name);
  l.seq = seq;
  l.age = age;
  l.checksum = checksum;
  l.links = std::move(links);
  return l;
}
inline WireLink Link(std::string name, uint8_t role = 0, uint8_t state = 0) {
  WireLink l;
  l.name = std::move(name);
  l.role = role;
  l.state = state;
  return l;
}

inline void Put16To(Bytes& b, uint16_t v) {
  b.push_back(static_cast<uint8_t>(v >> 8));
  b.push_back(static_cast<uint8_t>(v));
}
inline void Put32To(Bytes& b, uint32_t v) {
  for (int s = 24; s >= 0; s -= 8) b.push_back(static_cast<uint8_t>(v >> s));
}
inline void PutCString(Bytes& b, const std::string& s) {
  b.insert(b.end(), s.begin(), s.end());
  b.push_back(0);
}

// Version-2 header with count; the body follows.
inline Bytes V2Header(uint8_t type, const std::string& sender, uint32_t count) {
  Bytes b{2, type};
  PutCString(b, sender);
  Put32To(b, count);
  return b;
}
// Version-1 header: base name in 32 bytes, a 0, count.
inline Bytes V1Header(uint8_t type, const std::string& base, uint32_t count) {
  Bytes b{1, type};
  Bytes name(33, 0);
  memcpy(name.data(), base.data(), base.size() < 32 ? base.size() : 32);
  b.insert(b.end(), name.begin(), name.end());
  Put32To(b, count);
  return b;
}

// The version-2 encoding of one LSA: summary, then links.
inline Bytes EncodeLsa(const WireLsa& lsa) {
  Bytes b;
  uint32_t len = 13 + static_cast<uint32_t>(lsa.name.size());
  for (const auto& l : lsa.links) len += 4 + static_cast<uint32_t>(l.name.size());
  Put16To(b, lsa.age);
  Put16To(b, static_cast<uint16_t>(len));
  Put32To(b, lsa.seq);
  Put16To(b, static_cast<uint16_t>(lsa.links.size()));
  Put16To(b, lsa.checksum);
  PutCString(b, lsa.name);
  for (const auto& l : lsa.links) {
    b.push_back(l.cost);
    b.push_back(l.role);
    b.push_back(l.state);
    PutCString(b, l.name);
  }
  return b;
}

// A version-2 LSU, trailer included.
inline Bytes V2Lsu(const std::string& sender, const std::vector<WireLsa>& lsas) {
  Bytes b = V2Header(4, sender, static_cast<uint32_t>(lsas.size()));
  for (const auto& l : lsas) {
    Bytes e = EncodeLsa(l);
    b.insert(b.end(), e.begin(), e.end());
  }
  b.push_back(0);
  return b;
}

// A version-2 DDP with the given summaries (links are not carried).
inline Bytes V2Ddp(const std::string& sender, uint8_t floodType, const std::vector<WireLsa>& lsas) {
  Bytes b = V2Header(1, sender, static_cast<uint32_t>(lsas.size()));
  b.push_back(floodType);
  for (auto l : lsas) {
    uint32_t len = 13 + static_cast<uint32_t>(l.name.size());
    for (const auto& k : l.links) len += 4 + static_cast<uint32_t>(k.name.size());
    Put16To(b, l.age);
    Put16To(b, static_cast<uint16_t>(len));
    Put32To(b, l.seq);
    Put16To(b, static_cast<uint16_t>(l.links.size()));
    Put16To(b, l.checksum);
    PutCString(b, l.name);
  }
  b.push_back(0);
  return b;
}

// A version-2 LSR or LSAck (type 3 or 5) naming `names`.
inline Bytes V2Names(uint8_t type, const std::string& sender, const std::vector<std::string>& names) {
  Bytes b = V2Header(type, sender, static_cast<uint32_t>(names.size()));
  for (const auto& n : names) PutCString(b, n);
  b.push_back(0);
  return b;
}

inline Bytes V2DdpAck(const std::string& sender) {
  Bytes b = V2Header(2, sender, 0);
  b.push_back(0);
  return b;
}

// A version-1 LSU entry without link records.
inline Bytes V1LsuEntry(const std::string& base, uint32_t seq, uint16_t age = 0) {
  Bytes b;
  Put16To(b, age);
  Put16To(b, 53);
  Put32To(b, seq);
  Bytes name(33, 0);
  memcpy(name.data(), base.data(), base.size() < 32 ? base.size() : 32);
  b.insert(b.end(), name.begin(), name.end());
  b.insert(b.end(), 12, 0);  // ten group flags and a 0 word
  return b;
}

// A packet as a node sent it, split into its header fields.
struct Parsed {
  bool ok = false;
  uint8_t version = 0;
  uint8_t type = 0;
  std::string sender;
  uint32_t count = 0;
  Bytes body;  // version 2: the trailer included
};

inline Parsed ParsePacket(const Bytes& p) {
  Parsed out;
  if (p.size() < 2) return out;
  out.version = p[0];
  out.type = p[1];
  if (p[0] == 1) {
    if (p.size() < 39) return out;
    out.sender.assign(reinterpret_cast<const char*>(&p[2]), strnlen(reinterpret_cast<const char*>(&p[2]), 32));
    out.count = Get32(&p[35]);
    out.body.assign(p.begin() + 39, p.end());
    out.ok = true;
  } else if (p[0] == 2) {
    size_t n = 2;
    while (n < p.size() && p[n] != 0) ++n;
    if (n + 5 > p.size()) return out;
    out.sender.assign(reinterpret_cast<const char*>(&p[2]), n - 2);
    out.count = Get32(&p[n + 1]);
    out.body.assign(p.begin() + static_cast<long>(n + 5), p.end());
    out.ok = true;
  }
  return out;
}

// Names carried by a version-2 LSR, LSAck, or the LSA names of a version-2
// LSU / DDP body (DDP bodies start behind the flood-type byte).
inline std::vector<std::string> V2NameList(const Parsed& p) {
  std::vector<std::string> out;
  size_t off = 0;
  for (uint32_t i = 0; i < p.count && off < p.body.size(); ++i) {
    const char* s = reinterpret_cast<const char*>(&p.body[off]);
    size_t n = strnlen(s, p.body.size() - off);
    out.emplace_back(s, n);
    off += n + 1;
  }
  return out;
}

struct SeenLsa {
  std::string name;
  uint16_t age = 0;
  uint16_t length = 0;
  uint32_t seq = 0;
  uint16_t links = 0;
  uint16_t checksum = 0;
};

// The summaries of a version-2 LSU (step = length field) or DDP (step =
// summary size, behind the flood-type byte).
inline std::vector<SeenLsa> V2Summaries(const Parsed& p) {
  std::vector<SeenLsa> out;
  const bool ddp = p.type == 1;
  size_t off = ddp ? 1 : 0;
  for (uint32_t i = 0; i < p.count && off + 13 <= p.body.size(); ++i) {
    SeenLsa s;
    const uint8_t* e = &p.body[off];
    s.age = Get16(e);
    s.length = Get16(e + 2);
    s.seq = Get32(e + 4);
    s.links = Get16(e + 8);
    s.checksum = Get16(e + 10);
    const char* nm = reinterpret_cast<const char*>(e + 12);
    s.name.assign(nm, strnlen(nm, p.body.size() - off - 12));
    out.push_back(s);
    off += ddp ? 13 + s.name.size() : (s.length ? s.length : 1);
  }
  return out;
}

}  // namespace prototest
