// Runs one pass over the nodes on several threads: the calling thread and
// threads-1 workers each take the indices of a share of their own in small
// chunks, then help with what is left of the others' shares. Run returns
// when every index has been handled.
//
// A node keeps to one thread from pass to pass unless that thread falls
// behind: its memory then stays with one thread's malloc arena and caches.
//
// Thread safety: one thread calls Run at a time; `work` is called on every
// thread of the pool at once, for different indices.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace sim {

class StepPool {
 public:
  explicit StepPool(int threads);  // threads >= 2
  ~StepPool();
  StepPool(const StepPool&) = delete;
  StepPool& operator=(const StepPool&) = delete;

  void Run(size_t count, const std::function<void(size_t)>& work);

 private:
  void Worker(size_t self);
  void Drain(size_t self);

  std::vector<std::thread> m_threads;
  std::mutex m_mutex;
  std::condition_variable m_wake;
  std::condition_variable m_done;
  uint64_t m_nPass = 0;  // bumped by Run for each pass
  int m_nBusy = 0;       // workers not yet through the current pass
  bool m_bStop = false;
  const std::function<void(size_t)>* m_pWork = nullptr;
  // Share k of a pass is [k * count / threads, (k + 1) * count / threads).
  struct alignas(64) Share {
    std::atomic<size_t> next{0};
    size_t end = 0;
  };
  std::vector<Share> m_shares;
};

}  // namespace sim
