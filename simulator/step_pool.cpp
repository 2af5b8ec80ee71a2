#include "simulator/step_pool.h"

namespace sim {

namespace {

// Nodes per take: small enough to even out nodes that flood and nodes that
// idle, large enough that the shared counter is rarely touched.
constexpr size_t kChunk = 8;

}  // namespace

StepPool::StepPool(int threads) {
  for (int i = 1; i < threads; ++i) m_threads.emplace_back([this] { Worker(); });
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
    m_nCount = count;
    m_nNext.store(0, std::memory_order_relaxed);
    m_nBusy = static_cast<int>(m_threads.size());
    ++m_nPass;
  }
  m_wake.notify_all();
  Drain();
  std::unique_lock<std::mutex> lock(m_mutex);
  m_done.wait(lock, [this] { return m_nBusy == 0; });
  m_pWork = nullptr;
}

void StepPool::Drain() {
  for (;;) {
    const size_t from = m_nNext.fetch_add(kChunk, std::memory_order_relaxed);
    if (from >= m_nCount) return;
    const size_t to = from + kChunk < m_nCount ? from + kChunk : m_nCount;
    for (size_t i = from; i < to; ++i) (*m_pWork)(i);
  }
}

void StepPool::Worker() {
  uint64_t seen = 0;
  for (;;) {
    {
      std::unique_lock<std::mutex> lock(m_mutex);
      m_wake.wait(lock, [&] { return m_bStop || m_nPass != seen; });
      if (m_bStop) return;
      seen = m_nPass;
    }
    Drain();
    {
      std::lock_guard<std::mutex> lock(m_mutex);
      --m_nBusy;
    }
    m_done.notify_one();
  }
}

}  // namespace sim
