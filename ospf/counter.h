// Counter32: a counter of the component's, changed by the work thread alone
// and read by reports on other threads.
//
// With one writer, counting is a plain load and store of the atomic: no
// locked instruction, which on most machines is a full barrier that also
// waits for the counter's cache line before anything after it may run.
#pragma once

#include <atomic>
#include <cstdint>

class Counter32 {
 public:
  constexpr Counter32(uint32_t value = 0) : m_value(value) {}
  Counter32(const Counter32&) = delete;
  Counter32& operator=(const Counter32&) = delete;

  // REQUIRES: the calling thread is the counter's only writer.
  Counter32& operator++() {
    m_value.store(m_value.load(std::memory_order_relaxed) + 1, std::memory_order_relaxed);
    return *this;
  }
  Counter32& operator=(uint32_t value) {
    m_value.store(value);
    return *this;
  }
  void store(uint32_t value, std::memory_order order = std::memory_order_seq_cst) {
    m_value.store(value, order);
  }
  uint32_t load(std::memory_order order = std::memory_order_seq_cst) const {
    return m_value.load(order);
  }
  operator uint32_t() const { return m_value.load(); }

 private:
  std::atomic<uint32_t> m_value;
};
