// The operator's tool, run as a person would: a node with two real peers,
// functions called by name and by id, the answer as one JSON document.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include <nlohmann/json.hpp>

#include "tests/support/run_command.h"

namespace {

namespace fs = std::filesystem;

// Built beside the plug-in by the same build.
fs::path ToolPath() { return fs::path(OSPF_PLUGIN_PATH).parent_path() / "tools" / "ospf-mgmt"; }

// Standard output and exit status of the tool; its stderr is dropped.
std::string RunTool(const std::string& args, int* status) {
  return ospf_test::RunCommand(ToolPath().string() + " " + args + " 2>/dev/null", status);
}

class MgmtTool : public ::testing::Test {
 protected:
  // The build makes the tool before this program.
  void SetUp() override { ASSERT_TRUE(fs::exists(ToolPath())) << "ospf-mgmt not built: " << ToolPath(); }
};

TEST_F(MgmtTool, JsonAnswersOfANodeWithPeers) {
  int status = -1;
  const std::string out =
      RunTool("--peer b#1 --peer c#2 --json --indent -1 nbr GetTopo 2", &status);
  EXPECT_EQ(status, 1) << "a failed call makes the exit status 1";
  const nlohmann::json doc = nlohmann::json::parse(out, nullptr, false);
  ASSERT_FALSE(doc.is_discarded()) << out;
  EXPECT_EQ(doc["node"], "ospf-node#1");
  ASSERT_EQ(doc["calls"].size(), 3u);

  const auto& nbr = doc["calls"][0];
  EXPECT_EQ(nbr["function"]["id"], 14);
  EXPECT_EQ(nbr["function"]["name"], "GetNbr");
  ASSERT_EQ(nbr["rows"].size(), 2u);
  EXPECT_EQ(nbr["rows"][0]["neighbour"], "b#1");
  EXPECT_EQ(nbr["rows"][1]["neighbour"], "c#2");
  EXPECT_EQ(nbr["rows"][1]["role"], "client");
  EXPECT_EQ(nbr["rows"][1]["version1"], false);

  // The peers exchanged their databases with the node.
  const auto& topo = doc["calls"][1]["rows"];
  ASSERT_EQ(topo.size(), 3u);
  EXPECT_EQ(topo[2]["router"], "ospf-node#1");
  EXPECT_EQ(topo[2]["sub_routers"], nlohmann::json::array({"b#1", "c#2"}));

  EXPECT_EQ(doc["calls"][2]["function"]["id"], 2);
  EXPECT_EQ(doc["calls"][2]["failed"], true);
}

TEST_F(MgmtTool, TextTableAndErrors) {
  int status = -1;
  std::string out = RunTool("--arg history=1 -e up:x#9 -e down:x#9 -p 3 history", &status);
  EXPECT_EQ(status, 0);
  EXPECT_NE(out.find("(16 when history == 1)"), std::string::npos) << out;
  EXPECT_LT(out.find("Create Nbr"), out.find("Delete Nbr")) << out;
  EXPECT_NE(out.find("Delete Nbr"), std::string::npos) << out;

  const struct {
    const char* args;
  } bad[] = {{"nosuchfunction"}, {"get"}, {"-e sideways:x#1"}, {"--peer nohash"}};
  for (const auto& b : bad) {
    out = RunTool(b.args, &status);
    EXPECT_EQ(status, 2) << b.args;
    EXPECT_EQ(out, "") << b.args;
  }
}

}  // namespace
