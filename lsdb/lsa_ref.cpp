// Reference counting of LSAs: the database and every retransmission entry
// hold one reference each; the last holder to let go destroys the LSA.
//
// Thread safety: only the work thread adds and drops references; the two
// module-wide figures are atomics because reports read them.
#include <cstdio>

#include "lsdb/lsa.h"

std::atomic<uint16_t> g_wMaxLsaRef{0};
std::atomic<uint32_t> g_dwRefFailures{0};

namespace {

void RaiseMaxRef(uint16_t count) {
  uint16_t seen = g_wMaxLsaRef.load(std::memory_order_relaxed);
  while (count > seen && !g_wMaxLsaRef.compare_exchange_weak(seen, count)) {
  }
}

}  // namespace

bool LsaAddRef(CLSA* lsa) {
  if (!lsa) return false;
  if (lsa->m_wRefCount >= kRefLimit) {
    fputs("LSA's Resf OverFlow...\n", stdout);
    g_dwRefFailures.fetch_add(1, std::memory_order_relaxed);
    return false;
  }
  ++lsa->m_wRefCount;
  RaiseMaxRef(lsa->m_wRefCount);
  return true;
}

void LsaRelease(CLSA* lsa) {
  if (!lsa) return;
  if (lsa->m_wRefCount >= 1) --lsa->m_wRefCount;
  if (lsa->m_wRefCount == 0) delete lsa;
}
