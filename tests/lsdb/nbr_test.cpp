// Neighbour table, name lists and the request records of a neighbour.
#include <gtest/gtest.h>

#include <memory>

#include "tests/support/alloc_fail.h"
#include "ospf/component.h"
#include "support.h"

using namespace lsdbtest;

namespace {

// Walking forward, each record's back link must name the one just visited, and the last visited
// must be the list's tail. On an empty list prev stays null, so the tail must be null too. Every
// use of this helper therefore checks the links that an unlink or pop has just rewired, not only
// the names.
std::vector<std::string> Names(CNbrList& list) {
  std::vector<std::string> out;
  const CNbr* prev = nullptr;
  for (CNbr* n = list.First(); n; n = n->m_pNext) {
    EXPECT_EQ(n->m_pPrev, prev);
    out.push_back(n->m_szNbrName);
    prev = n;
  }
  EXPECT_EQ(list.m_pLast, prev);
  EXPECT_EQ(out.size(), list.Count());
  return out;
}

std::vector<std::string> Names(CNameList& list) {
  std::vector<std::string> out;
  for (NameRec* r = list.First(); r; r = r->m_pNext) out.push_back(r->Name());
  EXPECT_EQ(out.size(), list.Count());
  return out;
}

}  // namespace

TEST(NbrList, AppendUnlinkPopAndFind) {
  CNbrList list;
  CNbr* a = NewNbr("a#1");
  CNbr* b = NewNbr("b#1");
  CNbr* c = NewNbr("c#1");
  CNbr* d = NewNbr("d#1");
  // Append answers true on success here, while CNameList's Append answers 0.
  for (CNbr* n : {a, b, c, d}) ASSERT_TRUE(list.Append(n));
  EXPECT_FALSE(list.Append(nullptr));
  EXPECT_EQ(list.Find("c#1"), c);
  EXPECT_EQ(list.Find("c#2"), nullptr);
  list.Unlink(b);  // middle
  EXPECT_EQ(Names(list), (std::vector<std::string>{"a#1", "c#1", "d#1"}));
  list.Unlink(d);  // last
  EXPECT_EQ(Names(list), (std::vector<std::string>{"a#1", "c#1"}));
  EXPECT_EQ(list.PopFront(), a);
  EXPECT_EQ(Names(list), std::vector<std::string>{"c#1"});
  EXPECT_EQ(list.RemoveByName("c#1"), c);
  EXPECT_EQ(list.RemoveByName("c#1"), nullptr);
  EXPECT_EQ(list.PopFront(), nullptr);
  // a was popped earlier and belongs to the test by now. The count must stay at 0 instead of
  // wrapping below it.
  list.Unlink(a);  // empty list: nothing happens
  EXPECT_EQ(list.Count(), 0);
  // Unlink, PopFront and RemoveByName hand records back without freeing them, so all four are the
  // test's to delete.
  for (CNbr* n : {a, b, c, d}) delete n;
}

TEST(NbrList, NamesCompareOver37Characters) {
  CNbrList list;
  // The two names are 38 characters long and differ only in the last one, which the comparison
  // does not reach, so looking up the name ending in 2 finds the record ending in 1.
  const std::string base(37, 'n');
  CNbr* n = NewNbr(base + "1");
  ASSERT_TRUE(list.Append(n));
  EXPECT_EQ(list.Find((base + "2").c_str()), n);
}

TEST(NbrList, RefusesAtItsSixteenBitLimitAndFreesWhatItHolds) {
  CNbrList list;
  list.Append(NewNbr("held#1"));  // freed by the destructor (checked by ASan)
  list.m_wCount = 65535;          // as if full
  // A record on the stack: a refused Append must not keep it, since the list deletes what it
  // holds.
  CNbr spare;
  EXPECT_FALSE(list.Append(&spare));
  EXPECT_EQ(list.m_wCount, 65535);
  // Back to the one record really held before the list is destroyed.
  list.m_wCount = 1;
}

