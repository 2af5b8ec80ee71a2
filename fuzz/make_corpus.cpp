// Writes the seed corpus of the packet fuzzer: one valid packet of each
// type and version, and a few raw bodies in the fuzzer's body mode.
//   make_corpus <directory>
#include <cstdio>
#include <string>
#include <vector>

#include "fuzz/seed_file.h"
#include "tests/packets/wire_builder.h"

namespace {

using seedfile::Names;
using seedfile::Write;
using wire::Bytes;

// Body mode: selector byte (high bit, version bit 4, check in bits 0-1),
// a 16-bit count, then the body.
Bytes RawBody(uint8_t check, bool version1, uint16_t count, const Bytes& body) {
  Bytes b{static_cast<uint8_t>(0x80 | (version1 ? 4 : 0) | check)};
  wire::U16(b, count);
  wire::Cat(b, body);
  return b;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    fprintf(stderr, "usage: %s <directory>\n", argv[0]);
    return 2;
  }
  const std::string dir = argv[1];
  const wire::Link b{"b#2"}, c{"c", 1, 1, 1};
  const struct {
    const char* name;
    Bytes bytes;
  } seeds[] = {
      {"v2_ddp", wire::V2Packet(1, "a#1", 2,
                                wire::Join({Bytes{2}, wire::V2Summary("a#1", 5, 2),
                                            wire::V2Summary("b#2", 3600)}))},
      {"v1_ddp", wire::V1Packet(1, "a", 1, wire::V1Summary("a", 10))},
      {"v2_ddpack", wire::V2Packet(2, "a#1", 0, {})},
      {"v1_ddpack", wire::V1Header(2, "a", 0)},
      {"v2_lsr", wire::V2Packet(3, "a#1", 2, Names({"b#2", "c"}))},
      {"v1_lsr", wire::V1Packet(3, "a", 2, wire::Join({wire::V1Name("b"), wire::V1Name("c")}))},
      {"v2_lsu",
       wire::V2Packet(4, "a#1", 2,
                      wire::Join({wire::V2Lsa("a#1", {b, c}, 7), wire::V2Lsa("b#2", {}, 3600)}))},
      {"v1_lsu",
       wire::V1Packet(4, "a", 2, wire::Join({wire::V1Lsa("a", {"b", "c"}), wire::V1Lsa("b", {})}))},
      {"v2_lsack", wire::V2Packet(5, "a#1", 2, Names({"b#2", "c"}))},
      {"v1_lsack", wire::V1Packet(5, "a", 2, wire::Join({wire::V1Name("b"), wire::V1Name("c")}))},
      {"raw_v2_lsu", RawBody(2, false, 1, wire::Join({wire::V2Lsa("x#1", {b}), Bytes{0}}))},
      {"raw_v1_lsu", RawBody(2, true, 1, wire::V1Lsa("x", {"y"}))},
      {"raw_v2_ddp",
       RawBody(0, false, 1, wire::Join({Bytes{0}, wire::V2Summary("x#1"), Bytes{0}}))},
      {"raw_v1_lsr", RawBody(1, true, 2, wire::Join({wire::V1Name("x"), wire::V1Name("y")}))},
  };
  for (const auto& s : seeds) {
    if (!Write(dir, s.name, s.bytes)) {
      fprintf(stderr, "cannot write %s/%s\n", dir.c_str(), s.name);
      return 1;
    }
  }
  return 0;
}
