// The runtime support library: recursive mutex, threads, both clocks.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <future>
#include <thread>

#include "host/orvek_os.h"
#include "runtime/clock.h"

namespace {

// Restores the real clock whatever a test did.
class RuntimeTest : public ::testing::Test {
 protected:
  void TearDown() override {
    orvek::UseVirtualClock(false);
    orvek::SetVirtualTime(0);
  }
};

// A thread whose Run is a lambda; stops in its own destructor, as derived
// threads of the plug-in do.
class LambdaThread : public ORVEK2::CThread {
 public:
  explicit LambdaThread(std::function<void(LambdaThread*)> body) : m_body(std::move(body)) {}
  ~LambdaThread() override { Stop(100); }
  int32_t Run() override {
    ++runs;
    m_body(this);
    return 0;
  }
  std::atomic<int> runs{0};

 private:
  std::function<void(LambdaThread*)> m_body;
};

TEST_F(RuntimeTest, ThreadedMutexIsRecursiveAndExcludes) {
  ORVEK2::CThreadMutex mutex;
  mutex.Acquire();
  mutex.Acquire();  // would deadlock if not recursive

  std::atomic<bool> got{false};
  std::thread other([&] {
    ORVEK2::CAutoMutex lock(&mutex);
    got = true;
  });
  mutex.Release();
  // Still held once: the other thread must not get in.
  std::this_thread::sleep_for(std::chrono::milliseconds(30));
  EXPECT_FALSE(got.load());
  mutex.Release();
  other.join();
  EXPECT_TRUE(got.load());
}

TEST_F(RuntimeTest, ThreadedAutoMutexGuardsNestedUpdates) {
  ORVEK2::CThreadMutex mutex;
  long counter = 0;  // plain on purpose: only the mutex protects it
  auto work = [&] {
    for (int i = 0; i < 20000; ++i) {
      ORVEK2::CAutoMutex outer(&mutex);
      ORVEK2::CAutoMutex inner(&mutex);
      ++counter;
    }
  };
  std::thread a(work), b(work);
  a.join();
  b.join();
  EXPECT_EQ(counter, 40000);
  ORVEK2::CAutoMutex none(nullptr);  // a null mutex is accepted
}

TEST_F(RuntimeTest, ThreadedStopWaitsPastTheTimeoutUntilRunReturns) {
  std::atomic<bool> entered{false}, finished{false};
  LambdaThread t([&](LambdaThread*) {
    entered = true;
    std::this_thread::sleep_for(std::chrono::milliseconds(250));
    finished = true;
  });
  ASSERT_EQ(t.Start(), 0);
  while (!entered) std::this_thread::yield();
  t.Stop(10);
  EXPECT_TRUE(finished.load());
  EXPECT_EQ(t.runs.load(), 1);
}

TEST_F(RuntimeTest, ThreadedConcurrentStopsBothWait) {
  std::atomic<bool> entered{false}, finished{false};
  LambdaThread t([&](LambdaThread*) {
    entered = true;
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    finished = true;
  });
  ASSERT_EQ(t.Start(), 0);
  while (!entered) std::this_thread::yield();
  std::atomic<int> sawFinished{0};
  auto stopper = [&] {
    t.Stop(1);
    if (finished) ++sawFinished;
  };
  std::thread a(stopper), b(stopper);
  a.join();
  b.join();
  EXPECT_EQ(sawFinished.load(), 2);
}

TEST_F(RuntimeTest, ThreadedStopFromTheThreadItselfDetaches) {
  std::promise<void> stopReturned;
  std::atomic<bool> release{false};
  auto* t = new LambdaThread([&](LambdaThread* self) {
    if (self->runs > 1) return;
    self->Stop(100);  // must not wait for itself
    stopReturned.set_value();
    while (!release) std::this_thread::yield();
  });
  ASSERT_EQ(t->Start(), 0);
  auto done = stopReturned.get_future();
  ASSERT_EQ(done.wait_for(std::chrono::seconds(10)), std::future_status::ready);
  release = true;
  // The detached run cannot be joined; Start refuses while it runs and
  // starts a second, joinable, run once it has ended.
  int32_t started;
  while ((started = t->Start()) != 0) {
    ASSERT_EQ(started, 2);
    std::this_thread::yield();
  }
  t->Stop(100);
  EXPECT_EQ(t->runs.load(), 2);
  delete t;
}

TEST_F(RuntimeTest, ThreadedStartRunsOnceAndRestartsOnlyAfterTheRunEnded) {
  std::atomic<bool> go{false};
  LambdaThread t([&](LambdaThread*) {
    while (!go) std::this_thread::yield();
  });
  ASSERT_EQ(t.Start(), 0);
  EXPECT_NE(t.Start(), 0);  // still running
  go = true;
  t.Stop(100);
  EXPECT_EQ(t.runs.load(), 1);
  ASSERT_EQ(t.Start(), 0);  // finished and joined: may run again
  t.Stop(100);
  EXPECT_EQ(t.runs.load(), 2);
}

TEST_F(RuntimeTest, ThreadedDestructorStopsARunningThread) {
  std::atomic<bool> stop{false}, finished{false};
  {
    LambdaThread t([&](LambdaThread*) {
      while (!stop) std::this_thread::sleep_for(std::chrono::milliseconds(1));
      finished = true;
    });
    ASSERT_EQ(t.Start(), 0);
    stop = true;
  }
  EXPECT_TRUE(finished.load());
}

TEST_F(RuntimeTest, StopOfANeverStartedThreadReturnsAtOnce) {
  LambdaThread t([](LambdaThread*) {});
  t.Stop(100000);
  t.Stop(100000);
  t.Signal();
  EXPECT_EQ(t.runs.load(), 0);
}

TEST_F(RuntimeTest, VirtualClockStartsNoThreadAndNeverSleeps) {
  orvek::UseVirtualClock(true);
  ASSERT_TRUE(orvek::IsVirtualClock());
  LambdaThread t([](LambdaThread*) {});
  EXPECT_NE(t.Start(), 0);
  t.Stop(100);
  EXPECT_EQ(t.runs.load(), 0);

  orvek::SetVirtualTime(5000);
  EXPECT_EQ(GetTimeSinceStart(), 5000u);
  SleepX(3600u * 1000u);  // an hour: returns at once or the test times out
  EXPECT_EQ(GetTimeSinceStart(), 5000u);
  orvek::AdvanceVirtualTime(250);
  EXPECT_EQ(GetTimeSinceStart(), 5250u);
}

TEST_F(RuntimeTest, RealClockMovesForwardAtLeastAsFarAsASleep) {
  ASSERT_FALSE(orvek::IsVirtualClock());
  const uint32_t before = GetTimeSinceStart();
  SleepX(20);
  const uint32_t after = GetTimeSinceStart();
  EXPECT_GE(after - before, 20u);
  // Switching to virtual time and back resumes the real reading.
  orvek::UseVirtualClock(true);
  orvek::SetVirtualTime(1);
  EXPECT_EQ(GetTimeSinceStart(), 1u);
  orvek::UseVirtualClock(false);
  EXPECT_GE(GetTimeSinceStart(), after);
}

TEST_F(RuntimeTest, ThreadedVirtualClockReadsAreSafeFromOtherThreads) {
  orvek::UseVirtualClock(true);
  orvek::SetVirtualTime(0);
  std::atomic<bool> done{false};
  uint32_t last = 0;
  bool monotonic = true;
  std::thread reader([&] {
    while (!done) {
      const uint32_t now = GetTimeSinceStart();
      if (now < last) monotonic = false;
      last = now;
    }
  });
  for (int i = 0; i < 10000; ++i) orvek::AdvanceVirtualTime(1);
  done = true;
  reader.join();
  EXPECT_TRUE(monotonic);
  EXPECT_EQ(GetTimeSinceStart(), 10000u);
}

}  // namespace
