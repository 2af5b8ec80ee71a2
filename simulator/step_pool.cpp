/*
 * Spreads the indices of a pass over the calling thread and its workers. Run sets up the shares
 * under the mutex, raises the pass number to wake the workers, drains as thread 0 and waits until
 * no worker is busy. That wait keeps the caller's work object in use only while Run is active.
 */
#include "simulator/step_pool.h"

namespace sim {

namespace {

// Nodes per take: small enough to even out nodes that flood and nodes that
// idle, large enough that the shared counter is rarely touched.
constexpr size_t kChunk = 8;

}  // namespace

StepPool::StepPool(int threads) : m_shares(static_cast<size_t>(threads)) {
  for (size_t i = 1; i < m_shares.size(); ++i) m_threads.emplace_back([this, i] { Worker(i); });
}

StepPool::~StepPool() {
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_bStop = true;
  }
  m_wake.notify_all();
  for (std::thread& t : m_threads) t.join();
}

void StepPool::Run(size_t count, const std::function<void(size_t)>& work) {
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_pWork = &work;
    const size_t k = m_shares.size();
    for (size_t i = 0; i < k; ++i) {
      // With 10 indices and 3 threads the shares are [0,3), [3,6) and [6,10).
      m_shares[i].next.store(i * count / k, std::memory_order_relaxed);
      m_shares[i].end = (i + 1) * count / k;
    }
    m_nBusy = static_cast<int>(m_threads.size());
    ++m_nPass;
  }
  m_wake.notify_all();
  Drain(0);
  std::unique_lock<std::mutex> lock(m_mutex);
  m_done.wait(lock, [this] { return m_nBusy == 0; });
  m_pWork = nullptr;
}

void StepPool::Drain(size_t self) {
  const size_t k = m_shares.size();
  for (size_t s = 0; s < k; ++s) {
    Share& share = m_shares[(self + s) % k];
    for (;;) {
      const size_t from = share.next.fetch_add(kChunk, std::memory_order_relaxed);
      // The counter may run past the end, as each thread that finds the share empty still adds a
      // chunk.
      if (from >= share.end) break;
      const size_t to = from + kChunk < share.end ? from + kChunk : share.end;
      for (size_t i = from; i < to; ++i) (*m_pWork)(i);
    }
  }
}

void StepPool::Worker(size_t self) {
  uint64_t seen = 0;
  for (;;) {
    {
      std::unique_lock<std::mutex> lock(m_mutex);
      // Comparing pass numbers stops a spurious wake from running a pass twice.
      m_wake.wait(lock, [&] { return m_bStop || m_nPass != seen; });
      if (m_bStop) return;
      seen = m_nPass;
    }
    Drain(self);
    {
      std::lock_guard<std::mutex> lock(m_mutex);
      --m_nBusy;
    }
    m_done.notify_one();
  }
}

}  // namespace sim
