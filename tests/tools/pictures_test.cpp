// Pictures as a user asks for them from ospf-sim: one after every event,
// each showing the network as that event left it.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "tool_run.h"

namespace tools_test {
namespace {

std::string Read(const fs::path& path) {
  std::ifstream in(path);
  std::stringstream all;
  all << in.rdbuf();
  return all.str();
}

TEST(EventPictures, OneAfterEveryEventAndOneAtTheEnd) {
  TempDir dir;
  ASSERT_FALSE(dir.path().empty());
  const ToolRun run = RunIn(dir.path(), (BuildDir() / "simulator/ospf-sim").string() +
                                            " run --example -q --event-pictures pics");
  ASSERT_EQ(run.status, 0) << run.err;
  const fs::path pics = dir.path() / "pics";
  for (const char* stem : {"01-link-down-r2_1-r3_1", "02-link-up-r2_1-r3_1", "03-stop-r3_1",
                           "04-start-r3_1", "05-group-branch_1-5-1", "06-end"}) {
    EXPECT_TRUE(fs::exists(pics / (std::string(stem) + ".svg"))) << stem;
    EXPECT_TRUE(fs::exists(pics / (std::string(stem) + ".dot"))) << stem;
  }
  // The failure and its repair, side by side.
  const std::string cutLink = "\"r2#1\" -- \"r3#1\" [style=dashed";
  EXPECT_NE(Read(pics / "01-link-down-r2_1-r3_1.dot").find(cutLink), std::string::npos);
  EXPECT_EQ(Read(pics / "02-link-up-r2_1-r3_1.dot").find(cutLink), std::string::npos);
  EXPECT_NE(Read(pics / "03-stop-r3_1.dot").find("\"r3#1\" [shape=ellipse, fillcolor=gray90"),
            std::string::npos);
  EXPECT_EQ(Read(pics / "04-start-r3_1.dot").find("\"r3#1\" [shape=ellipse, fillcolor=gray90"),
            std::string::npos);
}

}  // namespace
}  // namespace tools_test
