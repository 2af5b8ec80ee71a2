// What a run hands to people and tools: the JSON report's layout, the
// route table, and the Graphviz drawing.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <sstream>

#include "sim_fixture.h"
#include "simulator/dot.h"
#include "simulator/report.h"
#include "simulator/route_view.h"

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
  parts.routeTables = {QueryRoutes(*net, 0)};
  parts.calls = {CallNode(*net, 1, 5, {}), CallNode(*net, 1, 14, {})};
  nlohmann::json j = BuildReport(*net, parts);
  EXPECT_EQ(j["nodes"], 6);
  EXPECT_EQ(j["network_time_s"], 40.0);
  EXPECT_EQ(j["trace_digest"], net->digest().Hex());
  ASSERT_EQ(j["episodes"].size(), 2u);
  EXPECT_EQ(j["episodes"][1]["cause"], "link-down c#1 d#1");
  EXPECT_EQ(j["episodes"][1]["disturbed_at_s"], 20.0);
  EXPECT_TRUE(j["converged"].get<bool>());
  EXPECT_GT(j["sent"]["lsu"]["messages"].get<uint64_t>(), 0u);
  EXPECT_EQ(j["sent"]["total"]["messages"].get<uint64_t>(), net->stats().SentTotal().messages);
  EXPECT_GT(j["bus"]["version1"]["messages"].get<uint64_t>(), 0u);
  EXPECT_TRUE(j["route_check"]["passed"].get<bool>()) << j["route_check"].dump();
  EXPECT_EQ(j["calls"][0]["node"], "b#1");
  EXPECT_EQ(j["calls"][0]["rows"][0]["neighbours"], 2);
  EXPECT_EQ(j["calls"][1]["rows"].size(), 2u);

  // The JSON and the text show the one answer the node gave.
  const nlohmann::json& routes = j["routes"][0];
  EXPECT_EQ(routes["node"], "a#1");
  ASSERT_EQ(routes["routes"].size(), 5u);
  std::map<std::string, std::string> textHop;  // destination -> next hop, from the text's lines
  std::istringstream text(RoutesText(parts.routeTables[0]));
  for (std::string line; std::getline(text, line);) {
    std::istringstream words(line);
    std::string dest, hop;
    if (words >> dest >> hop) textHop[dest] = hop;
  }
  for (const auto& r : routes["routes"])
    EXPECT_EQ(textHop[r["destination"].get<std::string>()],
              r["next_hop"].is_null() ? "-" : r["next_hop"].get<std::string>())
        << r.dump();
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
  EXPECT_NE(back["route_check"]["failures"].back().get<std::string>().find(shown), std::string::npos);
  EXPECT_NE(back["corrupted_lsas"][0].get<std::string>().find(shown), std::string::npos);
}

