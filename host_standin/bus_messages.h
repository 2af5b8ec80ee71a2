// Builders for the bus messages a host delivers to a component. Each
// returns a new message holding one reference (the caller's), or null when
// memory is short.
#pragma once

#include <cstdint>
#include <vector>

#include "host_standin/message.h"

namespace standin {

// Type 3: neighbour `peer` up (down = false) or down, that came through the
// plug-in type `pluginType` (field 100 position 2); role 0 server, 1 client.
StandinMessage* MakeNeighbourEvent(const char* peer, const char* pluginType, int32_t role,
                                   bool down);
// Type 4: an OSPF packet from `peer` (field 30), bytes in field 8.
StandinMessage* MakePacketMessage(const char* peer, const void* bytes, int32_t len);
// The same with the bytes in `bytes` moved in without a copy; `bytes` is
// left with the storage the message's field held before, emptied, for reuse.
StandinMessage* MakePacketMessage(const char* peer, std::vector<uint8_t>& bytes);
// Type 2: the bus confirms the registration.
StandinMessage* MakeRegisterConfirm();
// Type 11: group `index` gets flag `value`.
StandinMessage* MakeGroupFlag(int32_t index, int32_t value);
// Any type, with only field 5 written.
StandinMessage* MakeTyped(int32_t type);

}  // namespace standin
