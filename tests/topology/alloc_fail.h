// Failure injection for operator new: this test program replaces it, and
// while a guard is armed the chosen allocations fail (throwing
// std::bad_alloc, or returning null for the nothrow forms).
#pragma once

namespace topo_alloc {

// Allocations numbered skip+1 .. skip+count under this guard fail.
class Guard {
 public:
  explicit Guard(int skip = 0, int count = 1);
  ~Guard();
  Guard(const Guard&) = delete;
  Guard& operator=(const Guard&) = delete;
  int Failed() const;  // allocations refused so far
};

}  // namespace topo_alloc