// A route lists its next hop among its first hops, each first hop once,
// and the hop count of the network as it stands.
TEST(RouteView, NextHopAmongTheFirstHopsEachOnce) {
  // A square: from a#1, c#1 is two hops away through b#1 or d#1 alike.
  auto net = StartNetwork(ParseScenario(R"(
nodes: [a#1, b#1, c#1, d#1]
links: [[a#1, b#1], [b#1, c#1], [c#1, d#1], [d#1, a#1]]
)"));
  net->RunUntilConverged(60000);
  std::set<std::string> chosen;
  for (int round = 0; round < 4; ++round) {
    const NodeRoutes routes = QueryRoutes(*net, 0);
    ASSERT_EQ(routes.routes.size(), 3u);
    const RouteEntry& toC = routes.routes[1];
    EXPECT_EQ(toC.destination, "c#1");
    EXPECT_EQ(toC.hops, 2);
    EXPECT_EQ(toC.firstHops.size(), 2u);
    ASSERT_FALSE(toC.firstHops.empty());
    EXPECT_EQ(toC.firstHops.front(), toC.nextHop);
    EXPECT_EQ(std::set<std::string>(toC.firstHops.begin(), toC.firstHops.end()),
              (std::set<std::string>{"b#1", "d#1"}));
    chosen.insert(toC.nextHop);
    EXPECT_EQ(routes.routes[0].hops, 1);
    EXPECT_EQ(routes.routes[0].firstHops, std::vector<std::string>{"b#1"});
  }
  // The round robin moves between the equal-cost hops from query to query.
  EXPECT_EQ(chosen.size(), 2u);
  const nlohmann::json j = RoutesJson(QueryRoutes(*net, 0));
  EXPECT_EQ(j["routes"][1]["hops"], 2);
  EXPECT_EQ(j["routes"][1]["first_hops"].size(), 2u);
}

TEST(RunReport, DotShowsKindsStateFaultsAndTheTree) {
  auto net = StartNetwork(Small(), 4);
  net->RunFor(25000);  // c-d is down by now
  std::string dot = RenderDot(*net, 0, "neato");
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
  EXPECT_EQ(RenderDot(*net, -1, "neato").find("color=red"), std::string::npos);
}

// The text of the cluster (Graphviz draws a box only for a subgraph named
// "cluster...") whose label is `label`, up to its closing brace.
std::string Cluster(const std::string& dot, const std::string& label) {
  const size_t at = dot.find("label=\"" + label + "\"");
  if (at == std::string::npos) return {};
  const size_t open = dot.rfind('{', at);
  const size_t name = dot.rfind("subgraph ", open);
  if (name == std::string::npos || dot.compare(name, 17, "subgraph cluster_") != 0) return {};
  int depth = 0;
  for (size_t i = open; i < dot.size(); ++i) {
    if (dot[i] == '{') ++depth;
    if (dot[i] == '}' && --depth == 0) return dot.substr(open, i - open);
  }
  return {};
}

TEST(RunReport, DotHasLegendClustersAndTheTreeFromItsRoot) {
  auto net = StartNetwork(ParseScenario(R"(
nodes:
  - {name: a#1, server: h1#1, s: 2}
  - {name: b#1, server: h1#1, s: 2}
  - {name: c#1, server: h1#1}
  - {name: d#1, server: h2#1}
links: [[a#1, b#1], [b#1, c#1], [c#1, d#1]]
)"));
  net->RunUntilConverged(60000);
  const std::string dot = RenderDot(*net, 2, "dot");
  EXPECT_NE(dot.find("<TABLE ID=\"legend\""), std::string::npos);
  for (const char* kind : {"version-1", "proxied", "stopped", "link down", "shortest-path tree"})
    EXPECT_NE(dot.find(kind), std::string::npos) << "legend without " << kind;

  const std::string h1 = Cluster(dot, "server h1#1"), h2 = Cluster(dot, "server h2#1");
  const std::string group = Cluster(h1, "group 2");
  ASSERT_FALSE(h1.empty() || h2.empty() || group.empty()) << dot;
  for (const char* n : {"\"a#1\" [", "\"b#1\" [", "\"c#1\" ["}) EXPECT_NE(h1.find(n), std::string::npos) << n;
  EXPECT_NE(group.find("\"a#1\" ["), std::string::npos);
  EXPECT_NE(group.find("\"b#1\" ["), std::string::npos);
  EXPECT_EQ(group.find("\"c#1\" ["), std::string::npos);
  EXPECT_NE(h2.find("\"d#1\" ["), std::string::npos);
  EXPECT_EQ(h2.find("\"c#1\" ["), std::string::npos);

  // The tree from c#1 runs from parent to child, against the declared
  // order of a#1 -- b#1 and b#1 -- c#1, so that c#1 is ranked at the top.
  for (const char* edge : {"\"c#1\" -- \"b#1\" [color=red", "\"b#1\" -- \"a#1\" [color=red",
                           "\"c#1\" -- \"d#1\" [color=red"})
    EXPECT_NE(dot.find(edge), std::string::npos) << edge << "\n" << dot;
}

}  // namespace
}  // namespace sim
