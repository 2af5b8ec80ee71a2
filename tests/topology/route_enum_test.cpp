// The enumeration of first hops against a plainly recursive rendering of
// the walk, including graphs whose path count would stall a walk that kept
// going after the answer array is full.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "topo_fixture.h"

namespace topo_test {
namespace {

// Step by step the recursive enumeration: per call, a node with several
// parents recurses into each; one with a single parent follows the chain of
// first parents to the first hop, then recurses into that node's further
// parents. With stopWhenFull it also ends every pending call once the
// answer is full; it then writes the same entries, only sooner.
struct RefEnum {
  const CLsdb& db;
  const char* own;
  size_t cap;
  bool stopWhenFull;
  std::vector<Hop> out;

  bool IsOwn(const TNode* n) const { return NameCmp(n->Name(), own) == 0; }
  void Write(const TNode* c, uint8_t flag) {
    out.push_back({std::string(c->Name()).substr(0, 32), flag});
  }

  int Num(const TNode* n) const { return db.ParentNum(n); }
  TNode* Parent(const TNode* n, int i) const { return db.Parent(n, static_cast<uint8_t>(i)); }
  uint8_t Flag(const TNode* n) const { return db.SpfVertex(n)->m_byParentFlag; }

  void Collect(TNode* d) {
    TNode* c = d;
    int i = 0;
    if (Num(c) == 0) return;
    for (;;) {
      if (stopWhenFull && out.size() >= cap) return;
      const int k = Num(c);
      if (k > 1) Collect(Parent(c, i));
      if (k == 1) {
        for (;;) {
          TNode* p = Parent(c, i);
          if (IsOwn(p)) {
            if (out.size() >= cap) return;
            Write(c, Flag(c));
            break;
          }
          c = p;
          if (Num(c) == 0) break;
        }
      }
      ++i;
      if (i >= Num(c)) return;
    }
  }

  // The round-robin walk, without advancing anything.
  void Walk(const TNode* d) {
    const TNode* w = d;
    while (Num(w) != 0) {
      const int i = db.SpfVertex(w)->m_byNextParent;
      if (IsOwn(Parent(w, i))) {
        Write(w, Flag(w));
        return;
      }
      w = Parent(w, i);
    }
  }
};

std::vector<Hop> Expected(Graph& g, const std::string& dest, size_t cap, bool stopWhenFull = true) {
  RefEnum ref{g.m_db, g.m_owner.OwnName(), cap, stopWhenFull, {}};
  TNode* d = g.Node(dest);
  if (d == nullptr) return {};
  ref.Walk(d);
  ref.Collect(d);
  return ref.out;
}

std::string Cell(int r, int c) { return "n#" + std::to_string(r) + "_" + std::to_string(c); }

// An n x n grid of unit links both ways, rooted at its corner 0_0.
void BuildGrid(Graph& g, int n) {
  g.AddNbr(Cell(0, 1), 1);
  for (int r = 0; r < n; ++r) {
    for (int c = 0; c < n; ++c) {
      std::vector<LinkDef> links;
      if (r > 0) links.push_back({Cell(r - 1, c)});
      if (c > 0) links.push_back({Cell(r, c - 1)});
      if (r + 1 < n) links.push_back({Cell(r + 1, c)});
      if (c + 1 < n) links.push_back({Cell(r, c + 1)});
      g.Add(Cell(r, c), links);
    }
  }
  g.m_db.CalcSPF();
}

// Corner to corner of a 16 x 16 grid lie C(30, 15) = 155,117,520 paths.
TEST(RouteEnum, LargeGridStopsWhenFull) {
  Graph g(Cell(0, 0));
  BuildGrid(g, 16);
  const std::string far = Cell(15, 15);
  for (uint16_t cap : {1, 2, 3, 17, 500, 65535}) {
    SCOPED_TRACE(cap);
    const std::vector<Hop> want = Expected(g, far, cap);
    ASSERT_EQ(want.size(), cap);
    EXPECT_EQ(g.Query(far.c_str(), cap), want);
  }
}

// A small grid with every path enumerated: the walk that runs to the end
// and the one that stops when full agree, and so does QueryRoute.
TEST(RouteEnum, SmallGridFullEnumeration) {
  Graph g(Cell(0, 0));
  BuildGrid(g, 6);
  const std::string far = Cell(5, 5);
  for (size_t cap : {1, 5, 100, 253, 1000}) {
    SCOPED_TRACE(cap);
    const std::vector<Hop> literal = Expected(g, far, cap, false);
    EXPECT_EQ(literal, Expected(g, far, cap, true));
    EXPECT_EQ(literal.size(), std::min<size_t>(cap, 1 + 252));  // C(10, 5) paths
    EXPECT_EQ(g.Query(far.c_str(), static_cast<uint16_t>(cap)), literal);
  }
}

// Random graphs with zero-cost links, so that first hops may have further
// parents and chains pass nodes with several parents.
TEST(RouteEnum, RandomGraphsMatchRecursiveWalk) {
  for (uint32_t seed = 1; seed <= 12; ++seed) {
    std::mt19937 rng(seed);
    Graph g("r#0");
    const int n = 60;
    for (int i = 0; i < n; ++i) {
      std::vector<LinkDef> links;
      const int deg = static_cast<int>(rng() % 6);
      for (int k = 0; k < deg; ++k) {
        links.push_back({"r#" + std::to_string(rng() % n), static_cast<uint8_t>(rng() % 3)});
      }
      if (i % 7 == 0) g.AddNbr("r#" + std::to_string(i), static_cast<uint8_t>(rng() % 2));
      g.Add("r#" + std::to_string(i), links);
    }
    g.m_db.CalcSPF();
    for (int round = 0; round < 2; ++round) {  // the second round starts at other positions
      for (int i = 0; i < n; ++i) {
        const std::string dest = "r#" + std::to_string(i);
        for (uint16_t cap : {1, 3, 40, 400}) {
          SCOPED_TRACE("seed " + std::to_string(seed) + " " + dest + " cap " + std::to_string(cap));
          const std::vector<Hop> want = Expected(g, dest, cap);
          ASSERT_EQ(g.Query(dest.c_str(), cap), want);
        }
      }
    }
  }
}

// Parent lists always lead back to the own node; should they ever form a
// cycle instead, the walks end within the database's size rather than spin
// under the lock.
TEST(RouteEnum, ParentCycleEndsTheWalks) {
  Graph g;
  g.Add("own#1");
  TNode* a = g.Add("a#1");
  TNode* b = g.Add("b#1");
  TNode* c = g.Add("c#1");
  g.m_db.CalcSPF();  // slots for all; own#1 has no links, so none is reached
  auto setParents = [&](TNode* n, std::initializer_list<TNode*> parents) {
    TSpfVertex* v = g.m_db.SpfVertex(n);
    ASSERT_NE(v, nullptr);
    v->m_byParentNum = 0;
    for (TNode* p : parents) v->m_dwParents[v->m_byParentNum++] = p->m_dwSpfSlot;
  };
  setParents(a, {b});
  setParents(b, {a, c});
  setParents(c, {b});
  EXPECT_TRUE(g.Query("a#1", 50).empty());
  EXPECT_TRUE(g.Query("b#1", 50).empty());
  EXPECT_TRUE(g.Query("a", 50).empty());
}

}  // namespace
}  // namespace topo_test
