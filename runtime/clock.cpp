// The runtime's clock and sleep, and the host's virtual clock.
//
// The real clock counts monotonic milliseconds from the moment this
// library was loaded. The virtual clock is one process-wide state, shared
// by every plug-in copy that links this library; atomics make it safe to
// read from any thread.
#include "runtime/clock.h"

#include <atomic>
#include <chrono>
#include <thread>

namespace {

using Steady = std::chrono::steady_clock;

const Steady::time_point g_loadTime = Steady::now();
std::atomic<bool> g_bVirtual{false};
std::atomic<uint32_t> g_dwVirtualMs{0};

}  // namespace

uint32_t GetTimeSinceStart() {
  if (g_bVirtual.load(std::memory_order_acquire))
    return g_dwVirtualMs.load(std::memory_order_acquire);
  const auto elapsed = Steady::now() - g_loadTime;
  return static_cast<uint32_t>(
      std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count());
}

void SleepX(uint32_t ms) {
  if (g_bVirtual.load(std::memory_order_acquire)) return;
  std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

namespace orvek {

void UseVirtualClock(bool on) { g_bVirtual.store(on, std::memory_order_release); }

bool IsVirtualClock() { return g_bVirtual.load(std::memory_order_acquire); }

void SetVirtualTime(uint32_t ms) { g_dwVirtualMs.store(ms, std::memory_order_release); }

void AdvanceVirtualTime(uint32_t ms) {
  g_dwVirtualMs.fetch_add(ms, std::memory_order_acq_rel);
}

}  // namespace orvek
