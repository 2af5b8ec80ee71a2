// The database: AVL tree, sorted list, lookups, version, cursor.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <random>
#include <set>

#include "tests/support/alloc_fail.h"
#include "lsdb/lsdb.h"
#include "support.h"

using namespace lsdbtest;

namespace {

// Height of the subtree; records a failure for every wrong balance.
int CheckedHeight(const CAVLitem* n, const CAVLitem* lo, const CAVLitem* hi, int* bad) {
  // An empty subtree has height 0, so a leaf returns 1 and must carry balance 0.
  if (!n) return 0;
  // The bounds are the nearest ancestors on either side, null where there is none. Both
  // comparisons are strict, so an equal name in the wrong place counts as a failure too.
  if (lo && NameCmp(lo->Name(), n->Name()) >= 0) ++*bad;
  if (hi && NameCmp(n->Name(), hi->Name()) >= 0) ++*bad;
  const int l = CheckedHeight(n->Left(), lo, n, bad);
  const int r = CheckedHeight(n->Right(), n, hi, bad);
  // The stored balance is right height minus left height, so a node with heights 2 and 1 on its
  // left and right must hold -1. The heights are measured here, not read from the nodes.
  if (n->m_chBalance != r - l || n->m_chBalance < -1 || n->m_chBalance > 1) ++*bad;
  return 1 + (l > r ? l : r);
}

void InOrder(const CAVLitem* n, std::vector<std::string>* out) {
  if (!n) return;
  InOrder(n->Left(), out);
  out->push_back(n->Name());
  InOrder(n->Right(), out);
}

std::vector<std::string> ListNames(const CLsdb& db) {
  std::vector<std::string> out;
  // The limit lets through one name more than Count(). A list that is too long or runs in a circle
  // therefore ends the loop and still differs from the expected names.
  for (const CAVLitem* n = db.m_pHead; n && out.size() <= db.Count(); n = n->Next()) {
    out.push_back(n->Name());
  }
  return out;
}

// The tree and the list against the reference set.
void ExpectMatches(const CLsdb& db, const std::set<std::string>& ref) {
  int bad = 0;
  const int height = CheckedHeight(db.m_pRoot, nullptr, nullptr, &bad);
  EXPECT_EQ(bad, 0) << "order or balance wrong";
  const std::vector<std::string> want(ref.begin(), ref.end());
  std::vector<std::string> tree;
  InOrder(db.m_pRoot, &tree);
  EXPECT_EQ(tree, want);
  EXPECT_EQ(ListNames(db), want);
  EXPECT_EQ(db.Count(), ref.size());
  // The bound is the worst height an AVL tree can have. For 1000 names it is 1.4405 * log2(1002),
  // about 14.36, so at most 14 levels pass.
  EXPECT_LE(height, 1.4405 * std::log2(ref.size() + 2.0));
}

std::string Name(int i) {
  char buf[16];
  // The zero padding makes name order equal number order up to 99999: 42 gives "n00042#0" and
  // sorts before "n00100#2".
  snprintf(buf, sizeof buf, "n%05d#%d", i, i % 7);
  return buf;
}

}  // namespace

TEST(Lsdb, ThreeInsertions) {
  CLsdb db;
  for (const char* n : {"b", "a", "c"}) ASSERT_TRUE(db.Insert(new TNode(n, 0)));
  EXPECT_STREQ(db.Root()->Name(), "b");
  EXPECT_EQ(ListNames(db), (std::vector<std::string>{"a", "b", "c"}));
  EXPECT_EQ(db.Version(), 3u);
  // The one reference left on a stored LSA is the database's own.
  EXPECT_EQ(db.Head()->m_wRefCount, 1);
}

TEST(Lsdb, AscendingInsertionsStayLogarithmic) {
  CLsdb db;
  std::set<std::string> ref;
  // Ascending names would make a chain 1000 deep without rotations, well over the height bound
  // checked below.
  for (int i = 0; i < 1000; ++i) {
    ASSERT_TRUE(db.Insert(new TNode(Name(i).c_str(), 0)));
    ref.insert(Name(i));
  }
  ExpectMatches(db, ref);
}