TEST(NameList, FindExactAndByBase) {
  CNameList list;
  list.Append(NewNameRec("App#7"));
  list.Append(NewNameRec("Other"));
  // An exact search compares whole names. By base, both sides are cut at '#' and must then be
  // equal: "App#2" becomes "App" and finds "App#7", while "Ap" and "Apple#7" do not, so a mere
  // prefix is no match. A record without '#', such as "Other", is its own base.
  struct {
    const char* name;
    bool byBase;
    const char* found;
  } cases[] = {
      {"App#7", false, "App#7"}, {"App#2", false, nullptr}, {"App", false, nullptr},
      {"App#2", true, "App#7"},  {"App", true, "App#7"},    {"Ap", true, nullptr},
      {"Other#3", true, "Other"}, {"Apple#7", true, nullptr},
  };
  for (const auto& c : cases) {
    NameRec* r = list.Find(c.name, c.byBase);
    // EXPECT_STREQ takes null on either side: two nulls are equal, and null differs from any
    // string.
    EXPECT_STREQ(r ? r->Name() : nullptr, c.found) << c.name << " " << c.byBase;
  }
}

TEST(NameList, PopUnlinkAndRemove) {
  CNameList list;
  NameRec* a = NewNameRec("a");
  NameRec* b = NewNameRec("b");
  NameRec* c = NewNameRec("c");
  for (NameRec* r : {a, b, c}) EXPECT_EQ(list.Append(r), 0);
  EXPECT_EQ(list.RemoveByName("b"), b);
  EXPECT_EQ(list.RemoveByName("b"), nullptr);
  EXPECT_EQ(Names(list), (std::vector<std::string>{"a", "c"}));
  NameRec* first = list.PopFront();
  EXPECT_EQ(first, a);
  // The popped record must not still lead to c, which stays in the list.
  EXPECT_EQ(a->m_pNext, nullptr);
  EXPECT_EQ(Names(list), std::vector<std::string>{"c"});
  delete a;
  delete b;
  list.Destroy();  // frees c
  EXPECT_EQ(list.Count(), 0u);
  EXPECT_EQ(list.First(), nullptr);
}

TEST(Nbr, FreshRecord) {
  CNbr n;
  // NewNbr overwrites the flag and type, so the defaults are checked on a plainly constructed
  // record.
  EXPECT_EQ(n.m_byFlag, 2);
  EXPECT_EQ(n.m_byType, 0);
  EXPECT_EQ(n.m_byFloodType, 1);
  EXPECT_EQ(n.m_szNbrName[0], '\0');
  EXPECT_EQ(n.m_lstRequest.Count(), 0u);
  EXPECT_EQ(n.m_lstRetrans.Count(), 0);
  EXPECT_EQ(n.m_byDDState, DD_DOWN);
}

TEST(Nbr, RequestsUseThePoolAndReturnToIt) {
  CNameList pool;
  NameRec* spare = NewNameRec("spare");
  // A leftover value, so that the zero seen after reuse proves the record was reset.
  spare->m_bySends = 9;
  pool.Append(spare);
  CNbr n;
  n.AddRequest("x#1", &pool);
  // The pool is empty by now, so a duplicate would have to be allocated and would show as a second
  // name in the list.
  n.AddRequest("x#1", &pool);  // already requested
  EXPECT_EQ(pool.Count(), 0u);
  ASSERT_EQ(Names(n.m_lstRequest), std::vector<std::string>{"x#1"});
  EXPECT_EQ(n.m_lstRequest.First(), spare);  // the pooled record, refilled
  EXPECT_EQ(spare->m_bySends, 0);
  n.AddRequest("y#1", &pool);  // pool empty: a new record
  EXPECT_EQ(n.m_lstRequest.Count(), 2u);
  n.m_lstRequest.First()->m_bySends = 4;
  n.DelRequest("x#1", &pool);
  EXPECT_EQ(pool.Count(), 1u);
  // The 4 set above must be gone once the record is back in the pool.
  EXPECT_EQ(pool.First()->m_bySends, 0);
  // The name is no longer listed, so nothing may reach the pool a second time.
  n.DelRequest("x#1", &pool);
  EXPECT_EQ(pool.Count(), 1u);
  // The record of y#1, allocated while the pool was empty, joins the pool as well, making two.
  n.ClearLists(&pool);
  EXPECT_EQ(n.m_lstRequest.Count(), 0u);
  EXPECT_EQ(pool.Count(), 2u);
}

