// The JSON layout of every tool, held against golden files of its keys:
// each key path with the kind of its value, so that a renamed or removed
// key, or a number turned into a string, fails here. The values themselves
// (times, build dates, counts) may change freely.
//
// After a deliberate change of the layout (and its format_version):
//   OSPF_UPDATE_GOLDEN=1 build/tests/test_tools --gtest_filter='Golden*'
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <set>
#include <sstream>

#include <nlohmann/json.hpp>

#include "tool_run.h"

namespace tools_test {
namespace {

const char* Kind(const nlohmann::json& v) {
  switch (v.type()) {
    case nlohmann::json::value_t::null: return "null";
    case nlohmann::json::value_t::boolean: return "boolean";
    case nlohmann::json::value_t::string: return "string";
    case nlohmann::json::value_t::array: return "array";
    case nlohmann::json::value_t::object: return "object";
    default: return "number";
  }
}

// "path: kind" for every value. Elements of an array share one path "[]";
// a management call's elements are told apart by their function's short
// name ("calls[nbr]"), so that each report's keys are held on their own.
void Shape(const nlohmann::json& v, const std::string& path, std::set<std::string>* out) {
  if (v.is_object()) {
    for (const auto& [key, value] : v.items()) Shape(value, path + (path.empty() ? "" : ".") + key, out);
    return;
  }
  if (v.is_array()) {
    out->insert(path + ": array");
    for (const auto& e : v) {
      std::string label;
      if (e.is_object() && e.contains("function") && e["function"].contains("short_name"))
        label = e["function"]["short_name"].get<std::string>();
      Shape(e, path + "[" + label + "]", out);
    }
    return;
  }
  out->insert(path + ": " + Kind(v));
}

struct GoldenCase {
  const char* name;     // golden file: tests/tools/golden/NAME.keys
  const char* command;  // run in a private directory; tools by their build path
};

const GoldenCase kCases[] = {
    {"mgmt_list", "@tools/ospf-mgmt --list --json"},
    {"mgmt_all", "@tools/ospf-mgmt --peer b#1 --arg history=1 -e up:x#9 -e down:x#9 -p 5 --all --json"},
    {"node", "@tools/ospf-node --peer beta#1 --passes 20 --json"},
    {"sim_run",
     "@simulator/ospf-sim run --example -q --format json --routes r1#1 --report r1#1:nbr"},
    {"sim_run_file_dash", "@simulator/ospf-sim run --shape line --nodes 3 -q --json -"},
    {"sim_bench", "@simulator/ospf-sim bench --nodes 10 --soak 1m -q --json"},
    {"sim_plan", "@simulator/ospf-sim plan --example"},
    {"sim_oracle",
     "echo '{\"running\": [\"a#1\"], \"links_active\": [], \"routes\": {}}' > r.json && "
     "printf 'nodes: [a#1]\\n' > n.yaml && @simulator/ospf-sim oracle n.yaml --collected r.json "
     "&& rm r.json n.yaml"},
};

std::string Expand(const std::string& command) {
  std::string out;
  for (char c : command) out += c == '@' ? BuildDir().string() + "/" : std::string(1, c);
  return out;
}

class Golden : public ::testing::TestWithParam<GoldenCase> {};

TEST_P(Golden, KeysAndKindsAsTheGoldenFile) {
  const GoldenCase& c = GetParam();
  TempDir dir;
  ASSERT_FALSE(dir.path().empty());
  const ToolRun run = RunIn(dir.path(), Expand(c.command));
  ASSERT_EQ(run.status, 0) << c.command << "\n" << run.err;
  // Standard output is the one document and nothing else.
  const nlohmann::json doc = nlohmann::json::parse(run.out, nullptr, false);
  ASSERT_FALSE(doc.is_discarded()) << "not one JSON document:\n" << run.out;
  EXPECT_EQ(doc["format_version"], 1);

  std::set<std::string> keys;
  Shape(doc, "", &keys);
  std::string actual;
  for (const std::string& k : keys) actual += k + "\n";

  const std::string file = std::string(OSPF_SOURCE_DIR) + "/tests/tools/golden/" + c.name + ".keys";
  if (const char* update = std::getenv("OSPF_UPDATE_GOLDEN"); update && *update == '1') {
    std::ofstream(file) << actual;
    GTEST_SKIP() << "wrote " << file;
  }
  std::ifstream in(file);
  ASSERT_TRUE(in) << "no golden file " << file;
  std::stringstream expected;
  expected << in.rdbuf();
  EXPECT_EQ(actual, expected.str()) << c.command;
  // Nothing is left in the working directory (the tree drawing included).
  EXPECT_TRUE(std::filesystem::is_empty(dir.path())) << c.command;
}

INSTANTIATE_TEST_SUITE_P(Tools, Golden, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace tools_test
