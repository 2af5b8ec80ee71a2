// Telling corrupted LSAs from stale ones: only what no originator made is
// named, so that a run that is merely slow to settle is not blamed on
// corruption.
#include <gtest/gtest.h>

#include "simulator/corruption.h"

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

}  // namespace
}  // namespace sim
