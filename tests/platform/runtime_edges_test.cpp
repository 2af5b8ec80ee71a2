// Runtime guarantees that each platform's implementation must keep and
// that a port gets wrong most easily: sleeps that wake early against the
// clock, and a thread object destroyed by its own thread.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <thread>

#include "host/orvek_os.h"
#include "runtime/clock.h"

namespace {

TEST(RuntimeEdges, SleepNeverEndsBeforeTheClockHasMovedAsFar) {
  ASSERT_FALSE(orvek::IsVirtualClock());
  // Short sleeps around a system timer tick (about 15.6 ms on Windows),
  // where a plain Sleep may return a fraction of a tick early.
  for (uint32_t ms : {1u, 2u, 7u, 15u, 16u, 17u, 31u}) {
    for (int round = 0; round < 3; ++round) {
      const uint32_t before = GetTimeSinceStart();
      SleepX(ms);
      EXPECT_GE(GetTimeSinceStart() - before, ms) << ms << " ms, round " << round;
    }
  }
  const uint32_t before = GetTimeSinceStart();
  SleepX(0);
  EXPECT_LT(GetTimeSinceStart() - before, 1000u);
}

// Deletes itself at the end of its run, from its own thread.
class SelfDeleting : public ORVEK2::CThread {
 public:
  explicit SelfDeleting(std::promise<void>* deleted) : m_pDeleted(deleted) {}
  ~SelfDeleting() override { Stop(100); }  // from the run's own thread: must not wait
  int32_t Run() override {
    std::promise<void>* deleted = m_pDeleted;
    delete this;
    deleted->set_value();
    return 0;
  }

 private:
  std::promise<void>* m_pDeleted;
};

TEST(RuntimeEdges, ThreadedObjectDestroyedByItsOwnThread) {
  for (int i = 0; i < 20; ++i) {
    std::promise<void> deleted;
    auto* t = new SelfDeleting(&deleted);
    ASSERT_EQ(t->Start(), 0);
    ASSERT_EQ(deleted.get_future().wait_for(std::chrono::seconds(10)), std::future_status::ready)
        << "round " << i;
  }
}

// Many short runs of one object: each Start after a Stop begins a new run,
// and every run is waited for.
class Counting : public ORVEK2::CThread {
 public:
  ~Counting() override { Stop(100); }
  int32_t Run() override {
    runs.fetch_add(1);
    return 0;
  }
  std::atomic<int> runs{0};
};

TEST(RuntimeEdges, ThreadedRestartsManyTimes) {
  Counting t;
  for (int i = 0; i < 50; ++i) {
    ASSERT_EQ(t.Start(), 0) << i;
    t.Stop(100);
    ASSERT_EQ(t.runs.load(), i + 1);
  }
}

}  // namespace