TEST(Lsdb, DuplicateNameIsRefusedAndResetForTheCaller) {
  CLsdb db;
  TNode* first = new TNode("a#1", 0);
  ASSERT_TRUE(db.Insert(first));
  ASSERT_TRUE(db.Insert(new TNode("b#1", 0)));
  TNode dup("a#1", 0);
  // Values other than zero show that the refused insertion itself resets these fields.
  dup.m_wRefCount = 3;
  dup.m_chBalance = 1;
  const uint32_t version = db.Version();
  EXPECT_FALSE(db.Insert(&dup));
  EXPECT_FALSE(db.Insert(nullptr));
  EXPECT_EQ(db.Count(), 2u);
  EXPECT_EQ(db.Version(), version);
  EXPECT_EQ(dup.m_wRefCount, 0);
  EXPECT_EQ(dup.m_chBalance, 0);
  EXPECT_EQ(dup.Next(), nullptr);
  EXPECT_EQ(dup.Right(), nullptr);
  EXPECT_EQ(db.Find("a#1"), first);
  // Removing the other object of that name changes nothing either.
  dup.m_wRefCount = 1;
  db.Remove(&dup);
  EXPECT_EQ(dup.m_wRefCount, 1);
  EXPECT_EQ(db.Count(), 2u);
  EXPECT_EQ(db.Version(), version);
}

TEST(Lsdb, RemovingANodeWithTwoChildrenPromotesItsPredecessor) {
  CLsdb db;
  std::set<std::string> ref;
  // This order builds a full tree of three levels without a rotation: d on top, b and f below it,
  // then the four leaves.
  for (const char* n : {"d", "b", "f", "a", "c", "e", "g"}) {
    ASSERT_TRUE(db.Insert(new TNode(n, 0)));
    ref.insert(n);
  }
  ASSERT_STREQ(db.Root()->Name(), "d");
  // The left subtree of d holds a, b and c, so its last name, c, is the one to move up.
  db.Remove(db.Find("d"));
  ref.erase("d");
  EXPECT_STREQ(db.Root()->Name(), "c");
  ExpectMatches(db, ref);
  db.Remove(db.Find("b"));  // two children again, predecessor a is a leaf child
  ref.erase("b");
  ExpectMatches(db, ref);
}

TEST(Lsdb, LastRemovalEmptiesEverythingButTheVersionAdvances) {
  CLsdb db;
  DestroyCounter destroyed;
  ASSERT_TRUE(db.Insert(destroyed.New("x#1")));
  const uint32_t version = db.Version();
  // The database holds the sole reference, so removal also destroys the LSA.
  db.Remove(db.Find("x#1"));
  EXPECT_EQ(destroyed.Count(), 1);
  EXPECT_EQ(db.m_pRoot, nullptr);
  EXPECT_EQ(db.m_pHead, nullptr);
  EXPECT_EQ(db.Count(), 0u);
  EXPECT_EQ(db.Version(), version + 1);
  // A null argument is ignored and does not count as a change.
  db.Remove(nullptr);
  EXPECT_EQ(db.Version(), version + 1);
}

// Thousands of random insertions and removals, checked against std::set.
TEST(Lsdb, RandomOperationsAgainstStdSet) {
  CLsdb db;
  std::set<std::string> ref;
  // The fixed seed repeats the same sequence of names and choices, so a failing step can be
  // reproduced.
  std::mt19937 rng(20240611);
  std::uniform_int_distribution<int> pick(0, 2999);
  uint32_t version = 0;
  for (int step = 0; step < 12000; ++step) {
    const std::string name = Name(pick(rng));
    // The first 3000 steps try an insertion three times in four to fill the tree; after that both
    // kinds are equally likely and the size levels off.
    const bool insert = step < 3000 ? rng() % 4 != 0 : rng() % 2 == 0;
    if (insert) {
      TNode* lsa = new TNode(name.c_str(), 0);
      // The set goes first: its answer says whether the name is new, which is what Insert must
      // return.
      const bool fresh = ref.insert(name).second;
      ASSERT_EQ(db.Insert(lsa), fresh) << name;
      if (fresh) {
        ++version;
      } else {
        // A refused LSA still belongs to the caller, so it is freed here; an accepted one must not
        // be.
        delete lsa;
      }
    } else {
      TNode* lsa = db.Find(name.c_str());
      ASSERT_EQ(lsa != nullptr, ref.count(name) == 1) << name;
      if (lsa) {
        db.Remove(lsa);
        ref.erase(name);
        ++version;
      }
    }
    // The version moves by exactly one for each real change. Refused insertions and removals of
    // absent names leave it alone.
    ASSERT_EQ(db.Version(), version);
    // Any name, present or not, after removals that shift the name table.
    const std::string probe = Name(pick(rng));
    TNode* found = db.Find(probe.c_str());
    ASSERT_EQ(found != nullptr, ref.count(probe) == 1) << probe << " at " << step;
    if (found != nullptr) {
      ASSERT_EQ(found->Name(), probe);
    }
    // The full check visits the whole tree, so after the first 400 steps it runs only at multiples
    // of 97.
    if (step < 400 || step % 97 == 0) {
      ExpectMatches(db, ref);
      // Failures inside the helper do not end the test by themselves; without this return,
      // thousands of later steps would repeat them.
      if (HasFailure()) return;
    }
  }
  ExpectMatches(db, ref);
  // Predecessor agrees with the set's lower bound.
  for (int i = 0; i < 3000; i += 37) {
    const std::string probe = Name(i);
    auto it = ref.lower_bound(probe);
    // The predecessor is strictly below the probe, whether or not the probe is present, so it is
    // the element just before the lower bound. If the lower bound is the first element, there is
    // none.
    TNode* p = db.Predecessor(probe.c_str());
    if (it == ref.begin()) {
      EXPECT_EQ(p, nullptr);
    } else {
      ASSERT_NE(p, nullptr);
      EXPECT_EQ(p->Name(), *std::prev(it));
    }
  }
}

