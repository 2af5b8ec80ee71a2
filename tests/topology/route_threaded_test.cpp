// A host thread querying while the work thread removes LSAs, re-adds them
// and recomputes: removals and the run that follows them are one hold of
// the database lock, so no query follows a parent that has left.
// Run under ThreadSanitizer and AddressSanitizer in CI.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "topo_fixture.h"

namespace topo_test {
namespace {

std::string Cell(int r, int c) { return "t#" + std::to_string(r) + "_" + std::to_string(c); }

std::vector<LinkDef> GridLinks(int r, int c, int n) {
  std::vector<LinkDef> links;
  if (r > 0) links.push_back({Cell(r - 1, c)});
  if (c > 0) links.push_back({Cell(r, c - 1)});
  if (r + 1 < n) links.push_back({Cell(r + 1, c)});
  if (c + 1 < n) links.push_back({Cell(r, c + 1)});
  return links;
}

TEST(RouteThreaded, QueriesNeverFollowRemovedNodes) {
  constexpr int kSide = 10;
  Graph g(Cell(0, 0));
  for (int r = 0; r < kSide; ++r) {
    for (int c = 0; c < kSide; ++c) g.Add(Cell(r, c), GridLinks(r, c, kSide));
  }
  g.m_db.CalcSPF();
  const std::set<std::string> firstHops = {Cell(0, 1), Cell(1, 0)};

  std::atomic<bool> done{false};
  std::atomic<uint32_t> answered{0};
  std::thread host([&] {
    std::mt19937 rng(11);
    std::vector<TRouteEntry> e(16);
    while (!done.load()) {
      const int r = static_cast<int>(rng() % kSide), c = static_cast<int>(rng() % kSide);
      const std::string dest = (rng() % 4 == 0) ? "t" : Cell(r, c);
      uint16_t count = static_cast<uint16_t>(e.size());
      g.m_db.QueryRoute(dest.c_str(), e.data(), &count);
      ASSERT_LE(count, e.size());
      for (uint16_t i = 0; i < count; ++i) {
        ASSERT_TRUE(firstHops.count(e[i].szName)) << e[i].szName;
      }
      if (count > 0) answered.fetch_add(1);
    }
  });

  // A slow or busy machine may not schedule the host thread during the
  // first rounds: churn on (bounded) until it has answered at least once.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  std::mt19937 rng(5);
  for (int round = 0;
       round < 300 || (answered.load() == 0 && std::chrono::steady_clock::now() < deadline);
       ++round) {
    std::vector<std::pair<int, int>> gone;
    {
      ORVEK2::CAutoMutex hold(g.m_db.Lock());
      for (int k = 0; k < 3; ++k) {
        const int r = static_cast<int>(rng() % kSide), c = 1 + static_cast<int>(rng() % (kSide - 1));
        if (TNode* n = g.Node(Cell(r, c))) {
          g.m_db.Remove(n);  // the last reference: the object is destroyed
          gone.push_back({r, c});
        }
      }
      g.m_db.CalcSPF();
    }
    std::vector<TNode*> fresh;
    for (auto [r, c] : gone) {
      TNode* n = new TNode(Cell(r, c).c_str(), 0);
      SetLinks(n, GridLinks(r, c, kSide));
      fresh.push_back(n);
    }
    ORVEK2::CAutoMutex hold(g.m_db.Lock());
    for (TNode* n : fresh) EXPECT_TRUE(g.m_db.Insert(n));
    g.m_db.CalcSPF();
  }
  done.store(true);
  host.join();
  EXPECT_GT(answered.load(), 0u);
}

}  // namespace
}  // namespace topo_test
