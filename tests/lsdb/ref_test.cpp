// Reference counting, retransmission lists and flood queueing of one LSA.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "lsdb/lsdb.h"
#include "ospf/component.h"
#include "support.h"
#include "tests/support/alloc_fail.h"

using namespace lsdbtest;

// Held by the database and two retransmission lists, the LSA dies exactly
// when its last holder lets go, in whatever order they do.
TEST(LsaRefs, DestroyedWithTheLastHolder) {
  enum Holder { kDb, kList1, kList2 };
  const Holder orders[][3] = {{kDb, kList1, kList2}, {kList1, kDb, kList2}, {kList1, kList2, kDb}};
  for (const auto& order : orders) {
    DestroyCounter destroyed;
    CLsdb db;
    CLsaRefList one, two;
    auto* lsa = destroyed.New("x#1");
    ASSERT_TRUE(db.Insert(lsa));
    ASSERT_EQ(one.Add(lsa), 0);
    ASSERT_EQ(two.Add(lsa), 0);
    EXPECT_EQ(lsa->m_wRefCount, 3);
    for (int i = 0; i < 3; ++i) {
      EXPECT_EQ(destroyed.Count(), 0) << "before release " << i;
      switch (order[i]) {
        case kDb: db.Remove(lsa); break;
        case kList1: one.Unlink(one.First()); break;
        case kList2:
          two.First()->m_byPending = 0;  // sent, now acknowledged
          two.Acknowledge("x#1", false);
          break;
      }
    }
    EXPECT_EQ(destroyed.Count(), 1);
    EXPECT_EQ(one.Count() + two.Count(), 0);
  }
}

TEST(LsaRefs, ReferenceLimitAt60000) {
  TNode lsa("x#1", 0);
  lsa.m_wRefCount = 59999;
  const uint32_t failures = g_dwRefFailures.load();
  CLsaRefList list;
  EXPECT_EQ(list.Add(&lsa), 0);
  EXPECT_EQ(lsa.m_wRefCount, 60000);
  EXPECT_EQ(g_wMaxLsaRef.load(), 60000);
  EXPECT_EQ(g_dwRefFailures.load(), failures);
  EXPECT_EQ(list.Add(&lsa), 1);
  EXPECT_FALSE(LsaAddRef(&lsa));
  EXPECT_EQ(lsa.m_wRefCount, 60000);
  EXPECT_EQ(list.Count(), 1);
  EXPECT_EQ(g_dwRefFailures.load(), failures + 2);
  lsa.m_wRefCount = 2;  // let the list's entry go without destroying a stack object
  list.Clear();
  EXPECT_EQ(lsa.m_wRefCount, 1);
  EXPECT_EQ(list.Add(nullptr), 0);
  EXPECT_EQ(list.Count(), 0);
}

TEST(LsaRefList, RefusesAtItsSixteenBitLimit) {
  TNode lsa("x#1", 0);
  lsa.m_wRefCount = 1;
  CLsaRefList list;
  list.m_wCount = 65535;  // as if full
  EXPECT_EQ(list.Add(&lsa), 1);
  EXPECT_EQ(list.m_wCount, 65535);
  EXPECT_EQ(lsa.m_wRefCount, 1);
  list.m_wCount = 0;
}

namespace {

std::vector<std::string> ListNames(CLsaRefList& list) {
  std::vector<std::string> names;
  for (LsaRef* e = list.First(); e != nullptr; e = list.Next(e)) names.push_back(e->m_pLsa->Name());
  return names;
}

}  // namespace

// A list and two LSAs the database holds, for the tests of its blocks.
class LsaRefBlocks : public ::testing::Test {
 protected:
  static constexpr uint32_t kSmall = CLsaRefPool::kSmall;
  static constexpr uint32_t kBlock = CLsaRefPool::kBlock;

  void SetUp() override {
    ASSERT_TRUE(db.Insert(lsa));
    ASSERT_TRUE(db.Insert(other));
    refs = lsa->m_wRefCount;
  }

