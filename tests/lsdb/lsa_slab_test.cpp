// The record slab: slots that do not overlap, chunks given back as their
// records go, refused chunks, releases on another thread, and freed slots
// that the address sanitizer still guards.
#include <gtest/gtest.h>

#include <atomic>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "lsdb/lsa.h"
#include "lsdb/lsa_slab.h"
#include "tests/support/alloc_fail.h"

namespace {

std::string Name(int i) { return "slab-" + std::to_string(i) + "#1"; }

// Every test starts and ends with no record alive in this program.
class LsaSlab : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(LsaSlabFigures().live, 0u) << "a record outlived its test"; }
  void TearDown() override {
    for (TNode* n : nodes) delete n;
    nodes.clear();
    EXPECT_EQ(LsaSlabFigures().chunks, 0u);
  }
  void Make(int from, int to) {
    for (int i = from; i < to; ++i) nodes.push_back(new TNode(Name(i).c_str(), 0));
  }
  std::vector<TNode*> nodes;
};

// Records written in full keep their names however many chunks they span,
// each slot number names its own record, and slots of freed records are
// handed out again.
TEST_F(LsaSlab, SlotsDoNotOverlapAndAreReused) {
  Make(0, 3000);
  for (size_t i = 0; i < nodes.size(); ++i) {
    nodes[i]->m_dwSeq = static_cast<uint32_t>(i);
    nodes[i]->m_dwSpfSlot = static_cast<uint32_t>(i);  // the last bytes of a record
  }
  std::set<uint32_t> numbers;
  for (size_t i = 0; i < nodes.size(); ++i) {
    ASSERT_EQ(nodes[i]->Name(), Name(static_cast<int>(i)));
    ASSERT_EQ(nodes[i]->m_dwSeq, i);
    ASSERT_EQ(nodes[i]->m_dwSpfSlot, i);
    const uint32_t n = LsaSlotOf(nodes[i]);
    ASSERT_NE(n, kNoLsaSlot);
    ASSERT_EQ(LsaSlotAt(n), static_cast<void*>(nodes[i]));
    numbers.insert(n);
  }
  EXPECT_EQ(numbers.size(), nodes.size());
  EXPECT_EQ(LsaSlotAt(kNoLsaSlot), nullptr);
  const TLsaSlabFigures full = LsaSlabFigures();
  EXPECT_EQ(full.live, 3000u);
  for (size_t i = 0; i < nodes.size(); i += 2) delete nodes[i];
  std::vector<TNode*> kept;
  for (size_t i = 1; i < nodes.size(); i += 2) kept.push_back(nodes[i]);
  nodes = kept;
  Make(0, 1500);  // into the freed slots: no chunk more
  EXPECT_EQ(LsaSlabFigures().chunks, full.chunks);
}

// Chunks whose records have all gone go back, but for one spare; with no
// record left none is kept.
TEST_F(LsaSlab, EmptiedChunksGoBack) {
  Make(0, 4000);
  const uint32_t chunks = LsaSlabFigures().chunks;
  ASSERT_GT(chunks, 4u);
  // The newest records fill the newest chunks: dropping them empties those.
  for (int i = 0; i < 3000; ++i) {
    delete nodes.back();
    nodes.pop_back();
  }
  const TLsaSlabFigures after = LsaSlabFigures();
  EXPECT_EQ(after.live, 1000u);
  EXPECT_LT(after.chunks, chunks);
  EXPECT_LT(after.bytes, 1000u * sizeof(TNode) * 2);
  // Up and down across the last chunk's edge does not take a chunk each time.
  for (int round = 0; round < 50; ++round) {
    Make(0, 100);
    for (int i = 0; i < 100; ++i) {
      delete nodes.back();
      nodes.pop_back();
    }
  }
  EXPECT_LE(LsaSlabFigures().chunks, after.chunks + 1);
}

// A refused chunk makes `new` give null, both forms, and leaves the slab
// as it was: the next record gets its slot.
TEST_F(LsaSlab, RefusedChunkGivesNull) {
  {
    alloc_fail::Guard fail(0, 1000);
    EXPECT_EQ(new (std::nothrow) TNode("a#1", 0), nullptr);
    EXPECT_EQ(new TNode("b#1", 0), nullptr);
    EXPECT_GE(fail.Failed(), 2);
  }
  EXPECT_EQ(LsaSlabFigures().chunks, 0u);
  Make(0, 1);
  EXPECT_EQ(nodes[0]->Name(), Name(0));
  // With chunks held, only their free slots are given while the heap
  // refuses more.
  Make(1, 2000);
  const TLsaSlabFigures before = LsaSlabFigures();
  // Room for more records than the chunks have slots, taken before the
  // heap refuses.
  nodes.reserve(nodes.size() + before.bytes / sizeof(TNode));
  uint32_t made = 0;
  {
    alloc_fail::Guard fail(0, 1000000);
    while (TNode* n = new (std::nothrow) TNode("", 0)) {
      nodes.push_back(n);
      ++made;
    }
    EXPECT_GE(fail.Failed(), 1);
  }
  const TLsaSlabFigures after = LsaSlabFigures();
  EXPECT_EQ(after.chunks, before.chunks);
  EXPECT_EQ(after.live, before.live + made);
  Make(5000, 5001);
  EXPECT_EQ(nodes.back()->Name(), Name(5000));
}

// Records made on one thread and released on another while the first goes
// on making more (run under the thread sanitizer).
TEST_F(LsaSlab, ThreadedReleaseElsewhere) {
  constexpr int kRecords = 20000;
  std::vector<std::atomic<TNode*>> handed(kRecords);
  std::atomic<int> made{0};
  std::thread releaser([&] {
    for (int i = 0; i < kRecords; ++i) {
      while (made.load(std::memory_order_acquire) <= i) std::this_thread::yield();
      delete handed[i].load(std::memory_order_relaxed);
    }
  });
  for (int i = 0; i < kRecords; ++i) {
    handed[i].store(new TNode(Name(i).c_str(), 0), std::memory_order_relaxed);
    made.store(i + 1, std::memory_order_release);
  }
  releaser.join();
  EXPECT_EQ(LsaSlabFigures().live, 0u);
}

#if defined(__SANITIZE_ADDRESS__)
#define SLAB_TEST_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define SLAB_TEST_ASAN 1
#endif
#endif

// A freed record's slot is poisoned until it is handed out again.
TEST_F(LsaSlab, UseAfterFreeIsCaught) {
#if defined(SLAB_TEST_ASAN)
  Make(0, 2);  // the first keeps its chunk alive
  TNode* gone = nodes.back();
  nodes.pop_back();
  delete gone;
  EXPECT_DEATH(
      { [[maybe_unused]] volatile uint32_t seq = gone->m_dwSeq; }, "use-after-poison");
#else
  GTEST_SKIP() << "only the address sanitizer sees poisoned slots";
#endif
}

}  // namespace
