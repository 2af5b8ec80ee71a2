// The leftist heap: its fixed tie rules and its invariants under random use.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "lsdb/priq.h"

namespace {

struct Elt : CPriQElt {
  char tag = '?';
};

// Checks order, parent links and the leftist shape below e; returns the
// number of elements.
size_t Validate(const CPriQElt* e, const CPriQElt* up) {
  if (e == nullptr) return 0;
  EXPECT_EQ(e->m_pUp, up);
  const uint32_t nl = e->m_pLeft ? e->m_pLeft->m_dwNpl : 0;
  const uint32_t nr = e->m_pRight ? e->m_pRight->m_dwNpl : 0;
  EXPECT_GE(nl, nr) << "leftist shape";
  EXPECT_EQ(e->m_dwNpl, nr + 1) << "null-path length";
  if (e->m_pLeft) {
    EXPECT_LE(e->m_dwKey, e->m_pLeft->m_dwKey);
  }
  if (e->m_pRight) {
    EXPECT_LE(e->m_dwKey, e->m_pRight->m_dwKey);
  }
  return 1 + Validate(e->m_pLeft, e) + Validate(e->m_pRight, e);
}

std::string Drain(CPriQ& q) {
  std::string order;
  while (CPriQElt* e = q.PopMin()) order += static_cast<Elt*>(e)->tag;
  return order;
}

// Equal keys are where the rules show: which element surfaces first.
struct TieCase {
  const char* name;
  const char* keys;  // one digit per element, tagged A, B, C, ...
  // Applied after inserting all in order: "-X" removes X, "X=k" lowers X's key
  // to k (Remove, change, Insert).
  std::vector<std::string> ops;
  const char* order;
};

class PriQTie : public ::testing::TestWithParam<TieCase> {};

TEST_P(PriQTie, PopOrder) {
  const TieCase& c = GetParam();
  std::vector<Elt> elts(strlen(c.keys));
  CPriQ q;
  for (size_t i = 0; i < elts.size(); ++i) {
    elts[i].tag = static_cast<char>('A' + i);
    elts[i].m_dwKey = static_cast<uint32_t>(c.keys[i] - '0');
    q.Insert(&elts[i]);
  }
  size_t live = elts.size();
  for (const std::string& op : c.ops) {
    if (op[0] == '-') {
      q.Remove(&elts[op[1] - 'A']);
      --live;
    } else {
      Elt& e = elts[op[0] - 'A'];
      q.Remove(&e);
      e.m_dwKey = static_cast<uint32_t>(op[2] - '0');
      q.Insert(&e);
    }
    EXPECT_EQ(Validate(q.Root(), nullptr), live) << op;
  }
  EXPECT_EQ(Drain(q), c.order);
}

INSTANTIATE_TEST_SUITE_P(
    Rules, PriQTie,
    ::testing::Values(
        // Merge keeps the current root on ties; PopMin prefers the left child.
        TieCase{"EqualKeysInInsertionOrder", "5555", {}, "ABCD"},
        // Remove prefers the right child on ties, unlike PopMin.
        TieCase{"RemoveRootPrefersRight", "555", {"-A"}, "CB"},
        // Lowering C re-inserts it below A (tie with the root); B and D swap.
        TieCase{"DecreaseKey", "1555", {"C=1"}, "ACDB"},
        TieCase{"DistinctKeysSorted", "52413", {}, "DBECA"},
        TieCase{"RemoveInner", "1234", {"-B"}, "ACD"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(PriQ, MergeOfSecondHeap) {
  Elt a, b, c;
  a.tag = 'A', b.tag = 'B', c.tag = 'C';
  a.m_dwKey = 3, b.m_dwKey = 3, c.m_dwKey = 1;
  CPriQ q1, q2;
  q1.Merge(nullptr);
  EXPECT_TRUE(q1.Empty());
  q1.Insert(&a);
  q2.Insert(&b);
  q1.Merge(q2.Root());  // equal keys: A stays root
  EXPECT_EQ(q1.Root(), &a);
  q1.Merge(nullptr);
  EXPECT_EQ(Validate(q1.Root(), nullptr), 2u);
  CPriQ q3;
  q3.Insert(&c);
  q1.Merge(q3.Root());  // smaller key takes the root
  EXPECT_EQ(q1.Root(), &c);
  EXPECT_EQ(Drain(q1), "CAB");
  EXPECT_EQ(q1.PopMin(), nullptr);
}

// Random inserts, pops, removals and decreases against a multiset of keys.
TEST(PriQ, RandomOperationsKeepOrderAndShape) {
  std::mt19937 rng(7);
  for (int round = 0; round < 20; ++round) {
    std::vector<Elt> elts(200);
    std::vector<bool> queued(elts.size(), false);
    std::multiset<uint32_t> keys;
    CPriQ q;
    for (int step = 0; step < 3000; ++step) {
      const size_t i = rng() % elts.size();
      const int op = static_cast<int>(rng() % 4);
      if (op == 0 && !queued[i]) {
        elts[i].m_dwKey = rng() % 8;
        q.Insert(&elts[i]);
        keys.insert(elts[i].m_dwKey);
        queued[i] = true;
      } else if (op == 1) {
        CPriQElt* e = q.PopMin();
        if (keys.empty()) {
          ASSERT_EQ(e, nullptr);
          continue;
        }
        ASSERT_NE(e, nullptr);
        ASSERT_EQ(e->m_dwKey, *keys.begin());
        keys.erase(keys.begin());
        queued[static_cast<Elt*>(e) - elts.data()] = false;
      } else if (op == 2 && queued[i]) {
        q.Remove(&elts[i]);
        keys.erase(keys.find(elts[i].m_dwKey));
        queued[i] = false;
      } else if (op == 3 && queued[i] && elts[i].m_dwKey > 0) {
        q.Remove(&elts[i]);
        keys.erase(keys.find(elts[i].m_dwKey));
        elts[i].m_dwKey = rng() % elts[i].m_dwKey;
        q.Insert(&elts[i]);
        keys.insert(elts[i].m_dwKey);
      }
      ASSERT_EQ(Validate(q.Root(), nullptr), keys.size()) << "round " << round << " step " << step;
    }
  }
}

}  // namespace
