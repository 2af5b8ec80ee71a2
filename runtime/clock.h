// Host-side control of the runtime's clock.
//
// Under the virtual clock, time moves only when the host says so, and
// CThread::Start starts no thread: the host drives each component through
// its DealMessage and OSPFWork slots itself, so that the same inputs give
// the same run. SleepX returns at once. Switch modes before any component
// starts; the mode is process-wide and shared by every loaded plug-in copy.
#pragma once

#include <cstdint>

#include "host/orvek_os.h"

namespace orvek {

ORVEK_OS_API void UseVirtualClock(bool on);
ORVEK_OS_API bool IsVirtualClock();
ORVEK_OS_API void SetVirtualTime(uint32_t ms);
ORVEK_OS_API void AdvanceVirtualTime(uint32_t ms);

}  // namespace orvek
