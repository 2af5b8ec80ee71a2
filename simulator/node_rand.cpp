#include "simulator/node_rand.h"

#include <atomic>
#include <cstdlib>

namespace {

constexpr uint64_t kGolden = 0x9E3779B97F4A7C15ull;

thread_local sim::RandState* t_current = nullptr;
std::atomic<uint64_t> g_shared{1};

// splitmix64's output function: every state gives a well-mixed word.
uint64_t Mix(uint64_t z) {
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  return z ^ (z >> 31);
}

}  // namespace

namespace sim {

NodeRandScope::NodeRandScope(RandState* state) : m_pBefore(t_current) { t_current = state; }

NodeRandScope::~NodeRandScope() { t_current = m_pBefore; }

}  // namespace sim

// Interpose the C library's pair for everything in the process, the loaded
// plug-in copies included. Values lie in [0, RAND_MAX] as the C library's do.
extern "C" __attribute__((visibility("default"))) int rand() noexcept {
  uint64_t next;
  if (t_current != nullptr) {
    next = t_current->value += kGolden;
  } else {
    next = g_shared.fetch_add(kGolden) + kGolden;
  }
  return static_cast<int>(Mix(next) % (static_cast<uint64_t>(RAND_MAX) + 1));
}

extern "C" __attribute__((visibility("default"))) void srand(unsigned seed) noexcept {
  if (t_current != nullptr) {
    t_current->value = seed;
  } else {
    g_shared.store(seed);
  }
}
