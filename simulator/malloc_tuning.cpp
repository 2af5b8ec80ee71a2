/*
 * Sets two process-wide glibc malloc limits, the size from which a block gets its own mapping and
 * the number of such mappings; without glibc the call does nothing.
 */
#include "simulator/malloc_tuning.h"

#include <fstream>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace sim {

namespace {

constexpr long kDefaultMaxMapCount = 65530;

[[maybe_unused]] long MaxMapCount() {
  std::ifstream in("/proc/sys/vm/max_map_count");
  long n = 0;
  return in >> n && n > 0 ? n : kDefaultMaxMapCount;
}

}  // namespace

void TuneMallocForManyCopies(long maxMapCount) {
#if defined(__GLIBC__)
  const long budget = (maxMapCount > 0 ? maxMapCount : MaxMapCount()) / 4;
  mallopt(M_MMAP_THRESHOLD, static_cast<int>(kOwnMappingFrom));
  // mallopt takes an int, hence the cap; 65530 / 4 gives 16382.
  mallopt(M_MMAP_MAX, budget > 0x7fffffffL ? 0x7fffffff : static_cast<int>(budget));
#else
  (void)maxMapCount;
#endif
}

}  // namespace sim
