// XXX placeholder; the runtime replaces it.
#include "runtime/clock.h"
uint32_t GetTimeSinceStart() { return 0; }
void SleepX(uint32_t) {}
namespace orvek {
void UseVirtualClock(bool) {}
bool IsVirtualClock() { return false; }
void SetVirtualTime(uint32_t) {}
void AdvanceVirtualTime(uint32_t) {}
}  // namespace orvek
