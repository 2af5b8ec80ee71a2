// What a run hands to people and tools: the JSON report's layout, the
// route table, and the Graphviz drawing.
#include <gtest/gtest.h>

#include "sim_fixture.h"
#include "simulator/dot.h"
#include "simulator/report.h"

namespace sim {
namespace {

using testing::StartNetwork;

Scenario Small() {
  return ParseScenario(R"(
nodes: [a#1, b#1, c#1, d#1, {name: v#1, kind: v1}, {name: p#1, kind: proxied}]
links:
  - [a#1, b#1]
  - [b#1, c#1]
  - [c#1, d#1]
  - [d#1, a#1]
  - {a: a#1, b: v#1, faults: {loss: 0.5}}
  - [c#1, p#1]
events:
  - "20s link-down c#1 d#1"
)");
}

TEST(RunReport, JsonHoldsEpisodesTrafficRoutesAndTables) {
  auto net = StartNetwork(Small(), 4);
  net->RunFor(40000);
  ReportParts parts;
  parts.routes = CheckRoutes(*net, 100, 4);
  parts.routeTables = {0};
  parts.reports[1] = {5, 14};
  nlohmann::json j = BuildReport(*net, parts);
  for (const char* key : {"seed", "nodes", "links", "network_time_ms", "steps", "trace_digest", "trace_messages",
                          "converged", "convergence_ms", "episodes", "events", "sent", "bus", "resources",
                          "corrupted_lsas", "routes", "route_tables", "reports"})
    EXPECT_TRUE(j.contains(key)) << key;
  EXPECT_EQ(j["nodes"], 6);
  EXPECT_EQ(j["network_time_ms"], 40000);
  EXPECT_EQ(j["trace_digest"], net->digest().Hex());
  ASSERT_EQ(j["episodes"].size(), 2u);
  EXPECT_EQ(j["episodes"][1]["cause"], "link-down c#1 d#1");
  EXPECT_EQ(j["episodes"][1]["disturbed_ms"], 20000);
  EXPECT_TRUE(j["converged"].get<bool>());
  EXPECT_GT(j["sent"]["LSU"]["messages"].get<uint64_t>(), 0u);
  EXPECT_EQ(j["sent"]["total"]["messages"].get<uint64_t>(), net->stats().SentTotal().messages);
  EXPECT_GT(j["bus"]["version1"]["messages"].get<uint64_t>(), 0u);
  EXPECT_TRUE(j["routes"]["passed"].get<bool>()) << j["routes"].dump();
  // a#1's table: one row per other node; c#1 is two hops away via b#1 once c-d is down.
  const nlohmann::json& rows = j["route_tables"]["a#1"]["rows"];
  ASSERT_EQ(rows.size(), 5u);
  bool sawC = false;
  for (const auto& r : rows)
    if (r["destination"] == "c#1") {
      sawC = true;
      EXPECT_EQ(r["first_hop"], "b#1");
    }
  EXPECT_TRUE(sawC);
  EXPECT_EQ(j["reports"]["b#1"]["5"]["rows"][0]["nbrnum"], 2);
  EXPECT_EQ(j["reports"]["b#1"]["14"]["rows"].size(), 2u);

  std::string text = RenderRouteTable(*net, 0, false);
  EXPECT_NE(text.find("first_hop"), std::string::npos);
  EXPECT_NE(RenderSummary(*net, parts).find("trace digest " + net->digest().Hex()), std::string::npos);
}

// Corruption can put any bytes into a name that reaches the report.
TEST(RunReport, NamesThatAreNotUtf8StillGiveTheWholeReport) {
  auto net = StartNetwork(Small(), 4);
  net->RunFor(5000);
  ReportParts parts;
  parts.routes = CheckRoutes(*net, 100, 4);
  const std::string garbled = "b\xff\xfe#1";
  parts.routes->failures.push_back("a#1 -> c#1: answered " + garbled + " but the topology has no path");
  parts.corruptedLsas.push_back("a#1 holds an LSA named '" + garbled + "' that no node has");
  std::string text;
  ASSERT_NO_THROW(text = ReportText(BuildReport(*net, parts)));
  const nlohmann::json back = nlohmann::json::parse(text, nullptr, false);
  ASSERT_FALSE(back.is_discarded()) << text;
  EXPECT_EQ(back["nodes"], 6);
  EXPECT_EQ(back["trace_digest"], net->digest().Hex());
  // Each byte that is not UTF-8 is one U+FFFD; the rest of the name stays.
  const std::string shown = "b\xEF\xBF\xBD\xEF\xBF\xBD#1";
  EXPECT_NE(back["routes"]["failures"].back().get<std::string>().find(shown), std::string::npos);
  EXPECT_NE(back["corrupted_lsas"][0].get<std::string>().find(shown), std::string::npos);
}

TEST(RunReport, DotShowsKindsStateFaultsAndTheTree) {
  auto net = StartNetwork(Small(), 4);
  net->RunFor(25000);  // c-d is down by now
  std::string dot = RenderDot(*net, 0);
  EXPECT_EQ(dot.rfind("graph ospf {", 0), 0u);
  EXPECT_NE(dot.find("\"v#1\" [shape=diamond"), std::string::npos);
  EXPECT_NE(dot.find("\"p#1\" [shape=box"), std::string::npos);
  EXPECT_NE(dot.find("\"a#1\" [shape=ellipse, fillcolor=orange"), std::string::npos);
  EXPECT_NE(dot.find("\"c#1\" -- \"d#1\" [style=dashed"), std::string::npos);
  EXPECT_NE(dot.find("label=\"loss 0.5\""), std::string::npos);
  // The tree from a#1 reaches b, c, d and p (not the version-1 peer): four red edges.
  size_t red = 0;
  for (size_t at = dot.find("color=red"); at != std::string::npos; at = dot.find("color=red", at + 1)) ++red;
  EXPECT_EQ(red, 4u);
  EXPECT_EQ(RenderDot(*net, -1).find("color=red"), std::string::npos);
}

}  // namespace
}  // namespace sim
