// XXX placeholder; the runtime replaces it.
#include "host/orvek_os.h"
namespace ORVEK2 {
CThreadMutex::CThreadMutex() : m_pImpl(nullptr) {}
CThreadMutex::~CThreadMutex() {}
void CThreadMutex::Acquire() {}
void CThreadMutex::Release() {}
}  // namespace ORVEK2
