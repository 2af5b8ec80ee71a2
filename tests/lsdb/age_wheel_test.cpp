// The aging wheel: bins, relinking, MaxAge, reset.
#include <gtest/gtest.h>

#include <memory>

#include "lsdb/lsdb.h"
#include "support.h"

using namespace lsdbtest;

namespace {

class AgeWheel : public ::testing::Test {
 protected:
  void SetUp() override { AgeWheelReset(); }
  void TearDown() override { AgeWheelReset(); }

  // Bins link slot numbers: their LSAs are made with `new`.
  static std::unique_ptr<TNode> Lsa(const char* name) { return std::unique_ptr<TNode>(new TNode(name, 0)); }

  // The LSAs of bin b, from its head, checking the back links on the way.
  static std::vector<CLSA*> Bin(int b) {
    std::vector<CLSA*> out;
    CLSA* prev = nullptr;
    for (CLSA* l = AgeBinFirst(b); l; l = l->BinNext()) {
      EXPECT_EQ(l->BinPrev(), prev);
      EXPECT_TRUE(l->m_wFlags & kLsaInBin);
      EXPECT_EQ(l->m_wBin, b);
      out.push_back(l);
      prev = l;
    }
    return out;
  }
};

}  // namespace

TEST_F(AgeWheel, ReceivedAgeGoesBehindTheClock) {
  auto lsa = Lsa("n#1");
  g_wAgeClock = 50;
  lsa->m_wAge = 100;
  AgeBinLink(lsa.get());
  EXPECT_EQ(lsa->m_wBin, 50 - 100 + 3601);
  EXPECT_EQ(Bin(3551), std::vector<CLSA*>{lsa.get()});
  EXPECT_EQ(lsa->CurrentAge(), 100);
  // 3601 - 100 ticks later the clock is back at the bin: the LSA has aged
  // past MaxAge and is due for removal.
  g_wAgeClock = static_cast<uint16_t>((50 + 3601 - 100 - 1) % 3601);
  EXPECT_EQ(lsa->CurrentAge(), 3600);
  g_wAgeClock = static_cast<uint16_t>((50 + 3601 - 100) % 3601);
  EXPECT_EQ(g_wAgeClock, lsa->m_wBin);
}

TEST_F(AgeWheel, AgeZeroAtClock3600) {
  auto lsa = Lsa("n#1");
  g_wAgeClock = 3600;
  AgeBinLink(lsa.get());
  EXPECT_EQ(Bin(3600), std::vector<CLSA*>{lsa.get()});
  EXPECT_EQ(lsa->CurrentAge(), 0);
  g_wAgeClock = 0;
  EXPECT_EQ(lsa->CurrentAge(), 1);
}

TEST_F(AgeWheel, RelinkLeavesTheOldBinIntact) {
  auto a = Lsa("a#1"), b = Lsa("b#1"), c = Lsa("c#1");
  g_wAgeClock = 10;
  AgeBinLink(a.get());
  AgeBinLink(b.get());
  AgeBinLink(c.get());
  EXPECT_EQ(Bin(10), (std::vector<CLSA*>{c.get(), b.get(), a.get()}));
  g_wAgeClock = 20;
  AgeBinLink(b.get());  // middle of the chain
  EXPECT_EQ(Bin(10), (std::vector<CLSA*>{c.get(), a.get()}));
  EXPECT_EQ(Bin(20), std::vector<CLSA*>{b.get()});
  AgeBinLink(c.get());  // head of the chain
  EXPECT_EQ(Bin(10), std::vector<CLSA*>{a.get()});
  EXPECT_EQ(Bin(20), (std::vector<CLSA*>{c.get(), b.get()}));
  AgeBinUnlink(b.get());  // tail
  EXPECT_EQ(Bin(20), std::vector<CLSA*>{c.get()});
  EXPECT_FALSE(b->m_wFlags & kLsaInBin);
  EXPECT_EQ(b->m_dwBinPrev, kNoLsaSlot);
  AgeBinUnlink(b.get());  // not in a bin: nothing
  EXPECT_EQ(Bin(20), std::vector<CLSA*>{c.get()});
}

TEST_F(AgeWheel, MaxAgeStaysOutOfTheWheel) {
  auto lsa = Lsa("n#1");
  g_wAgeClock = 77;
  lsa->m_wAge = 10;
  AgeBinLink(lsa.get());
  lsa->m_wAge = 3600;
  g_wAgeClock = 99;
  AgeBinLink(lsa.get());
  EXPECT_EQ(lsa->m_wBin, 99);
  EXPECT_FALSE(lsa->m_wFlags & kLsaInBin);
  EXPECT_TRUE(Bin(67).empty());
}

// Bins name their LSAs by slab slot: one on the stack has none, and is
// left out rather than linked by a number that names another.
TEST_F(AgeWheel, LsaOutsideTheSlabStaysOut) {
  auto heap = Lsa("h#1");
  TNode stack("s#1", 0);
  g_wAgeClock = 30;
  AgeBinLink(heap.get());
  AgeBinLink(&stack);
  EXPECT_FALSE(stack.m_wFlags & kLsaInBin);
  EXPECT_EQ(Bin(30), std::vector<CLSA*>{heap.get()});
}

// A reset that only empties the bins leaves the in-bin flag set on the
// LSAs it drops, so a later unlink of such an LSA rewrites a bin head that
// now belongs to someone else.
TEST_F(AgeWheel, ResetClearsTheLsasItDrops) {
  auto a = Lsa("a#1");
  auto b = Lsa("b#1");
  g_wAgeClock = 5;
  AgeBinLink(a.get());
  AgeWheelReset();
  EXPECT_EQ(g_wAgeClock, 0);
  EXPECT_FALSE(a->m_wFlags & kLsaInBin);
  EXPECT_EQ(a->m_dwBinNext, kNoLsaSlot);
  EXPECT_EQ(g_AgeWheel[5], kNoLsaSlot);
  g_wAgeClock = 5;
  AgeBinLink(b.get());
  a.reset();  // destruction unlinks an LSA only while it is in a bin
  EXPECT_EQ(Bin(5), std::vector<CLSA*>{b.get()});
}

TEST_F(AgeWheel, DestroyedLsaLeavesItsBin) {
  auto keep = Lsa("k#1");
  CLsdb db;
  auto* gone = new TNode("g#1", 0);
  ASSERT_TRUE(db.Insert(gone));
  g_wAgeClock = 8;
  AgeBinLink(keep.get());
  AgeBinLink(gone);
  db.Clear();  // drops the last reference on gone
  EXPECT_EQ(Bin(8), std::vector<CLSA*>{keep.get()});
}
