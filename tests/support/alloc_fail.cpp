#include "tests/support/alloc_fail.h"

#include <atomic>
#include <cstdlib>
#include <new>

namespace {

std::atomic<bool> g_armed{false};
std::atomic<int> g_skip{0};
std::atomic<int> g_count{0};
std::atomic<int> g_failed{0};

bool ShouldFail() {
  if (!g_armed.load()) return false;
  if (g_skip.fetch_sub(1) > 0) return false;
  if (g_count.fetch_sub(1) > 0) {
    g_failed.fetch_add(1);
    return true;
  }
  return false;
}

void* Allocate(std::size_t n) {
  if (ShouldFail()) return nullptr;
  return std::malloc(n ? n : 1);
}

}  // namespace

namespace alloc_fail {

Guard::Guard(int skip, int count) {
  g_skip = skip;
  g_count = count;
  g_failed = 0;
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
