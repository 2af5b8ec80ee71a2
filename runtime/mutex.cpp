// CThreadMutex over std::recursive_mutex.
//
// When the mutex itself cannot be allocated, the object falls back to one
// process-wide recursive mutex: coarser, but it still excludes, where an
// object that locked nothing would let data be corrupted.
#include <mutex>
#include <new>

#include "host/orvek_os.h"

namespace ORVEK2 {

namespace {

std::recursive_mutex& Fallback() {
  static std::recursive_mutex fallback;
  return fallback;
}

std::recursive_mutex& Of(void* impl) {
  return impl ? *static_cast<std::recursive_mutex*>(impl) : Fallback();
}

}  // namespace

CThreadMutex::CThreadMutex() : m_pImpl(new (std::nothrow) std::recursive_mutex()) {}

CThreadMutex::~CThreadMutex() { delete static_cast<std::recursive_mutex*>(m_pImpl); }

void CThreadMutex::Acquire() { Of(m_pImpl).lock(); }

void CThreadMutex::Release() { Of(m_pImpl).unlock(); }

}  // namespace ORVEK2
