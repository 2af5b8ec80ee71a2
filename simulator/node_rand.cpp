#include "simulator/node_rand.h"

#include <atomic>
#include <cstdlib>

#include "simulator/rng.h"

namespace {

thread_local sim::RandState* t_current = nullptr;
std::atomic<uint64_t> g_shared{1};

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
    next = t_current->value += sim::kSplitMixStep;
  } else {
    next = g_shared.fetch_add(sim::kSplitMixStep) + sim::kSplitMixStep;
  }
  return static_cast<int>(sim::SplitMix(next) % (static_cast<uint64_t>(RAND_MAX) + 1));
}

extern "C" __attribute__((visibility("default"))) void srand(unsigned seed) noexcept {
  if (t_current != nullptr) {
    t_current->value = seed;
  } else {
    g_shared.store(seed);
  }
}
