// The tools as a user runs them with wrong input: every case is refused
// with a message that names the problem and the exit status for its kind
// (2: bad options or input, refused before anything ran), and a run with
// nothing wrong in it is not failed for what it cannot check.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/support/run_command.h"

namespace {

namespace fs = std::filesystem;

// Built by the same build, beside the plug-in.
const fs::path kBuild = fs::path(OSPF_PLUGIN_PATH).parent_path();

// Makes one shell word of any text. Inside single quotes only the quote itself is special, so it
// closes the word, adds an escaped quote and reopens: it's becomes 'it'\''s'. Empty text gives '',
// which keeps the argument in place; the cases with an empty --peer depend on that.
std::string Quote(const std::string& s) {
  std::string out = "'";
  for (char c : s) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

// Standard output and error together, and the exit status (-1: killed).
std::string RunTool(const fs::path& tool, const std::vector<std::string>& args, int* status) {
  // A tool that hangs is ended after 60 seconds, and timeout then exits with 124, which matches no
  // expected status.
  std::string cmd = "timeout 60 " + Quote(tool.string());
  for (const std::string& a : args) cmd += " " + Quote(a);
  // The redirections stay outside the quotes so that the shell acts on them.
  return ospf_test::RunCommand(cmd + " 2>&1 </dev/null", status);
}

// Gives each test a directory of small input files, most of them wrong in a single way, so that a
// refusal can be traced to that one error.
class UsageErrors : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps test processes that run at the same time out of each other's files.
    dir_ = fs::path(::testing::TempDir()) / ("usage_errors_" + std::to_string(getpid()));
    fs::create_directories(dir_);
    // This file and one.yaml are valid: the first serves the cases where options conflict with a
    // file, the second a run that has no pair of nodes to check.
    Write("net.yaml", "nodes: [a#1, b#1]\nlinks: [[a#1, b#1]]\n");
    Write("one.yaml", "nodes: [a#1]\n");
    Write("empty.yaml", "nodes: []\n");
    Write("twice.yaml", "nodes: [a#1]\nnodes: [b#1, c#1]\n");
    // AppName 32 + '#' + AppID 4: within each part's limit, beyond what a packet carries.
    Write("long.yaml", "nodes: [" + std::string(32, 'x') + "#1234, b#1]\n");
    // The setting is misspelt on purpose; the name must be refused, not ignored.
    Write("setting.yaml", "nodes:\n  - {name: a#1, args: {flood_typ: 1}}\n");
    // The stop at 90s lies beyond the 60s run, so it could never happen.
    Write("late.yaml", "nodes: [a#1]\nevents: [\"90s stop a#1\"]\nrun: {duration: 60s}\n");
    // Five characters, one more than an AppID may have; the next file has an AppName of 33, one
    // over its limit of 32.
    Write("id5.node.yaml", "pub:\n  AppInfo: {AppName: a, AppID: 12345}\n");
    Write("name33.node.yaml", "pub:\n  AppInfo: {AppName: " + std::string(33, 'n') + ", AppID: 1}\n");
    // Here the repeated key is nested under pub, where twice.yaml repeats one at the top level.
    Write("twice.node.yaml", "pub:\n  AppInfo: {AppName: a, AppID: 1}\n  AppInfo: {AppName: b, AppID: 1}\n");
  }
  // Runs after a failed ASSERT as well, so the directory does not outlive the test.
  void TearDown() override { fs::remove_all(dir_); }

  // The stream is a temporary: it is closed at the end of the statement, so the text is in the
  // file before a tool opens it.
  void Write(const std::string& name, const std::string& text) { std::ofstream(dir_ / name) << text; }
  std::string At(const std::string& name) const { return (dir_ / name).string(); }

  fs::path dir_;
};

