// What ospf-sim hands to the namespace lab and takes back from it: the
// declared network as JSON, and the oracle over routes collected from
// real nodes.
#include <gtest/gtest.h>

#include "sim_fixture.h"
#include "simulator/collected_routes.h"
#include "simulator/plan_json.h"

namespace sim {
namespace {

using testing::StartNetwork;

TEST(PlanJson, NodesCarryTheirConfigurationLinksTheirDerivedTypes) {
  Scenario sc = ParseScenario(R"(
nodes: [{name: a#1, server: core#7, s: 3}, b#1, {name: v#1, kind: v1}, {name: p#1, kind: proxied}]
links:
  - [a#1, b#1]
  - {a: b#1, b: v#1, up: 0, faults: {loss: 0.25, delay: 40ms}}
  - [a#1, p#1]
events:
  - "10s link-up b#1 v#1"
  - {at: 20s, faults: {loss: 0.1}}
  - "30s group a#1 5 1"
run: {seed: 9}
)");
  // The second argument caps the sampled oracle destinations. With 200 against four nodes nothing
  // is left out, so all four appear in the last check.
  nlohmann::json j = PlanJson(sc, 200);
  EXPECT_EQ(j["seed"], 9);
  EXPECT_EQ(j["format_version"], 1);
  // The `run` section gives a seed but no duration, and that reaches the lab as null, not as zero
  // seconds.
  EXPECT_TRUE(j["duration_s"].is_null());
  ASSERT_EQ(j["nodes"].size(), 4u);
  const nlohmann::json& a = j["nodes"][0]["config"];
  EXPECT_EQ(a["name"], "ospf");
  EXPECT_EQ(a["pub"]["AppInfo"]["AppName"], "a");
  // The 7 comes from `server: core#7`, not from the node's own suffix: a#1 gives only its base
  // name, as AppName.
  EXPECT_EQ(a["pub"]["AppInfo"]["SvrID"], "7");
  EXPECT_EQ(a["pub"]["Args"]["s"], "3");
  EXPECT_EQ(a["plugin"]["args"]["proxy_name"], "p#1;");  // implied by the link to p#1
  // b#1 never says that its peer speaks version 1. The entry is derived from its link to v#1, in
  // the same `name;` list form as `proxy_name`.
  EXPECT_EQ(j["nodes"][1]["config"]["plugin"]["args"]["ospf_version"], "v#1;");
  EXPECT_EQ(j["nodes"][3]["kind"], "proxied");
  // A proxied node has no config, yet it keeps its place in the list, so the positions still match
  // the declaration order.
  EXPECT_TRUE(j["nodes"][3]["config"].is_null());

  const nlohmann::json& bv = j["links"][1];
  // One version-1 end is enough to make both ends o1, while link 0 between two normal nodes is o2.
  // The first end named acts as server, so it sees a client.
  EXPECT_EQ(bv["a_type"], "o1");
  EXPECT_EQ(bv["b_type"], "o1");
  EXPECT_EQ(bv["a_sees"], "client");
  EXPECT_EQ(bv["b_sees"], "server");
  // `up: 0` must arrive as a JSON bool, because `get<bool>()` throws on a number.
  EXPECT_FALSE(bv["up"].get<bool>());
  EXPECT_DOUBLE_EQ(bv["faults"]["loss"].get<double>(), 0.25);
  // Delays leave in seconds though the simulator keeps milliseconds: 40 ms becomes 0.04.
  EXPECT_DOUBLE_EQ(bv["faults"]["delay_s"].get<double>(), 0.04);
  EXPECT_EQ(j["links"][0]["a_type"], "o2");

  // Each event's text reads back as the same event.
  ASSERT_EQ(j["events"].size(), 3u);
  // The round trip covers an event written as a string and one written as a map, since the lab
  // gets both as plain text.
  for (size_t k = 0; k < sc.events.size(); ++k) {
    Event back = ParseEventText(j["events"][k]["text"].get<std::string>());
    EXPECT_EQ(back.atMs, sc.events[k].atMs) << k;
    EXPECT_EQ(back.kind, sc.events[k].kind) << k;
    EXPECT_EQ(back.node, sc.events[k].node) << k;
    EXPECT_EQ(back.peer, sc.events[k].peer) << k;
    EXPECT_EQ(back.value, sc.events[k].value) << k;
  }
  EXPECT_EQ(j["events"][1]["node"], "");  // every link
  EXPECT_EQ(j["oracle_destinations"].size(), 4u);
}

// The plan holds the generated nodes and links themselves, so its reader needs no generator. Of
// the 30 nodes only 10 are sampled as destinations.
TEST(PlanJson, GeneratedShapesArriveExpandedAndDestinationsSampled) {
  Scenario sc = ParseScenario("generate: {shape: random, nodes: 30, degree: 4, seed: 3}\n");
  nlohmann::json j = PlanJson(sc, 10);
  EXPECT_EQ(j["nodes"].size(), 30u);
  EXPECT_EQ(j["links"].size(), sc.topo.links.size());
  EXPECT_EQ(j["oracle_destinations"].size(), 10u);
}

// A square a-b-c-d-a: from a, c is two hops through b or d.
class CollectedRoutes : public ::testing::Test {
 protected:
  // The order of the links matters: `links_active` is matched by position, as a-b, b-c, c-d, d-a.
  CollectedRoutes()
      : sc(ParseScenario("nodes: [a#1, b#1, c#1, d#1]\n"
                         "links: [[a#1, b#1], [b#1, c#1], [c#1, d#1], [d#1, a#1]]\n")) {}

  // Every pair answered along the ring's shortest paths.
  static nlohmann::json GoodRoutes() {
    // Each hop is a pair of name and flag. Opposite corners have two equally short first hops. a#1
    // lists both towards c#1, while b#1, c#1 and d#1 list one each, so naming a single one of them
    // must pass too.
    return nlohmann::json::parse(R"({
      "a#1": {"b#1": [["b#1", 1]], "c#1": [["b#1", 1], ["d#1", 0]], "d#1": [["d#1", 0]]},
      "b#1": {"a#1": [["a#1", 0]], "c#1": [["c#1", 1]], "d#1": [["a#1", 0]]},
      "c#1": {"a#1": [["d#1", 1]], "b#1": [["b#1", 0]], "d#1": [["d#1", 1]]},
      "d#1": {"a#1": [["a#1", 1]], "b#1": [["c#1", 0]], "c#1": [["c#1", 0]]}})");
  }
  nlohmann::json Input(nlohmann::json routes) const {
    return {{"running", {"a#1", "b#1", "c#1", "d#1"}},
            {"links_active", {true, true, true, true}},
            {"routes", std::move(routes)}};
  }
  RouteCheck Check(const nlohmann::json& in) {
    // gtest's ASSERT macros need a void function, so a refused input is reported by EXPECT and an
    // empty RouteCheck is returned instead of reading an empty optional.
    std::string err;
    std::optional<RouteCheck> rc = CheckCollectedRoutes(sc.topo, in, &err);
    EXPECT_TRUE(rc.has_value()) << err;
    return rc.value_or(RouteCheck{});
  }

  Scenario sc;
};

TEST_F(CollectedRoutes, ShortestPathsPassAndEachFaultIsCountedByKind) {
  RouteCheck good = Check(Input(GoodRoutes()));
  EXPECT_TRUE(good.Passed());
  // Four running sources with three other destinations each make 12 pairs.
  EXPECT_EQ(good.pairs, 12u);

  nlohmann::json wrong = GoodRoutes();
  wrong["a#1"]["b#1"] = nlohmann::json::parse(R"([["d#1", 0]])");  // the long way round
  RouteCheck w = Check(Input(wrong));
  EXPECT_EQ(w.wrongHop, 1u);
  EXPECT_EQ(w.ok, 11u);

  nlohmann::json absent = GoodRoutes();
  // With its key erased, the pair c#1 to a#1 has no answer at all, which is counted as missing and
  // not as a wrong hop.
  absent["c#1"].erase("a#1");
  RouteCheck m = Check(Input(absent));
  EXPECT_EQ(m.missing, 1u);
  EXPECT_FALSE(m.Passed());

  // d#1 gone: nobody may route to it, and b#1 must reach a#1 directly.
  nlohmann::json in = Input(GoodRoutes());
  in["running"] = {"a#1", "b#1", "c#1"};
  // The last two flags are c-d and d-a, the two links that end at d#1.
  in["links_active"] = {true, true, false, false};
  RouteCheck gone = Check(in);
  // Three sources remain, each with three destinations: 3 * 3 = 9.
  EXPECT_EQ(gone.pairs, 9u);       // d#1 stays a destination
  EXPECT_EQ(gone.unexpected, 3u);  // everyone still answers for d#1
  // One bad hop spoils a pair: a#1 still offers the right b#1 towards c#1, but d#1 beside it makes
  // the answer wrong.
  EXPECT_EQ(gone.wrongHop, 2u);    // c#1 -> a#1 through d#1; a#1 -> c#1 offers d#1
  // 9 - 3 - 2 = 4: the pairs a-b and b-c, in both directions.
  EXPECT_EQ(gone.ok, 4u);

  // An explicit destination list replaces the default of all nodes, which leaves b#1 and c#1
  // asking for a#1.
  in["destinations"] = {"a#1"};
  EXPECT_EQ(Check(in).pairs, 2u);
}

TEST_F(CollectedRoutes, InputThatDoesNotFitTheTopologyIsAnError) {
  struct Case {
    const char* what;
    nlohmann::json input;
  };
  // Each case departs from this valid input in one point, so a refusal can only come from that
  // point.
  nlohmann::json base = Input(GoodRoutes());
  auto with = [&](const char* key, nlohmann::json value) {
    nlohmann::json j = base;
    j[key] = std::move(value);
    return j;
  };
  // `with` can set a key but not remove one, hence the separate copy.
  nlohmann::json noRunning = base;
  noRunning.erase("running");
  const Case cases[] = {
      {"not an object", nlohmann::json::array()},
      {"no running nodes given", noRunning},
      {"unknown running node", with("running", {"a#1", "zz#1"})},
      {"running not a list", with("running", "a#1")},
      {"too few link flags", with("links_active", {true, true})},
      {"a link flag not a bool", with("links_active", {true, 1, true, true})},
      {"unknown destination", with("destinations", {"q#1"})},
      {"unknown source", with("routes", {{"zz#1", nlohmann::json::object()}})},
      {"hop not a pair", with("routes", {{"a#1", {{"b#1", {"b#1"}}}}})},
      {"flag out of range", with("routes", nlohmann::json::parse(R"({"a#1": {"b#1": [["b#1", 300]]}})"))},
      {"no routes", with("routes", nullptr)},
  };
  for (const Case& c : cases) {
    // Declared inside the loop, so a message left by one case cannot satisfy the check of the
    // next.
    std::string err;
    EXPECT_FALSE(CheckCollectedRoutes(sc.topo, c.input, &err).has_value()) << c.what;
    EXPECT_FALSE(err.empty()) << c.what;
  }
}

// Routes read off a simulated network and handed over as JSON get the
// verdict the simulator gives them itself.
TEST(CollectedRoutesBridge, AgreesWithTheSimulatorsOwnCheck) {
  Scenario sc = ParseScenario(R"(
nodes: [a#1, b#1, c#1, d#1, e#1, {name: v#1, kind: v1}, {name: p#1, kind: proxied}]
links: [[a#1, b#1], [b#1, c#1], [c#1, d#1], [d#1, e#1], [e#1, a#1], [a#1, c#1], [b#1, v#1], [d#1, p#1]]
events: ["20s crash c#1"]
)");
  auto net = StartNetwork(sc, 3);
  // Just after c#1 went, before its peers notice: wrong and unexpected answers.
  net->RunFor(20500);
  const Topology& t = net->topo();
  nlohmann::json in;
  in["running"] = nlohmann::json::array();
  in["links_active"] = nlohmann::json::array();
  for (size_t i = 0; i < t.nodes.size(); ++i)
    if (net->IsRunning(static_cast<int>(i))) in["running"].push_back(t.nodes[i].name);
  // One flag for each link, in the topology's order, because the check reads them by position.
  for (size_t l = 0; l < t.links.size(); ++l) in["links_active"].push_back(net->IsLinkActive(static_cast<int>(l)));
  in["routes"] = nlohmann::json::object();
  for (size_t s = 0; s < t.nodes.size(); ++s) {
    // Only running normal nodes are asked for routes; version-1 and proxied nodes take part as
    // destinations.
    if (!net->IsRunning(static_cast<int>(s)) || t.nodes[s].kind != NodeKind::kNormal) continue;
    for (const RouteRow& row : net->RouteTable(static_cast<int>(s))) {
      // Starts as an array so that a row without hops is handed over as [] and not as null.
      nlohmann::json hops = nlohmann::json::array();
      for (const auto& [hop, flag] : row.hops) hops.push_back({hop, flag});
      in["routes"][t.nodes[s].name][row.destination] = hops;
    }
  }
  std::string err;
  std::optional<RouteCheck> lab = CheckCollectedRoutes(t, in, &err);
  ASSERT_TRUE(lab) << err;
  RouteCheck own = CheckRoutes(*net, 100, 3);
  // Both kinds of error must really occur here, or the equal counts below would show little more
  // than agreement on a healthy network.
  ASSERT_GT(own.wrongHop, 0u);
  ASSERT_GT(own.unexpected, 0u);
  EXPECT_EQ(lab->pairs, own.pairs);
  EXPECT_EQ(lab->ok, own.ok);
  EXPECT_EQ(lab->wrongHop, own.wrongHop);
  EXPECT_EQ(lab->missing, own.missing);
  EXPECT_EQ(lab->unexpected, own.unexpected);
}

}  // namespace
}  // namespace sim
