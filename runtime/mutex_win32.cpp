// CThreadMutex over a Win32 critical section, which is recursive by nature.
//
// When the section itself cannot be allocated, the object falls back to one
// process-wide section: coarser, but it still excludes, where an object
// that locked nothing would let data be corrupted.
#include <windows.h>

#include <new>

#include "host/orvek_os.h"

namespace ORVEK2 {

namespace {

struct Section {
  Section() { InitializeCriticalSection(&cs); }
  ~Section() { DeleteCriticalSection(&cs); }
  Section(const Section&) = delete;
  Section& operator=(const Section&) = delete;
  CRITICAL_SECTION cs;
};

CRITICAL_SECTION* Of(void* impl) {
  static Section fallback;
  return impl ? &static_cast<Section*>(impl)->cs : &fallback.cs;
}

}  // namespace

CThreadMutex::CThreadMutex() : m_pImpl(new (std::nothrow) Section()) {}

CThreadMutex::~CThreadMutex() { delete static_cast<Section*>(m_pImpl); }

void CThreadMutex::Acquire() { EnterCriticalSection(Of(m_pImpl)); }

void CThreadMutex::Release() { LeaveCriticalSection(Of(m_pImpl)); }

}  // namespace ORVEK2
