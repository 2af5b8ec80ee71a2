// The runtime's clock and sleep on Windows, and the host's virtual clock.
//
// The real clock counts milliseconds of the performance counter from the
// moment this library was loaded. The virtual clock is one process-wide
// state, shared by every plug-in copy that links this library; atomics
// make it safe to read from any thread.
#include <windows.h>

#include <atomic>

#include "runtime/clock.h"

namespace {

int64_t Counter() {
  LARGE_INTEGER now;
  QueryPerformanceCounter(&now);  // cannot fail on XP and later
  return now.QuadPart;
}

int64_t Frequency() {
  LARGE_INTEGER f;
  QueryPerformanceFrequency(&f);
  return f.QuadPart;
}

const int64_t g_nFrequency = Frequency();
const int64_t g_nLoadCount = Counter();
std::atomic<bool> g_bVirtual{false};
std::atomic<uint32_t> g_dwVirtualMs{0};

uint32_t RealMs() {
  const int64_t ticks = Counter() - g_nLoadCount;
  // Split so that ticks * 1000 cannot overflow however long the process runs.
  const int64_t ms = ticks / g_nFrequency * 1000 + ticks % g_nFrequency * 1000 / g_nFrequency;
  return static_cast<uint32_t>(ms);
}

}  // namespace

uint32_t GetTimeSinceStart() {
  if (g_bVirtual.load(std::memory_order_acquire))
    return g_dwVirtualMs.load(std::memory_order_acquire);
  return RealMs();
}

// Sleep may wake a timer tick early against the performance counter; the
// loop makes the clock show at least `ms` more on return.
void SleepX(uint32_t ms) {
  if (g_bVirtual.load(std::memory_order_acquire)) return;
  const uint32_t start = RealMs();
  for (uint32_t elapsed = 0; elapsed < ms; elapsed = RealMs() - start) Sleep(ms - elapsed);
}

namespace orvek {

void UseVirtualClock(bool on) { g_bVirtual.store(on, std::memory_order_release); }

bool IsVirtualClock() { return g_bVirtual.load(std::memory_order_acquire); }

void SetVirtualTime(uint32_t ms) { g_dwVirtualMs.store(ms, std::memory_order_release); }

void AdvanceVirtualTime(uint32_t ms) {
  g_dwVirtualMs.fetch_add(ms, std::memory_order_acq_rel);
}

}  // namespace orvek