namespace {

// A plain height-keeping AVL tree: an insertion rebalances the lowest
// ancestor left two levels uneven, a removal puts the predecessor in place
// of a node with two subtrees, and a node whose heavy child is even takes a
// single rotation. The database's tree must have its shape exactly.
struct RefNode {
  std::string name;
  // A new node is a leaf of height 1; an empty link counts as 0 in Height.
  int height = 1;
  std::unique_ptr<RefNode> left, right;
};
using RefLink = std::unique_ptr<RefNode>;

int Height(const RefLink& n) { return n ? n->height : 0; }
// This has the same sign as m_chBalance, so ShapeDiff can compare the two directly.
int Balance(const RefLink& n) { return Height(n->right) - Height(n->left); }
// The height comes from the children's stored heights, so those must be right before this is
// called.
void Fix(RefLink& n) { n->height = 1 + std::max(Height(n->left), Height(n->right)); }

void RotateLeft(RefLink& n) {
  // The right child must exist. Since n is the parent's own link, or the root, storing the new top
  // in it also updates the level above.
  RefLink r = std::move(n->right);
  n->right = std::move(r->left);
  // The old top is measured before it goes below r, because the height of r is then computed from
  // it.
  Fix(n);
  r->left = std::move(n);
  n = std::move(r);
  Fix(n);
}

void RotateRight(RefLink& n) {
  RefLink l = std::move(n->left);
  n->left = std::move(l->right);
  Fix(n);
  l->right = std::move(n);
  n = std::move(l);
  Fix(n);
}

void Rebalance(RefLink& n) {
  Fix(n);
  if (Balance(n) == 2) {
    // A right child leaning left needs two rotations. With a, c, b inserted in that order, a has
    // balance 2 and c has -1: turning c right lifts b above c, and turning a left puts b on top.
    if (Balance(n->right) < 0) RotateRight(n->right);
    RotateLeft(n);
  } else if (Balance(n) == -2) {
    if (Balance(n->left) > 0) RotateLeft(n->left);
    RotateRight(n);
  }
}

void RefInsert(RefLink& n, const std::string& name) {
  if (!n) {
    n = std::make_unique<RefNode>();
    n->name = name;
    return;
  }
  // The name must not be in the tree yet, since an equal one would go right as a second node. The
  // caller inserts only names the set has just accepted.
  RefInsert(name < n->name ? n->left : n->right, name);
  // This runs as the recursion returns, so the lowest uneven ancestor is repaired first and those
  // above see its new height.
  Rebalance(n);
}

RefLink RefTakeLast(RefLink& n) {
  if (!n->right) {
    // The last node has no right child, so its left child, possibly none, can take its place. The
    // node is moved out first to keep it alive while its link is refilled.
    RefLink last = std::move(n);
    n = std::move(last->left);
    return last;
  }
  RefLink last = RefTakeLast(n->right);
  // Taking a node may have lowered the right side, so each node on the path back up is checked.
  Rebalance(n);
  return last;
}

void RefRemove(RefLink& n, const std::string& name) {
  // The name must be present: the descent has no test for an empty link.
  if (name < n->name) {
    RefRemove(n->left, name);
  } else if (n->name < name) {
    RefRemove(n->right, name);
  } else if (!n->left || !n->right) {
    // The move assignment releases the child from the old node before it destroys that node, so
    // the child survives. The child's subtree is already balanced, and the callers rebalance the
    // levels above.
    n = std::move(n->left ? n->left : n->right);
    return;
  } else {
    // The predecessor is taken out before the left subtree is handed over, because this can rotate
    // that subtree or, if the predecessor was its sole node, leave it empty.
    RefLink pred = RefTakeLast(n->left);
    pred->left = std::move(n->left);
    pred->right = std::move(n->right);
    n = std::move(pred);
  }
  Rebalance(n);
}

// The first place where the two trees differ, or "".
std::string ShapeDiff(const CAVLitem* n, const RefLink& ref, const std::string& at) {
  // The path grows by one letter per level, so "rootLR" is the right child of the root's left
  // child.
  if (!n || !ref) return !n && !ref ? "" : at + (n ? ": extra node" : ": missing node");
  if (ref->name != n->Name()) return at + ": " + n->Name() + " instead of " + ref->name;
  if (n->m_chBalance != Balance(ref)) return at + ": balance of " + ref->name;
  const std::string l = ShapeDiff(n->Left(), ref->left, at + "L");
  return !l.empty() ? l : ShapeDiff(n->Right(), ref->right, at + "R");
}

}  // namespace

