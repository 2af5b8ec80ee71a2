// The aging wheel and its clock.
#include "lsdb/age_wheel.h"

#include "lsdb/lsa.h"

uint16_t g_wAgeClock = 0;
CLSA* g_AgeWheel[kAgeBins] = {};

void AgeBinUnlink(CLSA* lsa) {
  if (!lsa || !(lsa->m_wFlags & kLsaInBin)) return;
  if (lsa->m_pBinPrev) {
    lsa->m_pBinPrev->m_pBinNext = lsa->m_pBinNext;
  } else if (lsa->m_wBin < kAgeBins) {
    g_AgeWheel[lsa->m_wBin] = lsa->m_pBinNext;
  }
  if (lsa->m_pBinNext) lsa->m_pBinNext->m_pBinPrev = lsa->m_pBinPrev;
  lsa->m_wFlags &= static_cast<uint16_t>(~kLsaInBin);
  lsa->m_pBinNext = nullptr;
  lsa->m_pBinPrev = nullptr;
}

void AgeBinLink(CLSA* lsa) {
  if (!lsa) return;
  if (lsa->m_wFlags & kLsaInBin) AgeBinUnlink(lsa);
  if (lsa->m_wAge >= kMaxAge) {
    lsa->m_wBin = g_wAgeClock;
    return;
  }
  uint32_t bin = static_cast<uint32_t>(g_wAgeClock) + (lsa->m_wAge > g_wAgeClock ? kAgeBins : 0) -
                 lsa->m_wAge;
  bin %= kAgeBins;  // no-op while the clock stays within 0..3600
  lsa->m_wBin = static_cast<uint16_t>(bin);
  lsa->m_wFlags |= kLsaInBin;
  lsa->m_pBinPrev = nullptr;
  lsa->m_pBinNext = g_AgeWheel[bin];
  if (lsa->m_pBinNext) lsa->m_pBinNext->m_pBinPrev = lsa;
  g_AgeWheel[bin] = lsa;
}

void AgeWheelReset() {
  for (int b = 0; b < kAgeBins; ++b) {
    CLSA* lsa = g_AgeWheel[b];
    while (lsa) {
      CLSA* next = lsa->m_pBinNext;
      lsa->m_wFlags &= static_cast<uint16_t>(~kLsaInBin);
      lsa->m_pBinNext = nullptr;
      lsa->m_pBinPrev = nullptr;
      lsa = next;
    }
    g_AgeWheel[b] = nullptr;
  }
  g_wAgeClock = 0;
}
