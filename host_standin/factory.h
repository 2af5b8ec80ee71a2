// The stand-in message factory. CreateMessage can be told to fail, for
// tests of the paths that handle a missing message.
//
// Thread safety: every operation may be called from any thread.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "host/bus.h"
#include "host_standin/queue.h"

namespace standin {

class MessageFactory final : public IEsbMessageFactory {
 public:
  MessageFactory() = default;
  ~MessageFactory();  // frees the queues it made
  MessageFactory(const MessageFactory&) = delete;
  MessageFactory& operator=(const MessageFactory&) = delete;

  // IKnown: owned by the host, counts are nominal.
  int32_t QueryInterface(const char* id, void** out) override;
  int32_t AddRef() override { return 1; }
  int32_t Release() override { return 1; }

  // A new queue owned by the factory; null when memory is short.
  IEsbMessageQueue* CreateQueue() override;
  // A new message with one reference, or null when failure was asked for.
  IEsbMessage* CreateMessage() override;

  // The next n CreateMessage calls fail (added to any count still pending).
  void FailNextMessages(int n);
  // While on, every CreateMessage fails.
  void FailAllMessages(bool on);
  int64_t MessagesCreated() const { return m_nCreated.load(); }
  int64_t MessagesRefused() const { return m_nRefused.load(); }

  // The most recently made queue (the component's), or null. Takes no
  // lock: a host asks on every pass.
  MessageQueue* LastQueue() const { return m_pLastQueue.load(std::memory_order_acquire); }
  int QueuesCreated();

 private:
  std::atomic<int> m_nFailNext{0};
  std::atomic<bool> m_bFailAll{false};
  std::atomic<int64_t> m_nCreated{0};
  std::atomic<int64_t> m_nRefused{0};
  std::mutex m_mutex;
  std::vector<std::unique_ptr<MessageQueue>> m_queues;
  std::atomic<MessageQueue*> m_pLastQueue{nullptr};  // m_queues.back(), set under the lock
};

}  // namespace standin
