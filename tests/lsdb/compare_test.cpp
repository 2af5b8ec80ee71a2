// Which of two instances of an LSA is newer, and the current age.
#include <gtest/gtest.h>

#include <memory>

#include "support.h"

using namespace lsdbtest;

namespace {

struct Instance {
  uint16_t age;  // for the stored LSA: its current age (3600: m_wAge at MaxAge)
  uint32_t seq;
  uint16_t sum;
};

// Results are seen from the received side: 1 means it is newer, -1 that the stored one is, 0 that
// neither is. In these cases compareSeq ignores checksum and age difference, but still reacts when
// just one side is at MaxAge.
struct CompareCase {
  const char* what;
  Instance stored, received;
  int compare, compareSeq;
};

// Stores `s` so that its current age reads s.age with the clock at 1000.
void Store(TNode* lsa, const Instance& s) {
  lsa->m_dwSeq = s.seq;
  lsa->m_wChecksum = s.sum;
  lsa->m_wAge = s.age;
  g_wAgeClock = 1000;
  // Linking derives the bin from age and clock, so both must be set before it. Age 10 at clock
  // 1000 gives bin 990; age 3599 wraps to 1000 - 3599 + 3601 = 1002.
  AgeBinLink(lsa);
  ASSERT_EQ(lsa->CurrentAge(), s.age);
}

}  // namespace

TEST(LsaCompare, Table) {
  const CompareCase cases[] = {
      {"higher sequence", {10, 5, 1}, {10, 6, 0}, 1, 1},
      {"lower sequence", {10, 5, 1}, {10, 4, 9}, -1, -1},
      {"sequence compared unsigned", {10, 0x7FFFFFFF, 1}, {10, 0x80000000u, 1}, 1, 1},
      {"higher checksum", {10, 5, 1}, {10, 5, 2}, 1, 0},
      {"lower checksum", {10, 5, 0x8000}, {10, 5, 0x7FFF}, -1, 0},
      {"age difference 899", {999, 5, 1}, {100, 5, 1}, 0, 0},
      {"received younger by 900", {1000, 5, 1}, {100, 5, 1}, 1, 0},
      {"received older by 899", {100, 5, 1}, {999, 5, 1}, 0, 0},
      {"received older by 900", {100, 5, 1}, {1000, 5, 1}, -1, 0},
      {"received MaxAge, stored not", {3599, 5, 1}, {3600, 5, 1}, 1, 1},
      {"stored MaxAge, received not", {3600, 5, 1}, {0, 5, 1}, -1, -1},
      {"both MaxAge", {3600, 5, 1}, {3600, 5, 1}, 0, 0},
      {"received age above MaxAge counts as MaxAge", {3600, 5, 1}, {4000, 5, 1}, 0, 0},
      {"same instance", {42, 5, 1}, {42, 5, 1}, 0, 0},
  };
  for (const CompareCase& c : cases) {
    SCOPED_TRACE(c.what);
    AgeWheelReset();
    std::unique_ptr<TNode> lsa(new TNode("n#1", 0));  // binned: made with `new`
    Store(lsa.get(), c.stored);
    uint8_t header[12] = {};
    // The received instance is given only as header bytes: age at offset 0, sequence number at 4,
    // checksum at 10.
    Put16(header, c.received.age);
    Put32(header + 4, c.received.seq);
    Put16(header + 10, c.received.sum);
    EXPECT_EQ(lsa->Compare(header), c.compare);
    EXPECT_EQ(lsa->CompareSeq(header), c.compareSeq);
  }
  AgeWheelReset();
}

// A clock that is behind the bin has wrapped: bin 3500 at clock 10 gives 10 - 3500 + 3601 = 111.
// With m_wAge at 3600 the bin no longer matters.
TEST(LsaCompare, CurrentAgeAcrossTheWrap) {
  struct {
    uint16_t wAge, bin, clock, current;
  } cases[] = {
      {0, 50, 50, 0},          {0, 50, 70, 20},       {0, 3500, 10, 111},
      {0, 3600, 0, 1},         {0, 0, 3600, 3600},    {3600, 0, 5, 3600},
      {3600, 5, 5, 3600},
  };
  for (const auto& c : cases) {
    // The bin number is written directly and nothing is linked, so an LSA on the stack will do
    // here.
    TNode lsa("n#1", 0);
    lsa.m_wAge = c.wAge;
    lsa.m_wBin = c.bin;
    g_wAgeClock = c.clock;
    EXPECT_EQ(lsa.CurrentAge(), c.current) << c.bin << " at " << c.clock;
  }
  g_wAgeClock = 0;
}
