// The simulator's allocator setting: blocks from the threshold on get their
// own mapping (returned to the system when freed), smaller ones stay in the
// heap.
#include "simulator/malloc_tuning.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

#if defined(__SANITIZE_ADDRESS__)
#define OSPF_MALLOC_REPLACED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define OSPF_MALLOC_REPLACED 1
#endif
#endif

namespace sim {
namespace {

// A block is mapped alone only when the heap has no free room for it, so
// each size is allocated more often than the heap's free bytes could hold:
// those beyond must be mapped.
TEST(MallocTuning, BlocksFromTheThresholdOnAreMappedAlone) {
#if !defined(__GLIBC__) || defined(OSPF_MALLOC_REPLACED)
  GTEST_SKIP() << "needs glibc's own allocator";
#else
  TuneMallocForManyCopies();
  constexpr size_t kBeyondFreeRoom = 16;
  const struct {
    size_t bytes;
    bool mapped;
  } cases[] = {
      {kOwnMappingFrom / 2, false},
      {kOwnMappingFrom, true},
      {100 * 1024, true},  // below glibc's default threshold of 128 KiB
  };
  for (const auto& c : cases) {
    const struct mallinfo2 before = mallinfo2();
    const size_t fitting = before.fordblks / c.bytes;
    std::vector<char*> blocks;
    for (size_t i = 0; i < fitting + kBeyondFreeRoom; ++i) {
      char* p = static_cast<char*>(std::malloc(c.bytes));
      ASSERT_NE(p, nullptr);
      p[c.bytes - 1] = 1;  // used, so the pair is not optimised away
      blocks.push_back(p);
    }
    const size_t mapped = mallinfo2().hblks - before.hblks;
    for (char* p : blocks) std::free(p);
    if (c.mapped) {
      EXPECT_GE(mapped, kBeyondFreeRoom) << c.bytes << " bytes";
    } else {
      EXPECT_EQ(mapped, 0u) << c.bytes << " bytes";
    }
    EXPECT_EQ(mallinfo2().hblks, before.hblks) << c.bytes << " bytes: mappings returned";
  }
#endif
}

// Past its share of the mapping limit, a large block comes from the heap
// rather than failing: a few thousand copies must not run out of mappings.
TEST(MallocTuning, BlocksBeyondTheMappingBudgetComeFromTheHeap) {
#if !defined(__GLIBC__) || defined(OSPF_MALLOC_REPLACED)
  GTEST_SKIP() << "needs glibc's own allocator";
#else
  constexpr long kLimit = 64;  // a budget of 16 blocks
  const size_t before = mallinfo2().hblks;
  TuneMallocForManyCopies(kLimit + 4 * static_cast<long>(before));
  // As above: more than the heap's free room holds, so that some must be
  // mapped where the budget allows it.
  const size_t count = mallinfo2().fordblks / (2 * kOwnMappingFrom) + 48;
  std::vector<char*> blocks;
  for (size_t i = 0; i < count; ++i) {
    char* p = static_cast<char*>(std::malloc(2 * kOwnMappingFrom));
    ASSERT_NE(p, nullptr);
    p[0] = 1;
    blocks.push_back(p);
  }
  const size_t mapped = mallinfo2().hblks - before;
  for (char* p : blocks) std::free(p);
  TuneMallocForManyCopies();
  EXPECT_GE(mapped, 1u);  // the threshold still applies
  EXPECT_LE(mapped, static_cast<size_t>(kLimit / 4));
#endif
}

}  // namespace
}  // namespace sim
