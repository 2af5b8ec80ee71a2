// The bus between the nodes: packets in flight, ordered by delivery time,
// with the faults of their link applied when they are sent.
#pragma once

#include <cstdint>
#include <queue>
#include <vector>

#include "simulator/faults.h"
#include "simulator/rng.h"
#include "simulator/stats.h"

namespace sim {

struct InFlight {
  uint64_t dueMs = 0;
  uint64_t seq = 0;  // send order: breaks ties, so delivery order is fixed
  int from = -1;     // node indices
  int to = -1;
  int link = -1;
  uint64_t linkEpoch = 0;  // the link's epoch when sent; a later one drops it
  int32_t msgType = 0;
  std::vector<uint8_t> bytes;
};

class Bus {
 public:
  // Applies the faults and queues what survives; nowMs is the send time.
  // Delivery is never before the next step (nowMs + 1 at least).
  void Send(InFlight packet, uint64_t nowMs, const FaultPlan& faults, uint32_t stepMs, Rng& rng,
            BusStats& stats);
  // True and the next packet due at or before nowMs, in (due, seq) order.
  bool PopDue(uint64_t nowMs, InFlight* out);
  size_t InFlightCount() const { return m_queue.size(); }
  void Clear();

 private:
  struct Later {
    bool operator()(const InFlight& x, const InFlight& y) const {
      return x.dueMs != y.dueMs ? x.dueMs > y.dueMs : x.seq > y.seq;
    }
  };
  std::priority_queue<InFlight, std::vector<InFlight>, Later> m_queue;
  uint64_t m_nextSeq = 0;
};

}  // namespace sim