  CLsdb db;
  TNode* lsa = new TNode("x#1", 0);
  TNode* other = new TNode("y#1", 0);
  uint16_t refs = 0;
  CLsaRefList list;
};

// A list's first block holds a few entries; the Add past them moves them
// to a whole block, fields and order kept, and the whole block takes the
// rest without allocating. Where a block cannot be had, Add refuses as when
// out of memory and leaves the list and the LSA as they were.
TEST_F(LsaRefBlocks, FirstStartsSmallAndGrows) {
  ORVEK2::CAutoMutex lock(list.Lock());
  {
    alloc_fail::Guard fail(0, 1000);
    EXPECT_EQ(list.Add(lsa), 1);  // not even a small block
    EXPECT_EQ(fail.Failed(), 1);
  }
  EXPECT_EQ(list.First(), nullptr);
  EXPECT_EQ(lsa->m_wRefCount, refs);

  for (uint32_t i = 0; i + 1 < kSmall; ++i) ASSERT_EQ(list.Add(lsa), 0);
  ASSERT_EQ(list.Add(other), 0);  // the small block's last
  LsaRef* e = list.Find("y#1", false);
  ASSERT_NE(e, nullptr);
  e->m_byPending = 0;
  e->m_bySends = 7;
  CLsaRefList::NoteSent(e);
  std::vector<std::string> want(kSmall - 1, "x#1");
  want.push_back("y#1");
  {
    alloc_fail::Guard fail(0, 1000);
    EXPECT_EQ(list.Add(lsa), 1);  // needs the whole block
    EXPECT_EQ(fail.Failed(), 1);
  }
  EXPECT_EQ(list.Count(), kSmall);
  EXPECT_EQ(lsa->m_wRefCount, refs + kSmall - 1);
  EXPECT_EQ(ListNames(list), want);
  // A reference refused once the entries have moved: the list as it was,
  // its walks starting where its entries now are.
  const uint16_t held = other->m_wRefCount;
  other->m_wRefCount = kRefLimit;
  EXPECT_EQ(list.Add(other), 1);
  other->m_wRefCount = held;
  EXPECT_EQ(list.Head(), list.m_Pool.At(list.m_wHead));
  EXPECT_EQ(ListNames(list), want);

  ASSERT_EQ(list.Add(lsa), 0);
  want.push_back("x#1");
  EXPECT_EQ(list.Head(), list.m_Pool.At(list.m_wHead));
  EXPECT_EQ(ListNames(list), want);
  e = list.Find("y#1", false);
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->m_byPending, 0);
  EXPECT_EQ(e->m_bySends, 7);
  EXPECT_EQ(e->Unmatched(), 1);
  EXPECT_TRUE(CLsaRefList::SentCurrent(e));
  {
    alloc_fail::Guard fail(0, 1000);
    for (uint32_t n = kSmall + 1; n < kBlock; ++n) ASSERT_EQ(list.Add(lsa), 0) << n;
    EXPECT_EQ(fail.Failed(), 0);
  }
  EXPECT_EQ(list.Count(), kBlock);
  list.Clear();
  EXPECT_EQ(lsa->m_wRefCount, refs);
}

