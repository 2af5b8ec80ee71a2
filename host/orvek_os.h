// The runtime support library: threads, recursive mutexes, a clock, a sleep.
#pragma once

#include <cstdint>

#if defined(_WIN32)
#if defined(ORVEK_OS_BUILD)
#define ORVEK_OS_API __declspec(dllexport)
#else
#define ORVEK_OS_API __declspec(dllimport)
#endif
#else
#define ORVEK_OS_API __attribute__((visibility("default")))
#endif

namespace ORVEK2 {

// Base class of threads. Start() runs Run() once on a new thread.
class ORVEK_OS_API CThread {
 public:
  CThread();
  virtual ~CThread();  // stops (joins) the thread first
  int32_t Start();
  // The caller has set its own stop flag. On return the thread has left
  // Run() (or was never started); the wait is not cut short at timeoutMs.
  virtual void Stop(long timeoutMs);
  virtual void Signal();
  virtual int32_t Run() = 0;

  CThread(const CThread&) = delete;
  CThread& operator=(const CThread&) = delete;

 private:
  void* m_pImpl;
};

// A recursive mutex: the owner may acquire it again and releases it as often.
class ORVEK_OS_API CThreadMutex {
 public:
  CThreadMutex();
  ~CThreadMutex();
  void Acquire();
  void Release();

  CThreadMutex(const CThreadMutex&) = delete;
  CThreadMutex& operator=(const CThreadMutex&) = delete;

 private:
  void* m_pImpl;
};

// Scoped lock; a null mutex is accepted and ignored.
class CAutoMutex {
 public:
  explicit CAutoMutex(CThreadMutex* mutex) : m_pMutex(mutex) {
    if (m_pMutex) m_pMutex->Acquire();
  }
  ~CAutoMutex() {
    if (m_pMutex) m_pMutex->Release();
  }
  CAutoMutex(const CAutoMutex&) = delete;
  CAutoMutex& operator=(const CAutoMutex&) = delete;

 private:
  CThreadMutex* m_pMutex;
};

}  // namespace ORVEK2

// Milliseconds on a clock that only moves forward.
ORVEK_OS_API uint32_t GetTimeSinceStart();
ORVEK_OS_API void SleepX(uint32_t ms);
