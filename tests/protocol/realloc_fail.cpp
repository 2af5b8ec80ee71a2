/*
 * Defines a realloc that returns null for a chosen run of calls while a guard is armed and hands
 * the others to the next definition dlsym finds. Guards share one set of global counters, so their
 * lifetimes must not overlap, and that includes the one Active() makes.
 */
#include "tests/protocol/realloc_fail.h"

#include <dlfcn.h>

#include <atomic>
#include <cstddef>
#include <cstdlib>

namespace {

std::atomic<bool> g_armed{false};
std::atomic<int> g_skip{0};
std::atomic<int> g_count{0};
std::atomic<int> g_failed{0};
std::atomic<int> g_calls{0};

using ReallocFn = void* (*)(void*, size_t);

ReallocFn Next() {
  static ReallocFn next = reinterpret_cast<ReallocFn>(dlsym(RTLD_NEXT, "realloc"));
  return next;
}

bool ShouldFail() {
  if (!g_armed.load()) return false;
  g_calls.fetch_add(1);
  // With skip 2 and count 1, calls one and two see 2 and 1 and pass, the third fails, and later
  // ones find both counters used up.
  if (g_skip.fetch_sub(1) > 0) return false;
  if (g_count.fetch_sub(1) > 0) {
    g_failed.fetch_add(1);
    return true;
  }
  return false;
}

}  // namespace

namespace realloc_fail {

bool Active() {
  // Called through a volatile pointer so the compiler cannot reason about
  // the call and drop it.
  void* (*volatile call)(void*, size_t) = &realloc;
  void* block;
  {
    Guard probe(0, 1);
    block = call(nullptr, 1);
  }
  if (block == nullptr) return true;
  free(block);
  return false;
}

Guard::Guard(int skip, int count) {
  Next();  // resolved before arming
  g_skip = skip;
  g_count = count;
  g_failed = 0;
  g_calls = 0;
  // Armed last, so no call is counted against half-set numbers.
  g_armed = true;
}
Guard::~Guard() { g_armed = false; }
int Guard::Failed() const { return g_failed.load(); }
int Guard::Calls() const { return g_calls.load(); }

}  // namespace realloc_fail

extern "C" void* realloc(void* block, size_t size) {
  if (ShouldFail()) return nullptr;
  return Next()(block, size);
}
