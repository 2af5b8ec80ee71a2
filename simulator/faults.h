// What the bus does to the packets on a link. Every probability is drawn
// per packet and per direction from the run's one seeded generator.
#pragma once

#include <cstdint>
#include <string>

namespace sim {

struct FaultPlan {
  double loss = 0.0;        // the packet is dropped
  double duplicate = 0.0;   // a second copy is delivered one step later
  double reorder = 0.0;     // the packet is held back up to reorderMs
  double corrupt = 0.0;     // one byte of the packet is changed
  uint32_t delayMs = 0;     // added to every packet
  uint32_t jitterMs = 0;    // up to this much more, uniform
  uint32_t reorderMs = 300;

  // "" when every value is in range, else what is wrong.
  std::string Check() const;
};

}  // namespace sim
