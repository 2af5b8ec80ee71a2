// CThread over std::thread.
//
// Stop joins: it returns only once Run() has returned, however long that
// takes, because a thread cut short might die holding a lock. The timeout
// the caller passes is therefore only a hint. Stop from the thread itself
// cannot join and detaches instead. Run() is the object's own business;
// once it returns, the thread touches only the state it shares with the
// object (a shared_ptr), so an object may be destroyed by its own thread.
//
// Start results: 0 started; 1 not started (virtual clock: the host drives
// the component itself); 2 already running; 3 no thread could be made.
#include <condition_variable>
#include <memory>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>

#include "host/orvek_os.h"
#include "runtime/clock.h"

namespace ORVEK2 {

namespace {

constexpr int32_t kStarted = 0;
constexpr int32_t kNotStartedVirtual = 1;
constexpr int32_t kAlreadyRunning = 2;
constexpr int32_t kStartFailed = 3;

struct Impl {
  std::mutex mutex;
  std::condition_variable joined;
  std::thread thread;             // empty once joined or detached
  std::thread::id runId;          // the thread of the current run
  bool bJoining = false;          // a Stop is joining outside the lock
  std::shared_ptr<std::atomic<bool>> pRunning;  // shared with the thread
};

Impl* Get(void* p) { return static_cast<Impl*>(p); }

}  // namespace

CThread::CThread() : m_pImpl(new (std::nothrow) Impl()) {}

CThread::~CThread() {
  Stop(0);
  delete Get(m_pImpl);
}

int32_t CThread::Start() {
  Impl* impl = Get(m_pImpl);
  if (!impl) return kStartFailed;
  if (orvek::IsVirtualClock()) return kNotStartedVirtual;

  std::unique_lock<std::mutex> lock(impl->mutex);
  if (impl->bJoining || (impl->pRunning && impl->pRunning->load())) return kAlreadyRunning;
  if (impl->thread.joinable()) impl->thread.join();  // a finished run: returns at once

  try {
    auto running = std::make_shared<std::atomic<bool>>(true);
    impl->thread = std::thread([this, running] {
      Run();
      running->store(false);
    });
    impl->pRunning = std::move(running);
    impl->runId = impl->thread.get_id();
  } catch (const std::exception&) {
    impl->pRunning.reset();
    return kStartFailed;
  }
  return kStarted;
}

void CThread::Stop(long /*timeoutMs: a hint; see above*/) {
  Impl* impl = Get(m_pImpl);
  if (!impl) return;
  const std::thread::id self = std::this_thread::get_id();

  std::unique_lock<std::mutex> lock(impl->mutex);
  if (impl->runId == self) {
    // From the thread itself: it cannot wait for itself.
    if (impl->thread.joinable()) impl->thread.detach();
    return;
  }
  if (impl->thread.joinable()) {
    std::thread thread = std::move(impl->thread);
    impl->bJoining = true;
    lock.unlock();
    thread.join();
    lock.lock();
    impl->bJoining = false;
    impl->runId = std::thread::id();
    impl->joined.notify_all();
    return;
  }
  // Another Stop may be joining right now: wait for it to finish.
  impl->joined.wait(lock, [impl] { return !impl->bJoining; });
}

void CThread::Signal() {}

}  // namespace ORVEK2