// A block that empties goes back to the heap while the list holds others.
// An emptied list keeps its first block only if small: one that held more
// asks for a small block again, one that never did takes its entries from
// the block it kept.
TEST_F(LsaRefBlocks, GoBackAsTheListShrinks) {
  ORVEK2::CAutoMutex lock(list.Lock());
  for (uint32_t i = 0; i < 3 * kBlock; ++i) ASSERT_EQ(list.Add(lsa), 0);
  ASSERT_EQ(list.Add(other), 0);  // alone in the fourth block
  while (list.Count() > 1) list.Unlink(list.First());
  ASSERT_EQ(ListNames(list), std::vector<std::string>{"y#1"});
  {
    alloc_fail::Guard fail(0, 1000);
    EXPECT_EQ(list.Add(lsa), 1);  // the first block went back: it must be had again
    EXPECT_EQ(fail.Failed(), 1);
  }
  EXPECT_EQ(list.Count(), 1);
  EXPECT_EQ(lsa->m_wRefCount, refs);
  EXPECT_EQ(list.Find("x#1", false), nullptr);

  list.Unlink(list.First());
  ASSERT_EQ(list.First(), nullptr);
  {
    alloc_fail::Guard fail(0, 1000);
    EXPECT_EQ(list.Add(lsa), 1);  // the whole block went back too
    EXPECT_EQ(fail.Failed(), 1);
  }
  EXPECT_EQ(list.Count(), 0);
  ASSERT_EQ(list.Add(lsa), 0);
  list.Unlink(list.First());
  {
    alloc_fail::Guard fail(0, 1000);
    for (uint32_t i = 0; i < kSmall; ++i) ASSERT_EQ(list.Add(lsa), 0) << i;  // the small block kept
    EXPECT_EQ(list.Add(other), 1);
    EXPECT_EQ(fail.Failed(), 1);
  }
  EXPECT_EQ(ListNames(list), std::vector<std::string>(kSmall, "x#1"));
  list.Clear();
  EXPECT_EQ(lsa->m_wRefCount, refs);
}

// A list filled to its limit: the entries' numbers are all taken but the
// one meaning none, and one unlinked anywhere is taken again by the next
// Add, at the list's end.
TEST(LsaRefList, FillsToItsSixteenBitLimit) {
  CLsdb db;
  std::vector<TNode*> lsas;
  for (int i = 0; i < 8; ++i) {
    lsas.push_back(new TNode(("n" + std::to_string(i) + "#1").c_str(), 0));
    ASSERT_TRUE(db.Insert(lsas.back()));
  }
  CLsaRefList list;
  ORVEK2::CAutoMutex lock(list.Lock());
  for (uint32_t i = 0; i < 65535; ++i) ASSERT_EQ(list.Add(lsas[i % 8]), 0) << i;
  EXPECT_EQ(list.Add(lsas[0]), 1);
  EXPECT_EQ(list.Count(), 65535);
  LsaRef* e = list.Find("n5#1", false);  // the sixth entry
  ASSERT_NE(e, nullptr);
  list.Unlink(e);
  ASSERT_EQ(list.Add(lsas[5]), 0);
  EXPECT_EQ(list.Add(lsas[5]), 1);
  uint32_t n = 0;
  LsaRef* tail = nullptr;
  for (LsaRef* x = list.First(); x != nullptr; x = list.Next(x), ++n) tail = x;
  EXPECT_EQ(n, 65535u);
  EXPECT_EQ(tail, e);  // the storage unlinked, now at the end
  EXPECT_STREQ(tail->m_pLsa->Name(), "n5#1");
  list.Clear();
  EXPECT_EQ(list.Count(), 0);
}

TEST(LsaRefList, FindExactAndByBasePrefix) {
  struct {
    std::vector<const char*> entries;
    const char* name;
    bool byBase;
    const char* found;
  } cases[] = {
      {{"app#7", "b"}, "app#7", false, "app#7"},
      {{"app#7", "b"}, "app#1", false, nullptr},
      {{"app#7", "b"}, "app#1", true, "app#7"},
      {{"b", "apple#2"}, "app", true, "apple#2"},
      // Only the part before '#' of the given name counts, as a prefix.
      {{"apple#2", "app#7"}, "app#1", true, "apple#2"},
      {{"apple#2"}, "app", false, nullptr},
      {{"apple#2", "b"}, "b#4", true, "b"},
      {{"apple#2", "b"}, "c#1", true, nullptr},
      // Names that agree in their first eight bytes, or differ only there.
      {{"longname#1", "longname#2"}, "longname#2", false, "longname#2"},
      {{"longnamex#1", "longnamey#1"}, "longnamey#1", false, "longnamey#1"},
      {{"longnamex#1", "longnamey#1"}, "longnamey#7", true, "longnamey#1"},
      {{"longnamexyz#1", "longname#1"}, "longname#3", true, "longnamexyz#1"},
      {{"abcdefgh", "abcdefghi"}, "abcdefghi", false, "abcdefghi"},
      {{"abcdefghi"}, "abcdefgh", false, nullptr},
      {{"ab#1", "abc#1"}, "abc#9", true, "abc#1"},
      {{"ab#1"}, "abc#9", true, nullptr},
  };
  for (const auto& c : cases) {
    CLsdb db;  // owns the LSAs
    CLsaRefList list;
    for (const char* n : c.entries) {
      TNode* lsa = new TNode(n, 0);
      ASSERT_TRUE(db.Insert(lsa));
      ASSERT_EQ(list.Add(lsa), 0);
    }
    LsaRef* e = list.Find(c.name, c.byBase);
    EXPECT_STREQ(e ? e->m_pLsa->Name() : nullptr, c.found) << c.name << " " << c.byBase;
  }
}