// A request holds its interned name while listed: the pool keeps none
// alive, a reused record takes the new name, and a name that cannot be
// interned drops the request as a failed allocation does.
TEST(Nbr, RequestRecordsHoldTheirNameOnlyWhileListed) {
  // A failed ASSERT leaves the test at once; the destructor lifts the limit even then, so that
  // later tests can intern names.
  struct LiftLimit {
    ~LiftLimit() { SetInternedNameLimit(UINT32_MAX); }
  } lift;
  CNameList pool;
  CNbr n;
  // Counts are compared with this starting value, as other names may already be interned.
  const uint32_t before = InternedNames();
  n.AddRequest("req-held#1", &pool);
  EXPECT_EQ(InternedNames(), before + 1);
  n.DelRequest("req-held#1", &pool);
  ASSERT_EQ(pool.Count(), 1u);
  EXPECT_EQ(InternedNames(), before);
  EXPECT_STREQ(pool.First()->Name(), "");

  // With the limit at the present count, no further name can be interned.
  SetInternedNameLimit(InternedNames());
  n.AddRequest("req-refused#1", &pool);    // the pooled record goes back
  n.AddRequest("req-refused#1", nullptr);  // a new record is freed
  SetInternedNameLimit(UINT32_MAX);
  EXPECT_EQ(n.m_lstRequest.Count(), 0u);
  EXPECT_EQ(pool.Count(), 1u);

  n.AddRequest("req-taken#2", &pool);
  EXPECT_EQ(pool.Count(), 0u);
  EXPECT_EQ(Names(n.m_lstRequest), std::vector<std::string>{"req-taken#2"});
  EXPECT_EQ(n.m_lstRequest.Find("req-taken#2", false), n.m_lstRequest.First());
  // Only the listed name was added; the refused one left nothing behind.
  EXPECT_EQ(InternedNames(), before + 1);
  n.ClearLists(nullptr);  // freed records let their names go
  EXPECT_EQ(InternedNames(), before);
}

TEST(Nbr, DelRequestShortCutsTo32Characters) {
  CNameList pool;
  CNbr n;
  // Cut to 32 characters this is 30 times 'v' and "#1", which is the first request added below.
  // DelRequestShort is given the full name but removes the request with the cut one, and the full
  // one stays.
  const std::string full = std::string(30, 'v') + "#12345";  // 36 characters
  n.AddRequest(full.substr(0, 32).c_str(), &pool);
  n.AddRequest(full.c_str(), &pool);
  n.DelRequestShort(full.c_str(), &pool);
  EXPECT_EQ(Names(n.m_lstRequest), std::vector<std::string>{full});
  EXPECT_EQ(pool.Count(), 1u);
}

TEST(Nbr, ClearListsReleasesRetransmissions) {
  DestroyCounter destroyed;
  CNbr n;
  // No database holds this LSA, so the retransmission entry is its only holder and clearing the
  // list destroys it.
  auto* lsa = destroyed.New("x#1");
  Queue(&n, lsa);
  CNameList pool;
  n.AddRequest("r#1", &pool);
  n.ClearLists(&pool);
  EXPECT_EQ(destroyed.Count(), 1);
  EXPECT_EQ(n.m_lstRetrans.Count(), 0);
  // Only the request's record goes to the pool.
  EXPECT_EQ(pool.Count(), 1u);
}

// Without memory for a lock of its own a list still locks: it shares the
// module-wide fallback instead of running unlocked.
TEST(Locks, FallBackToTheSharedLockWhenNoneCanBeAllocated) {
  std::unique_ptr<CNbrList> nbrs;
  std::unique_ptr<CLsaRefList> refs;
  {
    // The guard lives in its own block, so that allocations work normally again after it.
    alloc_fail::Guard fail(1, 1);  // the list itself, then its mutex
    nbrs = std::make_unique<CNbrList>();
  }
  {
    alloc_fail::Guard fail(1, 1);
    refs = std::make_unique<CLsaRefList>();
  }
  EXPECT_NE(nbrs->Lock(), nullptr);
  // The lists are of different types, so equal locks can only be the shared one.
  EXPECT_EQ(nbrs->Lock(), refs->Lock());
  EXPECT_TRUE(nbrs->Append(NewNbr("a#1")));
}
