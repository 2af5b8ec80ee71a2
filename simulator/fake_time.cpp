#include "simulator/fake_time.h"

#include <atomic>
#include <ctime>

#include "runtime/clock.h"

namespace {

std::atomic<bool> g_active{false};
std::atomic<uint64_t> g_base{0};
std::atomic<uint64_t> g_calls{0};

time_t RealTime() {
  timespec ts{};
  clock_gettime(CLOCK_REALTIME, &ts);
  return ts.tv_sec;
}

}  // namespace

namespace sim {

void SetDeterministicTime(uint64_t seed) {
  // A plausible calendar time (2001..2033), different for every seed.
  g_base.store(1000000000ull + (seed * 2654435761ull) % 1000000000ull);
  g_calls.store(0);
  g_active.store(true);
}

void ClearDeterministicTime() { g_active.store(false); }

uint64_t DeterministicTimeCalls() { return g_calls.load(); }

}  // namespace sim

// Interposes the C library's time() for everything in the process,
// including the dynamically loaded plug-in copies.
extern "C" __attribute__((visibility("default"))) time_t time(time_t* out) noexcept {
  time_t now;
  if (g_active.load() && orvek::IsVirtualClock()) {
    // Odd steps so that successive seeds rarely coincide.
    now = static_cast<time_t>(g_base.load() + 7919ull * g_calls.fetch_add(1));
  } else {
    now = RealTime();
  }
  if (out) *out = now;
  return now;
}
