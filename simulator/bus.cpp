#include "simulator/bus.h"

#include <algorithm>

namespace sim {

void Bus::Send(InFlight p, uint64_t nowMs, const FaultPlan& f, uint32_t stepMs, Rng& rng,
               BusStats& stats) {
  // Every draw is made whatever the settings, so that changing one
  // probability does not shift the random stream of the others.
  const bool lose = rng.Chance(f.loss);
  const bool dup = rng.Chance(f.duplicate);
  const bool reorder = rng.Chance(f.reorder);
  const bool corrupt = rng.Chance(f.corrupt);
  const uint64_t jitter = rng.Below(static_cast<uint64_t>(f.jitterMs) + 1);
  const uint64_t hold = rng.Below(static_cast<uint64_t>(f.reorderMs) + 1);
  const uint64_t where = rng.Next();
  const uint8_t flip = static_cast<uint8_t>(1u + rng.Below(255));
  if (lose) {
    stats.lost.Add(p.bytes.size());
    return;
  }
  if (corrupt && !p.bytes.empty()) {
    p.bytes[where % p.bytes.size()] ^= flip;
    stats.corrupted.Add(p.bytes.size());
  }
  uint64_t delay = f.delayMs + jitter;
  if (reorder) {
    delay += hold;
    stats.reordered.Add(p.bytes.size());
  }
  p.dueMs = nowMs + std::max<uint64_t>(delay, 1);
  if (dup) {
    InFlight copy = p;
    copy.dueMs = p.dueMs + stepMs;
    copy.seq = m_nextSeq++;
    stats.duplicated.Add(copy.bytes.size());
    p.seq = m_nextSeq++;
    m_queue.push(std::move(p));
    m_queue.push(std::move(copy));
    return;
  }
  p.seq = m_nextSeq++;
  m_queue.push(std::move(p));
}

bool Bus::PopDue(uint64_t nowMs, InFlight* out) {
  if (m_queue.empty() || m_queue.top().dueMs > nowMs) return false;
  // The ordering reads only dueMs and seq, which a move leaves intact.
  *out = std::move(const_cast<InFlight&>(m_queue.top()));
  m_queue.pop();
  return true;
}

void Bus::Clear() {
  while (!m_queue.empty()) m_queue.pop();
}

}  // namespace sim
