// The topology file reader: what a good file declares, and a table of bad
// files with the line and reason each must be reported with.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "simulator/builtin_example.h"
#include "simulator/scenario.h"

namespace sim {
namespace {

// One document exercises several spellings of the same things: nodes as maps, links as a pair or
// as a map, events as a map or as a text line. Later checks index nodes and links by their order
// in the file, so a new entry belongs at the end of its list.
TEST(ScenarioParser, ReadsNodesLinksDefaultsAndEvents) {
  Scenario sc = ParseScenario(R"(
defaults:
  node: {flood_type: 2, history: 1}
  faults: {loss: 0.25, delay: 30ms}
nodes:
  - {name: a#1, server: hub#7, s: 4}
  - {name: v#1, kind: v1}
  - {name: p#1, kind: proxied}
  - {name: k#2, ospf_version: "x#1;y#1;", proxy_name: [z#1], args: {make_up_artopo: "q#1"}}
links:
  - [a#1, v#1]
  - {a: a#1, b: p#1, b_sees: client}
  - {a: k#2, b: a#1, a_type: o2, faults: {corrupt: 0.5}}
events:
  - {at: 2s, link_down: [a#1, v#1]}
  - "1500ms group a#1 3 1"
run: {seed: 9, duration: 2m}
)");
  const Topology& t = sc.topo;
  // Fatal on a mismatch, because the lines below index up to nodes[3].
  ASSERT_EQ(t.nodes.size(), 4u);
  EXPECT_EQ(t.nodes[0].server, "hub#7");
  EXPECT_EQ(t.nodes[0].group, 4);
  EXPECT_EQ(t.nodes[0].floodType, 2);  // from the defaults
  // k#2 sets no history itself, so the true comes from the defaults' 1.
  EXPECT_TRUE(t.nodes[3].history);
  EXPECT_EQ(t.nodes[1].kind, NodeKind::kV1);
  EXPECT_EQ(t.nodes[2].kind, NodeKind::kProxied);
  // The string form is split at semicolons, and the trailing one adds no empty third name.
  EXPECT_EQ(t.nodes[3].ospfVersion, (std::vector<std::string>{"x#1", "y#1"}));
  EXPECT_EQ(t.nodes[3].extraArgs.at("make_up_artopo"), "q#1");

  ASSERT_EQ(t.links.size(), 3u);
  // Default roles: a is b's server. Links to version-1 or proxied nodes
  // are "o1" on both ends unless told otherwise.
  EXPECT_EQ(t.links[0].a.sees, Role::kClient);
  EXPECT_EQ(t.links[0].b.sees, Role::kServer);
  // a#1 is a normal node, yet its end is "o1" as well, because the kind of v#1 at the far end
  // decides for both.
  EXPECT_EQ(t.links[0].a.type, "o1");
  EXPECT_EQ(t.links[0].b.type, "o1");
  EXPECT_EQ(t.links[1].b.sees, Role::kClient);
  EXPECT_EQ(t.links[1].a.sees, Role::kServer);  // the other end mirrors the one given
  EXPECT_EQ(t.links[2].a.type, "o2");
  // The pair form has no room for faults, so this link shows the defaults unchanged.
  EXPECT_DOUBLE_EQ(t.links[0].faults.loss, 0.25);
  EXPECT_EQ(t.links[0].faults.delayMs, 30u);
  EXPECT_DOUBLE_EQ(t.links[2].faults.corrupt, 0.5);
  EXPECT_DOUBLE_EQ(t.links[2].faults.loss, 0.25);  // a link's faults override the defaults key by key

  // What the links imply for the plug-in's name lists.
  EXPECT_EQ(t.EffectiveOspfVersion(0), (std::vector<std::string>{"v#1"}));
  // Both of these links default to "o1", but the lists keep the peers apart by kind: v#1 goes into
  // the version list and p#1 into the proxy list. k#2, linked as "o2", is in neither.
  EXPECT_EQ(t.EffectiveProxyName(0), (std::vector<std::string>{"p#1"}));
  EXPECT_EQ(t.EffectiveOspfVersion(1), (std::vector<std::string>{"a#1"}));
  // k#2 names its own list, which is kept although its only link is to a#1. Joining ends every
  // name with a semicolon, which gives back the text the file had.
  EXPECT_EQ(JoinNameList(t.EffectiveOspfVersion(3)), "x#1;y#1;");

  // The file lists the 2s event first, so finding the 1500 ms one at index 0 proves the sort.
  ASSERT_EQ(sc.events.size(), 2u);  // sorted by time
  EXPECT_EQ(sc.events[0].kind, EventKind::kGroupFlag);
  EXPECT_EQ(sc.events[0].atMs, 1500u);
  EXPECT_EQ(sc.events[1].kind, EventKind::kLinkDown);
  EXPECT_EQ(sc.seed, 9u);
  // 2m is 2 * 60 * 1000 = 120000 ms.
  EXPECT_EQ(sc.durationMs, 120000u);
}

// The defaults stand after generate in the text and must still reach the generated nodes, so the
// order of the top-level keys may not matter.
TEST(ScenarioParser, GenerateAppliesNodeDefaults) {
  Scenario sc = ParseScenario("generate: {shape: star, nodes: 5}\ndefaults: {node: {flood_type: 1}}\n");
  ASSERT_EQ(sc.topo.nodes.size(), 5u);
  // A star of five is one centre with a link to each of the other four.
  EXPECT_EQ(sc.topo.links.size(), 4u);
  for (const NodeDecl& n : sc.topo.nodes) EXPECT_EQ(n.floodType, 1);
}

struct BadFile {
  const char* what;
  const char* text;
  int line;  // 0: any
  // Looked for as a substring of the message, so the wording around it can change without touching
  // the table.
  const char* reason;
};

class ScenarioParserErrors : public ::testing::TestWithParam<BadFile> {};

// FAIL() records the failure and returns rather than throwing a ParseError, so the catch below
// can't mistake an accepted file for a refused one.
TEST_P(ScenarioParserErrors, ReportsLineAndReason) {
  const BadFile& b = GetParam();
  try {
    ParseScenario(b.text);
    FAIL() << b.what << ": accepted";
  } catch (const ParseError& e) {
    if (b.line) {
      EXPECT_EQ(e.line(), b.line) << e.what();
    }
    EXPECT_NE(std::string(e.what()).find(b.reason), std::string::npos) << e.what();
  }
}

const BadFile kBadFiles[] = {
    {"broken yaml", "nodes: [a#1, b#1\n", 0, ""},
    {"not a map", "- a#1\n- b#1\n", 1, "is a map"},
    {"no nodes", "links: []\n", 1, "declares no nodes"},
    {"unknown top key", "nodes: [a#1]\nlinkz: []\n", 2, "unknown key 'linkz'"},
    {"unknown node key", "nodes:\n  - {name: a#1, flood: 1}\n", 2, "unknown key 'flood'"},
    {"name without id", "nodes: [a, b#1]\n", 1, "not AppName#AppID"},
    {"app name too long", "nodes: [abcdefghijklmnopqrstuvwxyz0123456#1]\n", 1, "longer than 32"},
    {"app id too long", "nodes: [a#12345]\n", 1, "AppID longer than 4"},
    {"duplicate node", "nodes:\n  - a#1\n  - a#1\n", 3, "declared twice"},
    {"bad integer", "nodes:\n  - {name: a#1, flood_type: lots}\n", 2, "must be an integer"},
    {"group out of range", "nodes:\n  - {name: a#1, s: 12}\n", 2, "between 0 and 9"},
    {"bad kind", "nodes:\n  - {name: a#1, kind: ancient}\n", 2, "normal, v1 or proxied"},
    {"link to unknown node", "nodes: [a#1]\nlinks:\n  - [a#1, b#1]\n", 3, "unknown node 'b#1'"},
    {"self link", "nodes: [a#1]\nlinks:\n  - [a#1, a#1]\n", 3, "to itself"},
    {"duplicate link", "nodes: [a#1, b#1]\nlinks:\n  - [a#1, b#1]\n  - [b#1, a#1]\n", 4, "declared twice"},
    {"link of three", "nodes: [a#1, b#1]\nlinks:\n  - [a#1, b#1, a#1]\n", 3, "[node, node]"},
    {"bad role", "nodes: [a#1, b#1]\nlinks:\n  - {a: a#1, b: b#1, a_sees: boss}\n", 3, "client or server"},
    {"loss above 1", "nodes: [a#1, b#1]\nlinks:\n  - {a: a#1, b: b#1, faults: {loss: 1.5}}\n", 3,
     "between 0 and 1"},
    {"bad delay", "nodes: [a#1]\ndefaults: {faults: {delay: soon}}\n", 2, "duration up to 1h"},
    {"two proxied nodes linked",
     "nodes:\n  - {name: p#1, kind: proxied}\n  - {name: q#1, kind: proxied}\nlinks:\n  - [p#1, q#1]\n", 5,
     "two proxied nodes"},
    {"event without time", "nodes: [a#1]\nevents:\n  - {stop: a#1}\n", 3, "needs 'at'"},
    {"event with two actions", "nodes: [a#1]\nevents:\n  - {at: 1s, stop: a#1, start: a#1}\n", 3,
     "exactly one action"},
    {"event on unknown node", "nodes: [a#1]\nevents:\n  - {at: 1s, stop: z#1}\n", 3, "unknown node 'z#1'"},
    {"event on undeclared link", "nodes: [a#1, b#1]\nevents:\n  - {at: 1s, link_up: [a#1, b#1]}\n", 3,
     "no link"},
    {"stopping a proxied node", "nodes:\n  - {name: p#1, kind: proxied}\nevents:\n  - {at: 1s, stop: p#1}\n",
     4, "runs no plug-in"},
    {"bad text event", "nodes: [a#1]\nevents:\n  - \"5s explode a#1\"\n", 3, "unknown kind"},
    {"bad event time", "nodes: [a#1]\nevents:\n  - {at: 5 parsecs, stop: a#1}\n", 3, "must be a duration"},
    {"generate and nodes", "nodes: [a#1]\ngenerate: {shape: ring, nodes: 3}\n", 2, "either generate"},
    {"unknown shape", "generate: {shape: blob}\n", 1, "shape must be"},
    {"generate too small", "generate: {shape: ring, nodes: 0}\n", 1, "between 1 and 100000"},
    {"no node listed", "nodes: []\n", 1, "at least one node"},
    {"nodes given twice", "nodes: [a#1]\nlinks: []\nnodes: [b#1, c#1]\n", 3, "'nodes' given twice"},
    {"node key given twice", "nodes:\n  - {name: a#1, s: 1, s: 2}\n", 2, "'s' given twice"},
    {"args key given twice", "nodes:\n  - {name: a#1, args: {debug: 1, debug: 0}}\n", 2, "given twice"},
    {"name longer than a packet carries", "nodes: [abcdefghijklmnopqrstuvwxyz012345#1234]\n", 1,
     "longer than 36 characters"},
    {"unknown plug-in setting", "nodes:\n  - a#1\n  - {name: b#1, args: {histroy: 1}}\n", 3,
     "unknown plug-in setting 'histroy'"},
    {"plug-in setting it would misread", "nodes:\n  - {name: a#1, args: {flood_type: -7}}\n", 2,
     "integer 0-255"},
    {"proxied name beyond what a packet carries",
     "nodes:\n  - {name: a#1, proxy_name: [abcdefghijklmnopqrstuvwxyz0123456789#1]}\n", 2,
     "longer than 36 characters"},
    {"group index beyond int32", "nodes: [a#1]\nevents:\n  - \"1s group a#1 99999999999 1\"\n", 3,
     "bad group index"},
    {"event time that wraps", "nodes: [a#1]\nevents:\n  - {at: 5124095576031h, stop: a#1}\n", 3,
     "must be a duration"},
};

// Without a name generator the tests are named by row index, so a row inserted in the middle
// renumbers those after it.
INSTANTIATE_TEST_SUITE_P(BadInputs, ScenarioParserErrors, ::testing::ValuesIn(kBadFiles));

TEST(ScenarioParser, FileErrorsNameTheFile) {
  try {
    LoadScenario("/nonexistent/net.yaml");
    FAIL();
  } catch (const ParseError& e) {
    EXPECT_NE(std::string(e.what()).find("cannot open"), std::string::npos);
  }
  try {
    // On POSIX systems a directory can be opened for reading and fail only when read, so "cannot
    // open" would not cover this case.
    LoadScenario(::testing::TempDir());
    FAIL();
  } catch (const ParseError& e) {
    EXPECT_NE(std::string(e.what()).find("is a directory"), std::string::npos) << e.what();
  }
  const std::string path = ::testing::TempDir() + "/bad_net.yaml";
  std::ofstream(path) << "nodes:\n  - a#1\n  - {name: b}\n";
  try {
    LoadScenario(path);
    FAIL();
  } catch (const ParseError& e) {
    // rfind with position 0 matches only at the start, so the message must begin with the path and
    // line, as in "<path>:3:".
    EXPECT_EQ(std::string(e.what()).rfind(path + ":3:", 0), 0u) << e.what();
  }
}

// The built-in text is compared with the example file byte for byte, so an edit to one needs the
// same edit in the other.
TEST(ScenarioParser, BuiltinExampleIsTheShippedFile) {
  std::ifstream in(std::string(OSPF_SOURCE_DIR) + "/examples/campus.yaml");
  std::stringstream ss;
  // If the file can't be opened nothing is copied, and the comparison below fails against the
  // built-in text.
  ss << in.rdbuf();
  EXPECT_EQ(ss.str(), BuiltinExampleYaml());
  // Equal texts could both be broken, so the example must also parse and declare its nodes and
  // events.
  Scenario sc = ParseScenario(BuiltinExampleYaml());
  EXPECT_EQ(sc.topo.nodes.size(), 8u);
  EXPECT_FALSE(sc.events.empty());
}

}  // namespace
}  // namespace sim
