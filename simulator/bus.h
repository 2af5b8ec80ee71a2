// The bus between the nodes: packets in flight, ordered by delivery time,
// with the faults of their link applied when they are sent.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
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
  size_t InFlightCount() const { return m_nCount; }
  void Clear();

 private:
  // The packets due at one time, in send order from `head` on.
  struct Due {
    std::vector<InFlight> packets;
    size_t head = 0;
  };
  void Queue(InFlight packet);

  // By due time. Sequence numbers rise with every packet queued, so each
  // time's packets, appended as they come, are in (due, seq) order.
  std::map<uint64_t, Due> m_due;
  std::vector<InFlight> m_spare;  // a drained time's storage, for the next
  size_t m_nCount = 0;
  uint64_t m_nextSeq = 0;
};

}  // namespace sim
