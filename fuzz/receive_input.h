// The input language of the receive-path fuzzer, shared by the target and
// the tool that writes its seeds.
//
// Byte 0 configures the node: bits 0-1 flood_type, bit 2
// full_group_support, bit 3 k2_join_topo, bit 4 history, bit 5 start from
// an empty database (no prepared neighbours). Then records follow, each an
// op byte and an argument byte, until the input runs out:
//   OP_RAW     peer, u16 length, bytes: field 8 exactly as given
//   OP_PACKET  peer, header byte (bit 0 version 1, bits 1-3 type 1..5),
//              u32 count, u16 length, body: the header is written for the
//              peer, so the fuzzer spends its effort on bodies
//   OP_NBR     bits 0-2 peer, bits 3-4 plug-in type (o1, o2, k2, other),
//              bit 5 client, bit 6 down
//   OP_WORK    tenths of a second to let pass, then one work pass; with
//              bit 7 set, 8 passes 1.1 s apart (8 aging ticks); an input
//              gets at most 32 passes
//   OP_GROUP   group index (may be out of range), then a value byte
//   OP_QUERY   peer whose routes are asked for
//   OP_STOP    bit 0: the bus confirms registration, else withdraw
#pragma once

#include <cstdint>

namespace receivefuzz {

enum Op : uint8_t {
  OP_RAW = 0,
  OP_PACKET = 1,
  OP_NBR = 2,
  OP_WORK = 3,
  OP_GROUP = 4,
  OP_QUERY = 5,
  OP_STOP = 6,
  OP_COUNT = 7,
};

enum ConfigBit : uint8_t {
  CFG_FLOOD_MASK = 0x03,
  CFG_FULL_GROUP = 0x04,
  CFG_JOIN_TOPO = 0x08,
  CFG_HISTORY = 0x10,
  CFG_EMPTY = 0x20,
};

enum PluginType : uint8_t { PT_O1 = 0, PT_O2 = 1, PT_K2 = 2, PT_OTHER = 3 };

// The peers an input can name; "old" speaks version 1, "px" is served as a
// proxy, "me#1" is the node itself.
inline constexpr const char* kPeers[8] = {"ex#1", "up#1", "cl#1", "old",
                                          "px",   "k2#1", "new#2", "me#1"};
inline constexpr const char* kOwnApp = "me";
inline constexpr const char* kOwnId = "1";
inline constexpr const char* kOldArNames = "old;old2";
inline constexpr const char* kProxyNames = "px;p#1";

inline uint8_t NbrArg(uint8_t peer, PluginType type, bool client, bool down) {
  return static_cast<uint8_t>((peer & 7) | (type << 3) | (client ? 0x20 : 0) | (down ? 0x40 : 0));
}
inline uint8_t HeaderArg(uint8_t type, bool version1) {
  return static_cast<uint8_t>(((type - 1) << 1) | (version1 ? 1 : 0));
}

}  // namespace receivefuzz
