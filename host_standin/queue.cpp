/*
 * Hands messages from putting threads to getting threads in arrival order, each with its sender.
 * The queue owns one reference per message from Put until Get passes it on.
 */
#include "host_standin/queue.h"

#include <chrono>

#include "runtime/clock.h"

namespace standin {

MessageQueue::~MessageQueue() {
  // Entries before m_nHead were already handed out and belong to their receivers.
  for (size_t i = m_nHead; i < m_items.size(); ++i) m_items[i].msg->Release();
}

int32_t MessageQueue::QueryInterface(const char*, void**) { return 0; }

IEsbMessage* MessageQueue::Get(int32_t timeoutMs, IKnown** sender, int32_t) {
  std::unique_lock<std::mutex> lock(m_mutex);
  if (Queued() == 0 && timeoutMs > 0 && !orvek::IsVirtualClock()) {
    // The predicate covers spurious wakeups and a message taken by another thread first.
    m_cv.wait_for(lock, std::chrono::milliseconds(timeoutMs), [this] { return Queued() != 0; });
  }
  if (Queued() == 0) {
    if (sender) *sender = nullptr;
    return nullptr;
  }
  const Item item = m_items[m_nHead++];
  // Compaction waits until at least half the entries are spent, so it moves no more items than it
  // removes: with 100 entries it runs at head 64 and moves 36.
  if (m_nHead == m_items.size()) {
    m_items.clear();
    m_nHead = 0;
  } else if (m_nHead >= 64 && 2 * m_nHead >= m_items.size()) {
    // A queue that never drains moves its items to the front now and then.
    m_items.erase(m_items.begin(), m_items.begin() + static_cast<std::ptrdiff_t>(m_nHead));
    m_nHead = 0;
  }
  if (sender) *sender = item.sender;
  return item.msg;
}

int32_t MessageQueue::Put(IEsbMessage* msg, IKnown* sender, int32_t) {
  if (!msg) return -1;
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_items.push_back(Item{msg, sender});
    const auto count = static_cast<int32_t>(Queued());
    if (count > m_nMax) m_nMax = count;
  }
  m_cv.notify_one();
  return 0;
}

int32_t MessageQueue::GetCount() {
  std::lock_guard<std::mutex> lock(m_mutex);
  return static_cast<int32_t>(Queued());
}

int32_t MessageQueue::GetMaxCount() {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_nMax;
}

}  // namespace standin
