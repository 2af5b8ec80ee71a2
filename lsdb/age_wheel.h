// The aging wheel: 3601 bins indexed by a cyclic 16-bit clock.
//
// An LSA sits in the bin whose index is the clock value at which its age
// was 0. Module-wide state, one instance per loaded copy of the library.
// Changed by the work thread under the database lock; read by reports
// under the same lock.
#pragma once

#include <cstdint>

class CLSA;

constexpr int kAgeBins = 3601;

extern uint16_t g_wAgeClock;
// Each bin's first LSA by slot number (kNoLsaSlot: empty); AgeBinFirst
// gives the LSA itself.
extern uint32_t g_AgeWheel[kAgeBins];
CLSA* AgeBinFirst(int bin);

// Puts the LSA into the bin of its m_wAge (unlinking it first if needed);
// an LSA at MaxAge only records the clock in m_wBin. Bins link slot numbers
// of the record slab: an LSA not made by `new` (one on the stack) is left
// as it was, in no bin.
void AgeBinLink(CLSA* lsa);
// Takes the LSA out of its bin, if it is in one.
void AgeBinUnlink(CLSA* lsa);
// Empties every bin (clearing the in-bin flag and links of every LSA found)
// and sets the clock to 0.
void AgeWheelReset();
// Aging ticks since the clock read `stamp` (0..3600), across its wrap.
inline uint16_t AgeTicksSince(uint16_t stamp) {
  return static_cast<uint16_t>(g_wAgeClock >= stamp ? g_wAgeClock - stamp
                                                    : g_wAgeClock + kAgeBins - stamp);
}
