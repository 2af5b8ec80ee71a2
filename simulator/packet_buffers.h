// Packet buffers kept for reuse by the thread that freed them. A packet's
// bytes travel without a copy: out of the sender's message (which is given
// a kept buffer in their place), along the bus, into the receiver's message
// (whose former buffer is kept). A simulated hour moves millions of them.
//
// Thread safety: each thread has buffers of its own.
#pragma once

#include <cstdint>
#include <vector>

namespace sim {

// A kept buffer, empty, or a new one without storage when none is kept.
std::vector<uint8_t> TakePacketBuffer();
// Keeps the storage of `buffer` unless it is none, large, or one too many.
void KeepPacketBuffer(std::vector<uint8_t> buffer);

}  // namespace sim
