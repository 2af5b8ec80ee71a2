// Deterministic calendar time for the plug-in copies.
//
// Each copy seeds rand() from time(nullptr) when its component is
// constructed, and draws own-LSA checksums and refresh intervals from it
// (rand() itself is the simulator's too: node_rand.h). The simulator executables define time() themselves
// and export it (-Wl,--export-dynamic-symbol=time), so that every loaded
// copy binds to this definition: while a seed is set and the virtual clock
// is on, it answers a seed-derived value that differs on every call;
// otherwise the real calendar time.
#pragma once

#include <cstdint>

namespace sim {

void SetDeterministicTime(uint64_t seed);
void ClearDeterministicTime();
// Calls of time() answered from the seed so far (a link-time check that
// the override is in place: nonzero once a component was constructed).
uint64_t DeterministicTimeCalls();

}  // namespace sim