TEST_F(UsageErrors, EachIsRefusedWithItsStatusAndReason) {
  const fs::path sim = kBuild / "simulator" / "ospf-sim";
  const fs::path node = kBuild / "tools" / "ospf-node";
  const fs::path mgmt = kBuild / "tools" / "ospf-mgmt";
  // Stops at once when a tool was not built; otherwise each of its cases would fail with the
  // shell's own error.
  for (const fs::path& tool : {sim, node, mgmt}) ASSERT_TRUE(fs::exists(tool)) << tool;
  const std::string peer300(300, 'p');
  const struct Case {
    // Refers to one of the three paths above, which outlive the table.
    const fs::path& tool;
    // Some values are chosen to overflow: 307445734561826m is 18446744073709560000 ms, which in
    // unsigned 64 bits would wrap round to 8384 ms and pass for a short run. The very long hour
    // count in an event does the same.
    std::vector<std::string> args;
    // 2 is a refusal, 3 a run that did not converge, and 0 a run that passes, even when there was
    // nothing to check.
    int status;
    // Only a piece of the message is compared, so the wording around it may change.
    std::string fragment;
  } cases[] = {
      // Options and their values.
      {sim, {"run", "--frobnicate"}, 2, "--frobnicate"},
      {sim, {"run", "--loss", "-1"}, 2, "between 0 and 1"},
      {sim, {"run", "--loss", "nan"}, 2, "between 0 and 1"},
      {sim, {"run", "--seed", "-1"}, 2, "non-negative integer"},
      {sim, {"run", "--degree", "-1"}, 2, "--degree"},
      {sim, {"run", "--duration", "307445734561826m"}, 2, "--duration"},
      {sim, {"run", "--event", "5124095576031h stop n0#1"}, 2, "bad time"},
      {sim, {"run", "--event", "5s group n0#1 99999999999 1"}, 2, "bad group index"},
      {sim, {"run", "--layout", "bogus"}, 2, "--layout"},
      {sim, {"run", "--format", "json", "--dot", "-"}, 2, "--dot -"},
      {sim, {"run", "--plugin", At("nonexistent.so")}, 2, "does not exist"},
      {sim, {"bench", "--scale", "abc"}, 2, "'abc' is not an integer"},
      {sim, {"bench", "--scale", "10,"}, 2, "--scale"},
      // Names that the network does not have.
      {sim, {"run", "--nodes", "3", "--event", "5s stop zz#1"}, 2, "unknown node 'zz#1'"},
      {sim, {"run", "--shape", "line", "--nodes", "3", "--event", "5s link-down n0#1 n2#1"}, 2, "no link"},
      {sim, {"run", "--nodes", "3", "--report", "n0#1:999"}, 2, "no function '999'"},
      {sim, {"run", "--nodes", "3", "--report", "n9#1:GetNbr"}, 2, "no node named 'n9#1'"},
      {sim, {"run", "--nodes", "3", "--spt", "zz#1"}, 2, "--spt"},
      {sim, {"run", "--nodes", "3", "--routes", "zz#1"}, 2, "--routes"},
      {sim, {"run", "--nodes", "3", "--event", "90s stop n0#1", "--duration", "60s"}, 2, "does not fall due"},
      // Conflicting sources of the network.
      {sim, {"run", At("net.yaml"), "--example"}, 2, "not both"},
      {sim, {"run", At("net.yaml"), "--nodes", "3"}, 2, "already declares"},
      {sim, {"run", "--example", "--shape", "star"}, 2, "already declares"},
      // Topology files.
      {sim, {"run", dir_.string()}, 2, "directory"},
      {sim, {"run", At("empty.yaml")}, 2, "at least one node"},
      {sim, {"check", At("twice.yaml")}, 2, "given twice"},
      {sim, {"check", At("long.yaml")}, 2, "36 characters"},
      {sim, {"check", At("setting.yaml")}, 2, "unknown plug-in setting 'flood_typ'"},
      {sim, {"check", At("late.yaml")}, 2, "does not fall due"},
      // Runs that are not wrong: nothing to check passes; no convergence is 3.
      {sim, {"run", At("one.yaml")}, 0, "no pairs to check"},
      {sim, {"run", "--nodes", "3", "--max-dests", "0"}, 0, "no pairs to check"},
      {sim, {"run", "--nodes", "3", "--loss", "1", "--duration", "5s"}, 3, "NOT converged"},
      // ospf-node.
      {node, {"--peer", ""}, 2, "AppName#AppID"},
      {node, {"--peer", peer300}, 2, "--peer"},
      {node, {"--peer", "x#1:sideways"}, 2, "server or client"},
      {node, {"--peer-type", "zz"}, 2, "none of o1"},
      {node, {"--step-ms", "0"}, 2, "--step-ms"},
      {node, {"-c", At("id5.node.yaml")}, 2, "AppID longer than 4"},
      {node, {"-c", At("name33.node.yaml")}, 2, "AppName longer than 32"},
      {node, {"-c", At("twice.node.yaml")}, 2, "given twice"},
      {node, {"--plugin", At("nonexistent.so")}, 2, "does not exist"},
      // ospf-mgmt.
      {mgmt, {"--arg", "history=abc"}, 2, "0 or 1"},
      {mgmt, {"--arg", "flood_type=-7"}, 2, "0-255"},
      {mgmt, {"--arg", "nosuch=1"}, 2, "unknown plug-in setting 'nosuch'"},
      {mgmt, {"-e", "down:x"}, 2, "AppName#AppID"},
      {mgmt, {"-e", "up:x#1:client:zz"}, 2, "none of o1"},
      {mgmt, {"--peer", ""}, 2, "AppName#AppID"},
      {mgmt, {"--peer", peer300 + "#1"}, 2, "AppName longer than 32"},
      {mgmt, {"-c", At("id5.node.yaml")}, 2, "AppID longer than 4"},
      {mgmt, {"-c", At("name33.node.yaml")}, 2, "AppName longer than 32"},
      {mgmt, {"nosuchfunction"}, 2, "unknown"},
  };
  for (const Case& c : cases) {
    std::string what = c.tool.filename().string();
    // The brackets make empty arguments visible, as [].
    for (const std::string& a : c.args) what += " [" + a + "]";
    // Starts at a value that no case expects, so a status that was never set shows up as a
    // mismatch.
    int status = -2;
    const std::string out = RunTool(c.tool, c.args, &status);
    EXPECT_EQ(status, c.status) << what << "\n" << out;
    // The output holds both streams, so the message may come on either.
    EXPECT_NE(out.find(c.fragment), std::string::npos) << what << "\n" << out;
  }
}

}  // namespace
