// A stand-in message queue: Put from any thread, timed Get.
//
// Under the virtual clock Get never blocks: an empty queue answers null at
// once, whatever the timeout, so a host that drives a component itself
// cannot hang on it.
// Thread safety: every operation may be called from any thread.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <vector>

#include "host/bus.h"

namespace standin {

class MessageQueue final : public IEsbMessageQueue {
 public:
  MessageQueue() = default;
  ~MessageQueue();  // releases the messages still queued
  MessageQueue(const MessageQueue&) = delete;
  MessageQueue& operator=(const MessageQueue&) = delete;

  // IKnown: the factory that made the queue owns it.
  int32_t QueryInterface(const char* id, void** out) override;
  int32_t AddRef() override { return 1; }
  int32_t Release() override { return 1; }

  // Waits at most timeoutMs (negative counts as 0) for a message; the
  // caller owns the message it gets. *sender (when given) receives the
  // sender that was Put with it.
  IEsbMessage* Get(int32_t timeoutMs, IKnown** sender, int32_t flags) override;
  // Takes the caller's reference. Returns 0, or -1 for a null message.
  int32_t Put(IEsbMessage* msg, IKnown* sender, int32_t flags) override;
  int32_t GetCount() override;
  int32_t GetMaxCount() override;  // high-water mark of GetCount


 private:
  struct Item {
    IEsbMessage* msg;
    IKnown* sender;
  };
  std::mutex m_mutex;
  std::condition_variable m_cv;
  size_t Queued() const { return m_items.size() - m_nHead; }

  // Items from m_nHead on are queued; the storage is kept when the queue
  // drains, so a queue in steady use allocates nothing.
  std::vector<Item> m_items;
  size_t m_nHead = 0;
  int32_t m_nMax = 0;
};

}  // namespace standin
