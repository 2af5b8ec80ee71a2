// The aging wheel and its clock.
#include "lsdb/age_wheel.h"

#include "lsdb/lsa.h"

uint16_t g_wAgeClock = 0;
uint32_t g_AgeWheel[kAgeBins] = {};

CLSA* AgeBinFirst(int bin) { return static_cast<TNode*>(LsaSlotAt(g_AgeWheel[bin])); }

void AgeBinUnlink(CLSA* lsa) {
  if (!lsa || !(lsa->m_wFlags & kLsaInBin)) return;
  // No predecessor means the record heads its bin, so the bin itself must point to the successor.
  if (CLSA* prev = lsa->BinPrev()) {
    prev->m_dwBinNext = lsa->m_dwBinNext;
  } else if (lsa->m_wBin < kAgeBins) {
    g_AgeWheel[lsa->m_wBin] = lsa->m_dwBinNext;
  }
  if (CLSA* next = lsa->BinNext()) next->m_dwBinPrev = lsa->m_dwBinPrev;
  lsa->m_wFlags &= static_cast<uint16_t>(~kLsaInBin);
  lsa->m_dwBinNext = kNoLsaSlot;
  lsa->m_dwBinPrev = kNoLsaSlot;
}

void AgeBinLink(CLSA* lsa) {
  if (!lsa) return;
  if (lsa->m_wFlags & kLsaInBin) AgeBinUnlink(lsa);
  // A record at the age limit joins no bin; m_wBin then holds the clock value, which AgeBinUnlink
  // does not read because the flag is clear.
  if (lsa->m_wAge >= kMaxAge) {
    lsa->m_wBin = g_wAgeClock;
    return;
  }
  // The bin is the clock minus the age, wrapped around: clock 10 and age 4 give bin 6, while clock
  // 10 and age 15 give kAgeBins - 5. Adding kAgeBins first keeps the unsigned result from going
  // below zero.
  uint32_t bin = static_cast<uint32_t>(g_wAgeClock) + (lsa->m_wAge > g_wAgeClock ? kAgeBins : 0) -
                 lsa->m_wAge;
  bin %= kAgeBins;  // no-op while the clock stays within 0..3600
  const uint32_t slot = LsaSlotOf(lsa);
  if (slot == kNoLsaSlot) return;  // not made by `new`: bins cannot name it
  lsa->m_wBin = static_cast<uint16_t>(bin);
  lsa->m_wFlags |= kLsaInBin;
  // New records go in at the front, so linking needs no walk through the bin.
  lsa->m_dwBinPrev = kNoLsaSlot;
  lsa->m_dwBinNext = g_AgeWheel[bin];
  if (CLSA* next = lsa->BinNext()) next->m_dwBinPrev = slot;
  g_AgeWheel[bin] = slot;
}

void AgeWheelReset() {
  for (int b = 0; b < kAgeBins; ++b) {
    CLSA* lsa = AgeBinFirst(b);
    while (lsa) {
      // The successor is read before the links are wiped, or the walk would end here.
      CLSA* next = lsa->BinNext();
      lsa->m_wFlags &= static_cast<uint16_t>(~kLsaInBin);
      lsa->m_dwBinNext = kNoLsaSlot;
      lsa->m_dwBinPrev = kNoLsaSlot;
      lsa = next;
    }
    g_AgeWheel[b] = kNoLsaSlot;
  }
  g_wAgeClock = 0;
}
