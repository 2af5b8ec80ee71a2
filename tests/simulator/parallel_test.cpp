// The pieces that let a pass step nodes on several threads: the pool that
// hands out node indices, and the per-node rand() streams.
#include <gtest/gtest.h>

#include <atomic>
#include <climits>
#include <cstdlib>
#include <vector>

#include "simulator/node_rand.h"
#include "simulator/step_pool.h"

namespace sim {
namespace {

TEST(StepPoolThreaded, EveryIndexOnceInEveryPass) {
  for (int threads : {2, 4}) {
    StepPool pool(threads);
    for (size_t count : {0u, 1u, 7u, 8u, 9u, 1000u}) {
      std::vector<std::atomic<int>> seen(count);
      const std::function<void(size_t)> work = [&](size_t i) { seen[i].fetch_add(1); };
      for (int pass = 0; pass < 3; ++pass) pool.Run(count, work);
      for (size_t i = 0; i < count; ++i) {
        ASSERT_EQ(seen[i].load(), 3) << threads << " threads, " << count << " indices, index " << i;
      }
    }
  }
}

std::vector<int> Draws(int n) {
  std::vector<int> out;
  for (int i = 0; i < n; ++i) out.push_back(rand());
  return out;
}

// A node's draws depend on its own seed and calls alone, whatever is drawn
// elsewhere in between; this program's own rand() is the simulator's.
TEST(NodeRand, EachStateIsAStreamOfItsOwn) {
  RandState a, b;
  std::vector<int> alone;
  {
    NodeRandScope in(&a);
    srand(7);
    alone = Draws(6);
  }
  RandState again;
  std::vector<int> mixed;
  {
    NodeRandScope in(&again);
    srand(7);
  }
  for (int i = 0; i < 6; ++i) {
    {
      NodeRandScope in(&b);
      srand(static_cast<unsigned>(i));
      rand();
    }
    rand();  // the process-wide stream
    NodeRandScope in(&again);
    mixed.push_back(rand());
  }
  EXPECT_EQ(mixed, alone);
  for (int v : alone) {
    EXPECT_GE(v, 0);
    EXPECT_LE(v, RAND_MAX);
  }
  EXPECT_NE(alone[0], alone[1]);
  // Scopes nest: the outer state is current again after the inner one.
  NodeRandScope outer(&a);
  srand(1);
  const int first = rand();
  {
    NodeRandScope inner(&b);
    rand();
  }
  RandState ref;
  NodeRandScope check(&ref);
  srand(1);
  EXPECT_EQ(rand(), first);
  const int second = rand();
  NodeRandScope back(&a);
  EXPECT_EQ(rand(), second);
}

}  // namespace
}  // namespace sim
