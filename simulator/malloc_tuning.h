// Allocator settings for a process that holds hundreds of plug-in copies.
#pragma once

#include <cstddef>

namespace sim {

// Blocks from this size on are mapped on their own.
constexpr size_t kOwnMappingFrom = 32 * 1024;

// Every copy keeps buffers of tens to hundreds of kilobytes that grow with
// the database (packet buffers, per-neighbour lists, message copies). Taken
// from the shared heap, the ones freed leave holes that stay resident and
// the untouched tail of a large reservation is paged in with its
// neighbours; mapped alone, a freed block goes back to the system at once
// and an unwritten tail costs nothing. glibc's own threshold starts at
// 128 KiB and climbs with every large block freed, so it is fixed here.
//
// Each mapping counts against the system's limit per process
// (vm.max_map_count, 65,530 by default), which the copies share: each
// loaded copy takes five. So at most a quarter of the limit goes to blocks
// mapped alone; past that, large blocks come from the heap as before.
// `maxMapCount` 0: the system's limit, read from /proc.
void TuneMallocForManyCopies(long maxMapCount = 0);

}  // namespace sim