TEST(LsaRefList, AcknowledgeSparesAnEntryQueuedAgain) {
  CLsdb db;
  TNode* lsa = new TNode("x#1", 0);
  ASSERT_TRUE(db.Insert(lsa));
  CNbr nbr;
  Queue(&nbr, lsa);
  Queue(&nbr, lsa);
  ASSERT_EQ(nbr.m_lstRetrans.Count(), 1);
  LsaRef* e = nbr.m_lstRetrans.First();
  EXPECT_EQ(e->m_byPending, 1);
  EXPECT_EQ(e->m_bySends, 0);
  EXPECT_EQ(lsa->m_wRefCount, 2);
  e->m_byPending = 0;  // sent in an LSU ...
  e->m_bySends = 3;
  Queue(&nbr, lsa);  // ... and queued again before the acknowledgement
  EXPECT_EQ(e->m_byPending, 1);
  EXPECT_EQ(e->m_bySends, 3);
  nbr.DelRetrans("x#1", false);
  EXPECT_EQ(nbr.m_lstRetrans.Count(), 1);
  e->m_byPending = 0;
  nbr.DelRetrans("x#1", false);
  EXPECT_EQ(nbr.m_lstRetrans.Count(), 0);
  EXPECT_EQ(lsa->m_wRefCount, 1);
  Queue(&nbr, nullptr);
  Queue(nullptr, lsa);
  EXPECT_EQ(nbr.m_lstRetrans.Count(), 0);
}

// An instance replaced in the database while still owed to a neighbour:
// queueing the new object must not leave the entry on the old one.
TEST(LsaRefList, QueueMovesAnEntryToTheNewObjectOfTheName) {
  DestroyCounter destroyed;
  CLsdb db;
  auto* old = destroyed.New("x#1");
  ASSERT_TRUE(db.Insert(old));
  CNbr nbr;
  Queue(&nbr, old);
  LsaRef* e = nbr.m_lstRetrans.First();
  e->m_byPending = 0;
  e->m_bySends = 4;
  db.Remove(old);  // the list's reference keeps it alive
  EXPECT_EQ(destroyed.Count(), 0);
  auto* fresh = destroyed.New("x#1");
  ASSERT_TRUE(db.Insert(fresh));
  Queue(&nbr, fresh);
  EXPECT_EQ(destroyed.Count(), 1);
  ASSERT_EQ(nbr.m_lstRetrans.Count(), 1);
  EXPECT_EQ(e->m_pLsa, fresh);
  EXPECT_EQ(e->m_bySends, 0);
  EXPECT_EQ(e->m_byPending, 1);
  EXPECT_EQ(fresh->m_wRefCount, 2);
}

TEST(LsaRefList, QueueDropsTheStaleEntryWhenTheNewObjectIsFull) {
  DestroyCounter destroyed;
  auto* old = destroyed.New("x#1");
  CNbr nbr;
  Queue(&nbr, old);
  TNode fresh("x#1", 0);
  fresh.m_wRefCount = 60000;
  Queue(&nbr, &fresh);
  EXPECT_EQ(nbr.m_lstRetrans.Count(), 0);
  EXPECT_EQ(destroyed.Count(), 1);
  EXPECT_EQ(fresh.m_wRefCount, 60000);
}
