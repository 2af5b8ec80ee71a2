// The leftist heap: its fixed tie rules and its invariants under random use.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "lsdb/priq.h"
#include "ref_heap.h"

namespace {

using Elt = TPriQElt;  // m_byTag holds a letter

// Checks order, parent links and the leftist shape below e; returns the
// number of elements.
size_t Validate(const std::vector<Elt>& elts, uint32_t e, uint32_t up) {
  if (e == kPriQNil) return 0;
  const Elt& x = elts[e];
  EXPECT_EQ(x.m_dwUp, up);
  const uint32_t nl = x.m_dwLeft != kPriQNil ? elts[x.m_dwLeft].m_byNpl : 0;
  const uint32_t nr = x.m_dwRight != kPriQNil ? elts[x.m_dwRight].m_byNpl : 0;
  EXPECT_GE(nl, nr) << "leftist shape";
  EXPECT_EQ(x.m_byNpl, nr + 1) << "null-path length";
  if (x.m_dwLeft != kPriQNil) {
    EXPECT_FALSE(PriQKeyLess(elts[x.m_dwLeft].m_wKey, x.m_wKey));
  }
  if (x.m_dwRight != kPriQNil) {
    EXPECT_FALSE(PriQKeyLess(elts[x.m_dwRight].m_wKey, x.m_wKey));
  }
  return 1 + Validate(elts, x.m_dwLeft, e) + Validate(elts, x.m_dwRight, e);
}

std::string Drain(CPriQ& q, const std::vector<Elt>& elts) {
  std::string order;
  for (uint32_t e = q.PopMin(); e != kPriQNil; e = q.PopMin()) order += static_cast<char>(elts[e].m_byTag);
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
  CPriQ q(elts.data());
  for (uint32_t i = 0; i < elts.size(); ++i) {
    elts[i].m_byTag = static_cast<uint8_t>('A' + i);
    elts[i].m_wKey = static_cast<uint16_t>(c.keys[i] - '0');
    q.Insert(i);
  }
  size_t live = elts.size();
  for (const std::string& op : c.ops) {
    if (op[0] == '-') {
      q.Remove(static_cast<uint32_t>(op[1] - 'A'));
      --live;
    } else {
      const uint32_t e = static_cast<uint32_t>(op[0] - 'A');
      q.Remove(e);
      elts[e].m_wKey = static_cast<uint16_t>(op[2] - '0');
      q.Insert(e);
    }
    EXPECT_EQ(Validate(elts, q.Root(), kPriQNil), live) << op;
  }
  EXPECT_EQ(Drain(q, elts), c.order);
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
  std::vector<Elt> elts(3);
  constexpr uint32_t a = 0, b = 1, c = 2;
  elts[a].m_byTag = 'A', elts[b].m_byTag = 'B', elts[c].m_byTag = 'C';
  elts[a].m_wKey = 3, elts[b].m_wKey = 3, elts[c].m_wKey = 1;
  CPriQ q1(elts.data()), q2(elts.data());
  q1.Merge(kPriQNil);
  EXPECT_TRUE(q1.Empty());
  q1.Insert(a);
  q2.Insert(b);
  q1.Merge(q2.Root());  // equal keys: A stays root
  EXPECT_EQ(q1.Root(), a);
  q1.Merge(kPriQNil);
  EXPECT_EQ(Validate(elts, q1.Root(), kPriQNil), 2u);
  CPriQ q3(elts.data());
  q3.Insert(c);
  q1.Merge(q3.Root());  // smaller key takes the root
  EXPECT_EQ(q1.Root(), c);
  EXPECT_EQ(Drain(q1, elts), "CAB");
  EXPECT_EQ(q1.PopMin(), kPriQNil);
}

// Random inserts, pops, removals and decreases against a multiset of keys.
// Keys are compared modulo 2^16: each round's keys lie in a window of 8
// whose place moves from round to round, across the wrap at 2^16 too.
TEST(PriQ, RandomOperationsKeepOrderAndShape) {
  std::mt19937 rng(7);
  for (uint32_t round = 0; round < 24; ++round) {
    const uint32_t base = round * 3277 + (round == 20 ? 65531 - 20 * 3277 : 0);  // round 20 straddles 2^16
    std::vector<Elt> elts(200);
    std::vector<uint32_t> key(elts.size());  // the full keys
    std::vector<bool> queued(elts.size(), false);
    std::multiset<uint32_t> keys;
    CPriQ q(elts.data());
    auto setKey = [&](uint32_t i, uint32_t k) {
      key[i] = k;
      elts[i].m_wKey = static_cast<uint16_t>(k);
    };
    for (int step = 0; step < 3000; ++step) {
      const uint32_t i = static_cast<uint32_t>(rng() % elts.size());
      const int op = static_cast<int>(rng() % 4);
      if (op == 0 && !queued[i]) {
        setKey(i, base + rng() % 8);
        q.Insert(i);
        keys.insert(key[i]);
        queued[i] = true;
      } else if (op == 1) {
        const uint32_t e = q.PopMin();
        if (keys.empty()) {
          ASSERT_EQ(e, kPriQNil);
          continue;
        }
        ASSERT_NE(e, kPriQNil);
        ASSERT_EQ(key[e], *keys.begin());
        keys.erase(keys.begin());
        queued[e] = false;
      } else if (op == 2 && queued[i]) {
        q.Remove(i);
        keys.erase(keys.find(key[i]));
        queued[i] = false;
      } else if (op == 3 && queued[i] && key[i] > base) {
        q.Remove(i);
        keys.erase(keys.find(key[i]));
        setKey(i, base + rng() % (key[i] - base));
        q.Insert(i);
        keys.insert(key[i]);
      }
      ASSERT_EQ(Validate(elts, q.Root(), kPriQNil), keys.size()) << "round " << round << " step " << step;
    }
  }
}

// The heap's trees against the plain recursive leftist heap (ref_heap.h),
// compared link by link after every operation: equal keys surface in an
// order that follows from the shape, so the shape itself must come out the
// same, not just the keys' order.
using topo_test::RefHeap;

TEST(PriQ, SameTreesAsPlainLeftistHeap) {
  std::mt19937 rng(11);
  for (const uint32_t window : {1u, 3u, 40u}) {
    SCOPED_TRACE("window " + std::to_string(window));
    std::vector<Elt> elts(300);
    RefHeap ref(elts.size());
    std::vector<bool> queued(elts.size(), false);
    CPriQ q(elts.data());
    auto setKey = [&](uint32_t i, uint16_t k) { elts[i].m_wKey = ref.m_elts[i].m_wKey = k; };
    uint16_t base = 65500;  // keys wrap past 2^16 on the way
    for (int step = 0; step < 20000; ++step) {
      const uint32_t i = static_cast<uint32_t>(rng() % elts.size());
      const int op = static_cast<int>(rng() % 8);
      if (op < 3 && !queued[i]) {
        setKey(i, static_cast<uint16_t>(base + rng() % window));
        q.Insert(i);
        ref.Insert(i);
        queued[i] = true;
      } else if (op < 6) {
        const uint32_t e = q.PopMin();
        ASSERT_EQ(e, ref.PopMin()) << "step " << step;
        if (e == kPriQNil) continue;
        queued[e] = false;
        base = elts[e].m_wKey;  // later keys not below the last popped, as in a run
      } else if (op == 6 && queued[i]) {
        q.Remove(i);
        ref.Remove(i);
        queued[i] = false;
      } else if (op == 7 && queued[i]) {
        q.Remove(i);
        ref.Remove(i);
        setKey(i, static_cast<uint16_t>(base + rng() % window));
        q.Insert(i);
        ref.Insert(i);
      }
      ASSERT_EQ(q.Root(), ref.m_root) << "step " << step;
      for (uint32_t e = 0; e < elts.size(); ++e) {
        if (!queued[e]) continue;
        const Elt& a = elts[e];
        const Elt& b = ref.m_elts[e];
        ASSERT_TRUE(a.m_dwLeft == b.m_dwLeft && a.m_dwRight == b.m_dwRight && a.m_dwUp == b.m_dwUp &&
                    a.m_byNpl == b.m_byNpl)
            << "element " << e << " at step " << step;
      }
    }
  }
}

}  // namespace
