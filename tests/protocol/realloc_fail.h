// Failure injection for the packet buffer, which grows by realloc: this test
// program interposes realloc, and while a guard is armed the chosen calls
// fail (return null, leaving the block as it was).
#pragma once

namespace realloc_fail {

// Whether this program's realloc is the one called: false when a tool that
// replaces the allocator (valgrind) runs it, and no guard can fail a call.
bool Active();

// From now on, reallocs numbered skip+1 .. skip+count fail.
class Guard {
 public:
  explicit Guard(int skip = 0, int count = 1);
  ~Guard();
  Guard(const Guard&) = delete;
  Guard& operator=(const Guard&) = delete;
  int Failed() const;  // reallocs refused under this guard
  int Calls() const;   // reallocs seen under this guard
};

}  // namespace realloc_fail
