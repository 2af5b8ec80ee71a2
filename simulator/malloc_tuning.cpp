#include "simulator/malloc_tuning.h"

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace sim {

void TuneMallocForManyCopies() {
#if defined(__GLIBC__)
  mallopt(M_MMAP_THRESHOLD, static_cast<int>(kOwnMappingFrom));
#endif
}

}  // namespace sim