// Trees of thousands of LSAs, growing, shrinking to a quarter and growing
// again, deep enough for rotations at every level: every insertion and
// removal leaves the shape a plain AVL tree would have.
TEST(Lsdb, LargeTreesKeepThePlainAvlShape) {
  CLsdb db;
  std::set<std::string> ref;
  RefLink refRoot;
  std::mt19937 rng(77);
  std::uniform_int_distribution<int> pick(0, 19999);
  // Phases: the share of insertions, and the steps taken.
  const struct {
    // The chance, in percent, that a step tries an insertion. The real change is smaller, since
    // taken names are refused and absent ones cannot be removed.
    int insertPercent;
    int steps;
  } phases[] = {{90, 14000}, {50, 10000}, {2, 30000}, {85, 12000}, {50, 6000}};
  int step = 0;
  for (const auto& phase : phases) {
    for (int k = 0; k < phase.steps; ++k, ++step) {
      const std::string name = Name(pick(rng));
      const bool insert = static_cast<int>(rng() % 100) < phase.insertPercent;
      // The set is touched only when an insertion was drawn, so the next branch is reached only
      // for a name already present.
      if (insert && ref.insert(name).second) {
        ASSERT_TRUE(db.Insert(new TNode(name.c_str(), 0))) << name;
        RefInsert(refRoot, name);
      } else if (insert) {
        // Insert refuses this object and leaves it with the caller, so it can live on the stack.
        TNode dup(name.c_str(), 0);
        ASSERT_FALSE(db.Insert(&dup)) << name;
      } else if (ref.erase(name) == 1) {
        TNode* lsa = db.Find(name.c_str());
        ASSERT_NE(lsa, nullptr) << name;
        db.Remove(lsa);
        RefRemove(refRoot, name);
      }
      // The step count runs on across phases, so these comparisons fall at different points within
      // each of them.
      if (step % 1500 == 0) {
        ASSERT_EQ(ShapeDiff(db.m_pRoot, refRoot, "root"), "") << "at step " << step << ", " << ref.size() << " LSAs";
      }
    }
    ASSERT_EQ(ShapeDiff(db.m_pRoot, refRoot, "root"), "") << "after a phase, " << ref.size() << " LSAs";
    ExpectMatches(db, ref);
    if (HasFailure()) return;
  }
}

