// XXX placeholder; the runtime replaces it.
#include "host/orvek_os.h"
namespace ORVEK2 {
CThread::CThread() : m_pImpl(nullptr) {}
CThread::~CThread() {}
int32_t CThread::Start() { return 0; }
void CThread::Stop(long) {}
void CThread::Signal() {}
}  // namespace ORVEK2
