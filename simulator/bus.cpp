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
    // The copy's number is the lower: queued first, should both be due at once.
    Queue(std::move(copy));
    Queue(std::move(p));
    return;
  }
  p.seq = m_nextSeq++;
  Queue(std::move(p));
}

void Bus::Queue(InFlight p) {
  auto [it, added] = m_due.try_emplace(p.dueMs);
  if (added) it->second.packets.swap(m_spare);
  it->second.packets.push_back(std::move(p));
  ++m_nCount;
}

bool Bus::PopDue(uint64_t nowMs, InFlight* out) {
  if (m_due.empty() || m_due.begin()->first > nowMs) return false;
  Due& due = m_due.begin()->second;
  *out = std::move(due.packets[due.head++]);
  --m_nCount;
  if (due.head == due.packets.size()) {
    due.packets.clear();
    if (due.packets.capacity() > m_spare.capacity()) m_spare.swap(due.packets);
    m_due.erase(m_due.begin());
  }
  return true;
}

void Bus::Clear() {
  m_due.clear();
  m_nCount = 0;
}

}  // namespace sim
