#include "simulator/packet_buffers.h"

#include <cstddef>
#include <utility>

namespace sim {

namespace {

// A thread's share of a pass rarely has more packets in hand at once; a
// large buffer (a cold start's long updates) is given back rather than kept.
constexpr size_t kMaxKept = 256;
constexpr size_t kMaxKeptBytes = 4096;

thread_local std::vector<std::vector<uint8_t>> t_kept;

}  // namespace

std::vector<uint8_t> TakePacketBuffer() {
  if (t_kept.empty()) return {};
  std::vector<uint8_t> buffer = std::move(t_kept.back());
  t_kept.pop_back();
  return buffer;
}

void KeepPacketBuffer(std::vector<uint8_t> buffer) {
  if (buffer.capacity() == 0 || buffer.capacity() > kMaxKeptBytes || t_kept.size() >= kMaxKept)
    return;
  buffer.clear();
  t_kept.push_back(std::move(buffer));
}

}  // namespace sim
