// Allocation-failure injection for the test program: the global operators
// new and delete are replaced (alloc_fail.cpp), and while a guard is armed
// chosen allocations fail (nothrow forms return null, the others throw).
#pragma once

#include <cstddef>

namespace alloc_fail {

// Counts allocations from now on; those numbered skip+1 .. skip+count fail.
class Guard {
 public:
  explicit Guard(int skip = 0, int count = 1);
  ~Guard();
  Guard(const Guard&) = delete;
  Guard& operator=(const Guard&) = delete;
  // Allocations refused so far under this guard.
  int Failed() const;
};

}  // namespace alloc_fail
