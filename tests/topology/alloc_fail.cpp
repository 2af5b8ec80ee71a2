/*
 * Replaces the program's global new and delete with malloc and free, so that a test can make
 * chosen allocations fail. Guards hold no state of their own: they set the shared counters that
 * each operator new consults, so a second guard restarts the count of the first.
 */
#include "alloc_fail.h"

#include <atomic>
#include <cstdlib>
#include <new>

namespace {

std::atomic<bool> g_armed{false};
std::atomic<int> g_skip{0};
std::atomic<int> g_left{0};
std::atomic<int> g_failed{0};

// fetch_sub yields the old value: with skip 2 and count 1, calls see 2, 1, 0, so the third fails.
// Unarmed calls leave the counters alone.
void* Allocate(std::size_t n) {
  if (g_armed.load() && g_skip.fetch_sub(1) <= 0 && g_left.fetch_sub(1) > 0) {
    g_failed.fetch_add(1);
    return nullptr;
  }
  // malloc(0) may return null, which would pass for a failure.
  return std::malloc(n != 0 ? n : 1);
}

void* AllocateOrThrow(std::size_t n) {
  void* p = Allocate(n);
  if (p == nullptr) throw std::bad_alloc();
  return p;
}

}  // namespace

namespace topo_alloc {

Guard::Guard(int skip, int count) {
  g_skip = skip;
  g_left = count;
  g_failed = 0;
  // Armed last, once the counters are set.
  g_armed = true;
}
Guard::~Guard() { g_armed = false; }
int Guard::Failed() const { return g_failed.load(); }

}  // namespace topo_alloc

void* operator new(std::size_t n) { return AllocateOrThrow(n); }
void* operator new[](std::size_t n) { return AllocateOrThrow(n); }
void* operator new(std::size_t n, const std::nothrow_t&) noexcept { return Allocate(n); }
void* operator new[](std::size_t n, const std::nothrow_t&) noexcept { return Allocate(n); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }
