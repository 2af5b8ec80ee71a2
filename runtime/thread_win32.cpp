// CThread over Win32 threads.
//
// Stop waits: it returns only once Run() has returned, however long that
// takes, because a thread cut short (TerminateThread) might die holding a
// lock. The timeout the caller passes is therefore only a hint. Stop from
// the thread itself cannot wait and detaches instead. Run() is the object's
// own business; once it returns, the thread touches only the block it
// shares with the object (counted), so an object may be destroyed by its
// own thread.
//
// Start results: 0 started; 1 not started (virtual clock: the host drives
// the component itself); 2 already running; 3 no thread could be made.
#include <process.h>
#include <windows.h>

#include <atomic>
#include <new>

#include "host/orvek_os.h"
#include "runtime/clock.h"

namespace ORVEK2 {

namespace {

constexpr int32_t kStarted = 0;
constexpr int32_t kNotStartedVirtual = 1;
constexpr int32_t kAlreadyRunning = 2;
constexpr int32_t kStartFailed = 3;

// One run, shared by the object and its thread; the last one out frees it.
struct RunState {
  explicit RunState(CThread* thread) : self(thread) {}
  CThread* const self;
  std::atomic<int32_t> nRefs{2};     // the object's reference and the thread's
  std::atomic<bool> bRunning{true};  // until Run() has returned
};

void Unref(RunState* run) {
  if (run && run->nRefs.fetch_sub(1) == 1) delete run;
}

unsigned __stdcall ThreadMain(void* arg) {
  RunState* run = static_cast<RunState*>(arg);
  run->self->Run();
  run->bRunning.store(false);
  Unref(run);
  return 0;
}

struct Impl {
  Impl() {
    InitializeCriticalSection(&cs);
    InitializeConditionVariable(&joined);
  }
  ~Impl() { DeleteCriticalSection(&cs); }
  Impl(const Impl&) = delete;
  Impl& operator=(const Impl&) = delete;

  CRITICAL_SECTION cs;
  CONDITION_VARIABLE joined;
  HANDLE hThread = nullptr;  // null once waited for or detached
  DWORD dwRunId = 0;         // the thread of the current run; 0: none
  bool bJoining = false;     // a Stop is waiting outside the lock
  RunState* pRun = nullptr;  // the object's reference on the latest run
};

Impl* Get(void* p) { return static_cast<Impl*>(p); }

class Lock {
 public:
  explicit Lock(CRITICAL_SECTION* cs) : m_cs(cs) { EnterCriticalSection(m_cs); }
  ~Lock() { LeaveCriticalSection(m_cs); }
  Lock(const Lock&) = delete;
  Lock& operator=(const Lock&) = delete;

 private:
  CRITICAL_SECTION* m_cs;
};

}  // namespace

CThread::CThread() : m_pImpl(new (std::nothrow) Impl()) {}

CThread::~CThread() {
  Stop(0);
  Impl* impl = Get(m_pImpl);
  if (impl) Unref(impl->pRun);
  delete impl;
}

int32_t CThread::Start() {
  Impl* impl = Get(m_pImpl);
  if (!impl) return kStartFailed;
  if (orvek::IsVirtualClock()) return kNotStartedVirtual;

  Lock lock(&impl->cs);
  if (impl->bJoining || (impl->pRun && impl->pRun->bRunning)) return kAlreadyRunning;
  if (impl->hThread) {  // a finished run: returns at once
    WaitForSingleObject(impl->hThread, INFINITE);
    CloseHandle(impl->hThread);
    impl->hThread = nullptr;
  }

  RunState* run = new (std::nothrow) RunState(this);
  if (!run) return kStartFailed;
  unsigned id = 0;
  // The new thread may call Stop on itself at once; it then waits for this
  // lock, so it sees its own id below.
  const uintptr_t handle = _beginthreadex(nullptr, 0, &ThreadMain, run, 0, &id);
  if (!handle) {
    delete run;
    return kStartFailed;
  }
  Unref(impl->pRun);
  impl->pRun = run;
  impl->hThread = reinterpret_cast<HANDLE>(handle);
  impl->dwRunId = id;
  return kStarted;
}

void CThread::Stop(long /*timeoutMs: a hint; see above*/) {
  Impl* impl = Get(m_pImpl);
  if (!impl) return;

  Lock lock(&impl->cs);
  if (impl->dwRunId != 0 && impl->dwRunId == GetCurrentThreadId()) {
    // From the thread itself: it cannot wait for itself.
    if (impl->hThread) CloseHandle(impl->hThread);
    impl->hThread = nullptr;
    return;
  }
  if (impl->hThread) {
    const HANDLE thread = impl->hThread;
    impl->hThread = nullptr;
    impl->bJoining = true;
    LeaveCriticalSection(&impl->cs);
    WaitForSingleObject(thread, INFINITE);
    CloseHandle(thread);
    EnterCriticalSection(&impl->cs);
    impl->bJoining = false;
    impl->dwRunId = 0;
    WakeAllConditionVariable(&impl->joined);
    return;
  }
  // Another Stop may be waiting right now: wait for it to finish.
  while (impl->bJoining) SleepConditionVariableCS(&impl->joined, &impl->cs, INFINITE);
}

void CThread::Signal() {}

}  // namespace ORVEK2
