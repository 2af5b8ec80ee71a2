// Telling corrupted LSAs from stale ones: only what no originator made is
// named, so that a run that is merely slow to settle is not blamed on
// corruption.
#include <gtest/gtest.h>

#include "sim_fixture.h"
#include "simulator/corruption.h"
#include "simulator/report.h"

namespace sim {
namespace {

TEST(CorruptedLsas, NamedOnlyWhereStalenessCannotExplainThem) {
  const LsaRow a{"a#1", 7, 100, "", "b#1,"};
  const std::set<std::string> declared = {"a#1", "b#1", "p#1"};
  const struct {
    const char* what;
    LsaRow heldByB;  // b's copy of a's LSA (or another LSA)
    bool corrupted;
  } cases[] = {
      {"the originator's instance", a, false},
      {"an older instance", {"a#1", 6, 55, "", ""}, false},
      {"the flush at the sequence wrap", {"a#1", 0xFFFFFFFFu, 100, "", "b#1,"}, false},
      {"a declared node's LSA with no running originator", {"p#1", 9, 1, "", ""}, false},
      {"the same number, another checksum", {"a#1", 7, 101, "", "b#1,"}, true},
      {"the same number and checksum, other links", {"a#1", 7, 100, "", "c#1,"}, true},
      {"a number the originator never reached", {"a#1", 8, 100, "", "b#1,"}, true},
      {"a name no node has", {"a\xff#1", 1, 1, "", ""}, true},
  };
  for (const auto& c : cases) {
    const std::vector<NodeDatabase> dbs = {{"a#1", {a}}, {"b#1", {c.heldByB, {"b#1", 3, 9, "", ""}}}};
    const std::vector<std::string> found = FindCorruptedLsas(dbs, declared);
    EXPECT_EQ(!found.empty(), c.corrupted) << c.what << (found.empty() ? "" : ": " + found[0]);
    if (!found.empty()) {
      EXPECT_EQ(found[0].rfind("b#1 holds", 0), 0u) << found[0];
    }
    // A fresh copy of a begins anew: its old instances are no evidence.
    if (c.heldByB.name == a.name) {
      EXPECT_TRUE(FindCorruptedLsas(dbs, declared, {"a#1"}).empty()) << c.what;
    }
  }
}

TEST(CorruptedLsas, ListsAtMostTheLimit) {
  std::vector<NodeDatabase> dbs = {{"a#1", {}}};
  for (int i = 0; i < 10; ++i) dbs[0].rows.push_back({"x" + std::to_string(i) + "#1", 1, 1, "", ""});
  EXPECT_EQ(FindCorruptedLsas(dbs, {"a#1"}, {}, 3).size(), 3u);
}

// Nodes that crash, restart, stop and lose links hold old and new
// instances for a while; none of that is corruption.
TEST(CorruptedLsas, NoneNamedThroughTheTransientsOfACleanRun) {
  Scenario sc = testing::Shaped(Shape::kRandom, 16);
  for (const char* e : {"10s crash n3#1", "15s start n3#1", "20s stop n5#1", "25s link-down n0#1 n1#1"})
    sc.events.push_back(ParseEventText(e));
  ASSERT_GE(sc.topo.LinkIndex("n0#1", "n1#1"), 0);
  auto net = testing::StartNetwork(std::move(sc), 2);
  for (int k = 0; k < 60; ++k) {
    net->RunFor(500);
    const std::vector<std::string> found = FindCorruptedLsas(*net);
    ASSERT_TRUE(found.empty()) << "at " << net->NowMs() << " ms: " << found[0];
  }
}

// Heavy corruption installs wrong LSAs sooner or later (nothing in the
// protocol stops it): the audit finds them, and the verdict names them.
TEST(CorruptedLsas, FoundAfterHeavyCorruptionAndNamedInTheVerdict) {
  int runsWithFindings = 0;
  for (uint64_t seed = 1; seed <= 4; ++seed) {
    Scenario sc = testing::Shaped(Shape::kRing, 6);
    for (LinkDecl& l : sc.topo.links) l.faults.corrupt = 0.3;
    auto net = testing::StartNetwork(std::move(sc), seed);
    net->RunFor(60000);
    ReportParts parts;
    parts.routes = CheckRoutes(*net, 100, seed);
    parts.corruptedLsas = FindCorruptedLsas(*net);
    if (parts.corruptedLsas.empty()) continue;
    ++runsWithFindings;
    const std::string summary = RenderSummary(*net, parts);
    EXPECT_NE(summary.find("corrupted LSAs installed:\n  " + parts.corruptedLsas[0]), std::string::npos)
        << summary;
    const bool converged = net->episodes().back().convergedMs.has_value();
    if (!converged) {
      EXPECT_NE(summary.find("first difference:"), std::string::npos) << summary;
      EXPECT_NE(summary.find("(corrupted LSAs installed)\n"), std::string::npos) << summary;
    }
    if (!parts.routes->Passed()) {
      const std::string line = "unexpected " + std::to_string(parts.routes->unexpected) +
                               ") (corrupted LSAs installed)\n";
      EXPECT_NE(summary.find(line), std::string::npos) << summary;
    }
  }
  EXPECT_GT(runsWithFindings, 0);
}

}  // namespace
}  // namespace sim
