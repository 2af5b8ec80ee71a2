// ospf-mgmt --connect against a running node: the tables and JSON of the
// in-process tool, and its exit statuses.
#include <stdio.h>

#include "tests/daemon/bus_lab.h"

namespace busd_test {
namespace {

// Standard output and exit status of ospf-mgmt with these arguments.
std::pair<std::string, int> Mgmt(const std::string& args) {
  const std::string command = std::string(OSPF_MGMT_PATH) + " " + args + " 2>/dev/null";
  FILE* pipe = popen(command.c_str(), "r");
  std::string out;
  char buf[4096];
  for (size_t n; pipe && (n = fread(buf, 1, sizeof buf, pipe)) > 0;) out.append(buf, n);
  const int status = pipe ? pclose(pipe) : -1;
  return {out, WIFEXITED(status) ? WEXITSTATUS(status) : -1};
}

TEST(MgmtConnect, AnswersAsTheInProcessToolDoes) {
  BusLab lab(Shape(sim::Shape::kLine, 3));
  lab.StartAll();
  ASSERT_TRUE(WaitUntil([&] { return !lab.FirstHop(0, lab.Node(2).name).empty(); }, 30s));
  const std::string at = "--connect '" + lab.Node(0).control + "' ";

  auto [text, status] = Mgmt(at + "nbr");
  EXPECT_EQ(status, 0);
  EXPECT_EQ(text.rfind("== nbr: ", 0), 0u) << text;
  EXPECT_NE(text.find("(14 GetNbr) ==\nneighbour"), std::string::npos) << text;
  EXPECT_NE(text.find(lab.Node(1).name), std::string::npos) << text;

  auto [doc, jsonStatus] = Mgmt(at + "--json nbr topo");
  EXPECT_EQ(jsonStatus, 0);
  json j = json::parse(doc, nullptr, false);
  ASSERT_FALSE(j.is_discarded()) << doc;
  EXPECT_EQ(j["tool"], "ospf-mgmt");
  EXPECT_EQ(j["node"], lab.Node(0).name);
  ASSERT_EQ(j["calls"].size(), 2u);
  EXPECT_EQ(j["calls"][0]["function"]["name"], "GetNbr");
  EXPECT_EQ(j["calls"][0]["rows"][0]["neighbour"], lab.Node(1).name);
  EXPECT_EQ(j["calls"][0]["rows"][0]["role"], "client");
  EXPECT_EQ(j["calls"][1]["rows"].size(), 3u);  // every node's LSA

  auto [route, routeStatus] = Mgmt(at + "--json route " + lab.Node(2).name);
  EXPECT_EQ(routeStatus, 0);
  json r = json::parse(route, nullptr, false);
  EXPECT_EQ(r["route"]["routes"][0]["name"], lab.Node(1).name) << route;

  EXPECT_EQ(Mgmt(at + "nosuchfunction").second, 2);
  EXPECT_EQ(Mgmt(at + "PrintAVLTree").second, 2);  // it would write into the node's directory
  EXPECT_EQ(Mgmt("--connect ipc://" + lab.Node(0).control.substr(6) + ".absent nbr").second, 1);
}

}  // namespace
}  // namespace busd_test
