#include "host_standin/queue.h"

#include <chrono>

#include "runtime/clock.h"

namespace standin {

MessageQueue::~MessageQueue() {
  for (Item& item : m_items) item.msg->Release();
}

int32_t MessageQueue::QueryInterface(const char*, void**) { return 0; }

IEsbMessage* MessageQueue::Get(int32_t timeoutMs, IKnown** sender, int32_t) {
  std::unique_lock<std::mutex> lock(m_mutex);
  if (m_items.empty() && timeoutMs > 0 && !orvek::IsVirtualClock()) {
    m_cv.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                  [this] { return !m_items.empty(); });
  }
  if (m_items.empty()) {
    if (sender) *sender = nullptr;
    return nullptr;
  }
  Item item = m_items.front();
  m_items.pop_front();
  if (sender) *sender = item.sender;
  return item.msg;
}

int32_t MessageQueue::Put(IEsbMessage* msg, IKnown* sender, int32_t) {
  if (!msg) return -1;
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_items.push_back(Item{msg, sender});
    ++m_nPuts;
    const auto count = static_cast<int32_t>(m_items.size());
    if (count > m_nMax) m_nMax = count;
  }
  m_cv.notify_one();
  return 0;
}

int32_t MessageQueue::GetCount() {
  std::lock_guard<std::mutex> lock(m_mutex);
  return static_cast<int32_t>(m_items.size());
}

int32_t MessageQueue::GetMaxCount() {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_nMax;
}

int64_t MessageQueue::PutCount() {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_nPuts;
}

}  // namespace standin