// Without memory for a larger name table, lookups go back to the tree and
// stay right; clearing the database brings the table back.
TEST(Lsdb, ExactLookupsSurviveANameTableThatCannotGrow) {
  constexpr int kFull = 56;  // the first table's 64 slots, 7/8 full
  CLsdb db;
  for (int i = 0; i < kFull; ++i) ASSERT_TRUE(db.Insert(new TNode(Name(i).c_str(), 0)));
  // The LSA is made before allocations start to fail, so only the insertion itself is affected.
  TNode* more = new TNode(Name(kFull).c_str(), 0);
  {
    alloc_fail::Guard fail(0, 1000);
    ASSERT_TRUE(db.Insert(more));  // the table would grow here
    EXPECT_GE(fail.Failed(), 1);
  }
  // One removal and one insertion follow the failed growth, so the lookups below also cover
  // changes made after it.
  db.Remove(db.Find(Name(5).c_str()));
  ASSERT_TRUE(db.Insert(new TNode(Name(99).c_str(), 0)));
  for (int i = 0; i < 100; ++i) {
    // Present are 0 to 56 without 5, and 99.
    const bool in = (i <= kFull && i != 5) || i == 99;
    TNode* found = db.Find(Name(i).c_str());
    EXPECT_EQ(found != nullptr, in) << i;
    if (found != nullptr) {
      EXPECT_EQ(found->Name(), Name(i));
    }
  }
  db.Clear();
  // This makes 64 names, more than the 56 the first table takes, so the growth that failed before
  // now has to happen.
  for (int i = 0; i < kFull + 8; ++i) ASSERT_TRUE(db.Insert(new TNode(Name(i).c_str(), 0)));
  EXPECT_NE(db.Find(Name(kFull + 7).c_str()), nullptr);
  EXPECT_EQ(db.Find(Name(kFull + 8).c_str()), nullptr);
}

TEST(Lsdb, FindByBaseName) {
  struct Case {
    std::vector<const char*> present;
    const char* base;
    const char* found;  // null: none
  } cases[] = {
      {{"app", "app#1", "app#2"}, "app", "app#1"},
      {{"application#1"}, "app", nullptr},
      {{"app#9", "app#10", "apq#1"}, "app", "app#10"},
      {{"ap#1", "app$1", "app#3"}, "app", "app#3"},
      {{"app"}, "app", nullptr},
      {{"a#1", "b#1"}, "", nullptr},
      {{"#1", "x#1"}, "", "#1"},
      {{"zzz#1"}, "zzzz", nullptr},
  };
  for (const Case& c : cases) {
    CLsdb db;
    for (const char* n : c.present) ASSERT_TRUE(db.Insert(new TNode(n, 0)));
    // The base search needs the '#' right after the base, so "application#1" does not answer to
    // "app". Among matches the first in byte order wins: "app#10" comes before "app#9".
    TNode* got = db.Find(c.base, true);
    if (c.found) {
      ASSERT_NE(got, nullptr) << c.base;
      EXPECT_STREQ(got->Name(), c.found);
    } else {
      EXPECT_EQ(got, nullptr) << c.base;
    }
    // Without the flag the whole name must match, so "app" is found only where "app" itself was
    // inserted.
    EXPECT_EQ(db.Find(c.base, false) != nullptr,
              std::find_if(c.present.begin(), c.present.end(), [&](const char* n) {
                return strcmp(n, c.base) == 0;
              }) != c.present.end());
  }
}

// The first LSA in name order of each application, as the database keeps
// it through insertions and removals in any order, against the reference
// set's lower bound of "base#". Names without '#', with several, and bases
// that are prefixes of others are among them.
std::string FirstOfBase(const std::set<std::string>& ref, const std::string& base) {
  // The '#' in the key keeps "ab#1" out of base "a". A name with several belongs to more than one
  // base: "a#b#1" can answer to both "a" and "a#b".
  const std::string key = base + "#";
  auto it = ref.lower_bound(key);
  return it != ref.end() && it->compare(0, key.size(), key) == 0 ? *it : "";
}

