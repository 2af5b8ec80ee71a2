/*
 * Receives posted messages and either passes them to a handler or keeps them, while counting calls
 * and remembering the last sender and services set. One mutex guards the kept list, the handler
 * and the counters. PostMessage decides under that lock but calls the handler after letting it go.
 */
#include "host_standin/output_service.h"

namespace standin {

OutputService::OutputService(std::string name) : m_name(std::move(name)) {}

OutputService::~OutputService() { ClearKept(); }

int32_t OutputService::QueryInterface(const char*, void**) { return 0; }

int32_t OutputService::PostMessage(IEsbMessage* msg, IKnown* sender) {
  Handler handler;
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    // Counted before the refusal check, so PostCalls includes refused posts.
    ++m_nPosts;
    m_pLastSender = sender;
    if (m_bRefuse || !msg) {
      ++m_nRefused;
      return 1;
    }
    if (!m_handler) {
      // No AddRef here: returning 0 takes over the sender's reference, which ClearKept or the
      // caller of TakeKept later releases.
      m_kept.push_back(msg);
      return 0;
    }
    // Working on a copy lets the handler call back into this object without deadlocking on the
    // non-recursive mutex. A call under way may thus still use the old handler after SetHandler
    // returns.
    handler = m_handler;
  }
  const int32_t result = handler(msg, sender);
  if (result != 0) {
    std::lock_guard<std::mutex> lock(m_mutex);
    ++m_nRefused;
  }
  return result;
}

int32_t OutputService::SetOutput(IMessageService* service) {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_pLastOutput = service;
  ++m_nSetOutput;
  return 0;
}

int32_t OutputService::SetInput(IMessageService* service) {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_pLastInput = service;
  ++m_nSetInput;
  return 0;
}

void OutputService::SetName(const char* name) {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_name = name ? name : "";
}

void OutputService::SetHandler(Handler handler) {
  std::lock_guard<std::mutex> lock(m_mutex);
  // Messages already kept stay kept; a new handler sees later posts only.
  m_handler = std::move(handler);
}

void OutputService::SetRefuse(bool refuse) {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_bRefuse = refuse;
}

std::vector<IEsbMessage*> OutputService::Kept() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  // Copies the pointers without adding references, so the caller must not release them.
  return m_kept;
}

size_t OutputService::KeptCount() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_kept.size();
}

std::vector<IEsbMessage*> OutputService::TakeKept() {
  std::lock_guard<std::mutex> lock(m_mutex);
  std::vector<IEsbMessage*> out;
  // Swapping under the lock means two callers can never receive the same message.
  out.swap(m_kept);
  return out;
}

void OutputService::ClearKept() {
  // TakeKept has dropped the lock by the time the loop runs, so Release is called without it.
  for (IEsbMessage* msg : TakeKept()) msg->Release();
}

int64_t OutputService::PostCalls() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_nPosts;
}

int64_t OutputService::Refused() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_nRefused;
}

IKnown* OutputService::LastSender() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_pLastSender;
}

IMessageService* OutputService::LastSetOutput() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_pLastOutput;
}

IMessageService* OutputService::LastSetInput() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_pLastInput;
}

int OutputService::SetOutputCalls() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_nSetOutput;
}

int OutputService::SetInputCalls() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_nSetInput;
}

}  // namespace standin
