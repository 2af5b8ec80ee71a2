/*
 * Hands out queues and messages, and refuses message requests on demand. Queues stay owned by the
 * factory under its mutex, while a message belongs to whoever asked for it.
 */
#include "host_standin/factory.h"

#include <new>

#include "host_standin/message.h"

namespace standin {

MessageFactory::~MessageFactory() = default;

int32_t MessageFactory::QueryInterface(const char*, void**) { return 0; }

IEsbMessageQueue* MessageFactory::CreateQueue() {
  std::unique_ptr<MessageQueue> queue(new (std::nothrow) MessageQueue());
  if (!queue) return nullptr;
  std::lock_guard<std::mutex> lock(m_mutex);
  m_queues.push_back(std::move(queue));
  // Release order pairs with the acquire in LastQueue, so a lock-free reader sees a fully built
  // queue.
  m_pLastQueue.store(m_queues.back().get(), std::memory_order_release);
  return m_queues.back().get();
}

IEsbMessage* MessageFactory::CreateMessage() {
  bool fail = m_bFailAll.load();
  if (!fail) {
    int pending = m_nFailNext.load();
    // A failed exchange reloads pending, so two threads racing for a count of 1 get one refusal
    // between them.
    while (pending > 0 && !m_nFailNext.compare_exchange_weak(pending, pending - 1)) {
    }
    fail = pending > 0;
  }
  if (fail) {
    m_nRefused.fetch_add(1);
    return nullptr;
  }
  StandinMessage* msg = StandinMessage::Create();
  if (msg) m_nCreated.fetch_add(1);
  return msg;
}

void MessageFactory::FailNextMessages(int n) {
  if (n > 0) m_nFailNext.fetch_add(n);
}

void MessageFactory::FailAllMessages(bool on) { m_bFailAll.store(on); }

int MessageFactory::QueuesCreated() {
  std::lock_guard<std::mutex> lock(m_mutex);
  return static_cast<int>(m_queues.size());
}

}  // namespace standin