TEST(Lsdb, FindByBaseNameThroughChanges) {
  const std::vector<std::string> names = {"a",     "a#1",  "a#2",   "a#10", "a#b#1", "a#b#2", "ab#1",
                                          "ab",    "ab#2", "b#1",   "#1",   "#2",    "c#1",   "c#",
                                          "a$1",   "b#0",  "abc#1", "a#"};
  const std::vector<std::string> bases = {"a", "ab", "abc", "b", "", "c", "a#b", "z"};
  for (const bool tableFails : {false, true}) {
    SCOPED_TRACE(tableFails ? "without memory for the base table" : "with the base table");
    CLsdb db;
    std::set<std::string> ref;
    TNode* first = new TNode("a#1", 0);
    {
      // The name table's first allocation goes through, the base table's not.
      alloc_fail::Guard fail(1, tableFails ? 1000 : 0);
      ASSERT_TRUE(db.Insert(first));
      // A single failure means that the insertion succeeds without asking for the base table a
      // second time.
      EXPECT_EQ(fail.Failed(), tableFails ? 1 : 0);
    }
    ref.insert("a#1");
    std::mt19937 rng(99);
    // Each step flips one of the 18 names in or out, so on average a name changes about 33 times.
    for (int step = 0; step < 600; ++step) {
      const std::string& name = names[rng() % names.size()];
      if (ref.count(name) == 0) {
        ASSERT_TRUE(db.Insert(new TNode(name.c_str(), 0))) << name;
        ref.insert(name);
      } else {
        db.Remove(db.Find(name.c_str()));
        ref.erase(name);
      }
      for (const std::string& base : bases) {
        const TNode* got = db.Find(base.c_str(), true);
        // None of the names is empty, so "" can stand for no match on both sides.
        ASSERT_EQ(got != nullptr ? std::string(got->Name()) : "", FirstOfBase(ref, base))
            << "base '" << base << "' at step " << step;
      }
    }
  }
}

TEST(Lsdb, NamesCompareOver37Characters) {
  CLsdb db;
  const std::string base(37, 'k');
  ASSERT_TRUE(db.Insert(new TNode((base + "1").c_str(), 0)));
  TNode second((base + "2").c_str(), 0);  // the same name once cut to 37
  EXPECT_FALSE(db.Insert(&second));
  EXPECT_EQ(db.Count(), 1u);
  // The searched name is cut to 37 characters as well, so a different tail still finds the entry.
  EXPECT_NE(db.Find((base + "xyz").c_str()), nullptr);
}

TEST(Lsdb, ClearReleasesEveryLsa) {
  DestroyCounter destroyed;
  auto* held = destroyed.New("held#1");
  {
    CLsdb db;
    for (int i = 0; i < 20; ++i) {
      ASSERT_TRUE(db.Insert(destroyed.New(Name(i).c_str())));
    }
    ASSERT_TRUE(db.Insert(held));
    // The count is now two, so Clear drops the database's share and the LSA lives on.
    ASSERT_TRUE(LsaAddRef(held));  // a second holder
    const uint32_t version = db.Version();
    db.Clear();
    EXPECT_EQ(destroyed.Count(), 20);
    EXPECT_EQ(db.Count(), 0u);
    // Clearing 21 LSAs is one step of the version, not one per LSA.
    EXPECT_EQ(db.Version(), version + 1);
    EXPECT_EQ(db.Find("held#1"), nullptr);
    EXPECT_EQ(held->m_wRefCount, 1);
    // The database takes new LSAs after Clear; this one is destroyed with it and makes the count
    // 21.
    ASSERT_TRUE(db.Insert(destroyed.New("late#1")));
  }  // the destructor clears again
  EXPECT_EQ(destroyed.Count(), 21);
  LsaRelease(held);
  EXPECT_EQ(destroyed.Count(), 22);
}

namespace {

class Cursor : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* n : {"b", "d", "f", "m", "p", "t"}) ASSERT_TRUE(db.Insert(new TNode(n, 0)));
  }
  std::string Step(CLsdbCursor& c) {
    TNode* n = c.Next();
    return n ? n->Name() : "(end)";
  }
  CLsdb db;
};

}  // namespace

TEST_F(Cursor, WalksInNameOrder) {
  CLsdbCursor c(&db);
  std::string seen;
  for (TNode* n = c.Next(); n; n = c.Next()) seen += n->Name();
  EXPECT_EQ(seen, "bdfmpt");
  EXPECT_STREQ(c.Current()->Name(), "t");  // the end keeps the last LSA
  // Asking again at the end stays at the end and does not start over.
  EXPECT_EQ(c.Next(), nullptr);
}

TEST_F(Cursor, RemovalOfTheCurrentLsaContinuesWithTheNextName) {
  CLsdbCursor c(&db);
  while (Step(c) != "m") {
  }
  // The cursor stands on the LSA being removed, so it has to go on from the name and not from the
  // node's links.
  db.Remove(db.Find("m"));
  EXPECT_EQ(Step(c), "p");
  EXPECT_EQ(Step(c), "t");
}

