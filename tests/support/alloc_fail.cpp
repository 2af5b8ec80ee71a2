/*
 * Replaces the program's global new and delete so that a test can make chosen allocations fail. A
 * Guard sets the shared counters and arms them; every new then asks ShouldFail before it reaches
 * the C allocator, and the throwing forms turn a null result into bad_alloc. The state belongs to
 * the whole process: allocations on any thread use up the counts, and a second Guard would
 * overwrite the first.
 */
#include "tests/support/alloc_fail.h"

#include <atomic>
#include <cstdlib>
#if defined(_WIN32)
#include <malloc.h>
#endif
#include <new>

namespace {

std::atomic<bool> g_armed{false};
std::atomic<int> g_skip{0};
std::atomic<int> g_count{0};
std::atomic<int> g_failed{0};

bool ShouldFail() {
  if (!g_armed.load()) return false;
  // fetch_sub returns the value before the subtraction. With skip 2 and count 1, calls one and two
  // pass, the third fails and the fourth passes again.
  if (g_skip.fetch_sub(1) > 0) return false;
  if (g_count.fetch_sub(1) > 0) {
    g_failed.fetch_add(1);
    return true;
  }
  return false;
}

void* Allocate(std::size_t n) {
  if (ShouldFail()) return nullptr;
  // malloc(0) may return null, which would look like a failure, so at least one byte is requested.
  return std::malloc(n ? n : 1);
}

void* AllocateAligned(std::size_t n, std::align_val_t align) {
  if (ShouldFail()) return nullptr;
#if defined(_WIN32)
  return _aligned_malloc(n ? n : 1, static_cast<std::size_t>(align));
#else
  void* p = nullptr;
  // posix_memalign reports failure by its result, not through the pointer, so the result decides
  // what is returned.
  return posix_memalign(&p, static_cast<std::size_t>(align), n ? n : 1) == 0 ? p : nullptr;
#endif
}

void FreeAligned(void* p) {
#if defined(_WIN32)
  // Memory from _aligned_malloc must not go to free.
  _aligned_free(p);
#else
  std::free(p);
#endif
}

}  // namespace

namespace alloc_fail {

Guard::Guard(int skip, int count) {
  g_skip = skip;
  g_count = count;
  g_failed = 0;
  // Armed last, so that no allocation meets half-set counters.
  g_armed = true;
}
Guard::~Guard() { g_armed = false; }
int Guard::Failed() const { return g_failed.load(); }

}  // namespace alloc_fail

void* operator new(std::size_t n) {
  void* p = Allocate(n);
  if (!p) throw std::bad_alloc();
  return p;
}
void* operator new[](std::size_t n) {
  void* p = Allocate(n);
  if (!p) throw std::bad_alloc();
  return p;
}
void* operator new(std::size_t n, const std::nothrow_t&) noexcept { return Allocate(n); }
void* operator new[](std::size_t n, const std::nothrow_t&) noexcept { return Allocate(n); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }
void* operator new(std::size_t n, std::align_val_t align) {
  void* p = AllocateAligned(n, align);
  if (!p) throw std::bad_alloc();
  return p;
}
void* operator new(std::size_t n, std::align_val_t align, const std::nothrow_t&) noexcept {
  return AllocateAligned(n, align);
}
void operator delete(void* p, std::align_val_t) noexcept { FreeAligned(p); }
void operator delete(void* p, std::size_t, std::align_val_t) noexcept { FreeAligned(p); }
void operator delete(void* p, std::align_val_t, const std::nothrow_t&) noexcept { FreeAligned(p); }