TEST_F(Cursor, InsertionRepeatsTheCurrentLsa) {
  CLsdbCursor c(&db);
  while (Step(c) != "m") {
  }
  ASSERT_TRUE(db.Insert(new TNode("a", 0)));
  // The repeat fits a walk that resumes behind the predecessor of the current name: f lies before
  // m, so m comes again, even though the new name is far from it.
  EXPECT_EQ(Step(c), "m");
  EXPECT_EQ(Step(c), "p");
  ASSERT_TRUE(db.Insert(new TNode("q", 0)));  // after the current one
  EXPECT_EQ(Step(c), "p");
  EXPECT_EQ(Step(c), "q");
}

TEST_F(Cursor, RemovalOfTheFirstLsaRestartsAtTheHead) {
  CLsdbCursor c(&db);
  EXPECT_EQ(Step(c), "b");
  // No name lies before b, so there is no predecessor to resume from.
  db.Remove(db.Find("b"));
  EXPECT_EQ(Step(c), "d");
}

TEST_F(Cursor, SeekAndEmptyDatabase) {
  CLsdbCursor c(&db);
  c.Seek("n");  // predecessor m: the walk goes on at p
  EXPECT_EQ(Step(c), "p");
  // The cursor stands on p here. Its position outlasts the emptied database, which is why c is
  // passed over after the refill.
  db.Clear();
  EXPECT_EQ(c.Next(), nullptr);
  ASSERT_TRUE(db.Insert(new TNode("z", 0)));
  ASSERT_TRUE(db.Insert(new TNode("c", 0)));
  EXPECT_EQ(Step(c), "z");  // resumes at the first name not below "p"
}

namespace {

std::vector<std::string> Group(const CLsdb& db, const std::string& key) {
  std::vector<std::string> out;
  auto it = db.m_mapGroups.find(key);
  // A missing key gets its own marker, so it can be told from a key whose group has become empty.
  if (it == db.m_mapGroups.end()) return {"(no key)"};
  for (TNode* n : it->second) out.push_back(n->Name());
  return out;
}

}  // namespace

TEST(LsdbGroups, IndexFollowsInsertionAndRemoval) {
  FakeOwner owner;
  owner.groups = true;
  CLsdb db;
  db.SetOwner(&owner);
  for (const char* n : {"app#2", "other#1", "app#1", "app"}) ASSERT_TRUE(db.Insert(new TNode(n, 0)));
  // A group keeps insertion order, not name order, and a name without '#' is grouped under its
  // whole name.
  EXPECT_EQ(Group(db, "app"), (std::vector<std::string>{"app#2", "app#1", "app"}));
  EXPECT_EQ(Group(db, "other"), std::vector<std::string>{"other#1"});
  db.Remove(db.Find("app#1"));
  EXPECT_EQ(Group(db, "app"), (std::vector<std::string>{"app#2", "app"}));
  db.Remove(db.Find("other#1"));
  EXPECT_EQ(Group(db, "other"), std::vector<std::string>{});  // the key stays
  db.Clear();
  EXPECT_TRUE(db.m_mapGroups.empty());
}

TEST(LsdbGroups, NoIndexWithoutFullGroupSupport) {
  FakeOwner owner;
  CLsdb db;
  db.SetOwner(&owner);
  ASSERT_TRUE(db.Insert(new TNode("app#1", 0)));
  EXPECT_TRUE(db.m_mapGroups.empty());
}

TEST(LsdbGroups, AllocationFailureLeavesTheLsaUnindexed) {
  FakeOwner owner;
  owner.groups = true;
  CLsdb db;
  db.SetOwner(&owner);
  // The base name has 25 characters, too long for the inline buffer of the usual std::string
  // implementations, so its key needs an allocation that can fail.
  TNode* lsa = new TNode("a-rather-long-application#1", 0);
  bool inserted = false;
  {
    alloc_fail::Guard fail(0, 1000);  // every allocation in the call
    inserted = db.Insert(lsa);
    EXPECT_GE(fail.Failed(), 1);
  }
  // The group index is an extra: failing to add to it does not undo the insertion, and the LSA can
  // still be found by name.
  EXPECT_TRUE(inserted);
  EXPECT_EQ(db.Find("a-rather-long-application#1"), lsa);
  // The failed attempt must not leave an empty group behind under the key.
  EXPECT_EQ(db.m_mapGroups.count("a-rather-long-application"), 0u);
  db.Remove(lsa);  // removal of an unindexed LSA is harmless
  EXPECT_EQ(db.Count(), 0u);
}
