// The daemon's node file, and how ospf-busd answers a bad one.
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "daemon/node_file.h"
#include "tests/daemon/bus_lab.h"

namespace busd {
namespace {

const char kHead[] =
    "name: ospf\n"
    "pub:\n"
    "  AppInfo: {AppName: alpha, AppID: 1, SvrName: host1, SvrID: 7}\n"
    "plugin:\n"
    "  args: {flood_type: 0}\n";

TEST(NodeFile, ReadsListenControlAndPeers) {
  const std::string text = std::string(kHead) +
                           "listen: tcp://127.0.0.1:7101\n"
                           "control: ipc:///tmp/x/alpha.ctl\n"
                           "hop_limit: 8\n"
                           "peers:\n"
                           "  - {name: \"b#1\", endpoint: \"tcp://127.0.0.1:7102\", role: server, type: o1}\n"
                           "  - {name: \"c#2\", endpoint: \"tcp://localhost:7103\"}\n";
  NodeFile f = ParseNodeFile(text, "a.yaml");
  // AppName and AppID joined by '#': alpha and 1 give alpha#1, the same form a peer's name must
  // have.
  EXPECT_EQ(f.nodeName, "alpha#1");
  EXPECT_EQ(f.appName, "alpha");
  EXPECT_EQ(f.listen, "tcp://127.0.0.1:7101");
  EXPECT_EQ(f.control, "ipc:///tmp/x/alpha.ctl");
  EXPECT_FALSE(f.defaultControl);
  EXPECT_EQ(f.hopLimit, 8u);
  // Fatal on a mismatch, because the checks below index into the list.
  ASSERT_EQ(f.peers.size(), 2u);
  EXPECT_EQ(f.peers[0].name, "b#1");
  // The role is held as a number: "server" reads as 0. The second peer gives neither role nor type
  // and gets 1 and o2.
  EXPECT_EQ(f.peers[0].role, 0);
  EXPECT_EQ(f.peers[0].type, "o1");
  EXPECT_EQ(f.peers[1].role, 1);
  EXPECT_EQ(f.peers[1].type, "o2");
  // SvrID is checked through the kept configuration tree, which must hold the pub section as
  // written.
  EXPECT_EQ(std::string(f.config.pub->Child("AppInfo").GetAttr("SvrID")), "7");

  // Without control and peers the file is still complete: the control endpoint is then derived
  // from the full node name, and defaultControl records that it was not given.
  NodeFile plain = ParseNodeFile(std::string(kHead) + "listen: tcp://127.0.0.1:7101\n", "a.yaml");
  EXPECT_TRUE(plain.defaultControl);
  EXPECT_EQ(plain.control, DefaultControlEndpoint("alpha#1"));
  EXPECT_TRUE(plain.peers.empty());
}

TEST(NodeFile, ErrorsNameTheFileAndLine) {
  const std::string listen = "listen: tcp://127.0.0.1:7101\n";
  const struct {
    std::string tail;
    const char* where;
    const char* says;
  } cases[] = {
      {"", "a.yaml:1:1", "no listen endpoint"},
      {"listen: udp://1.2.3.4:5\n", "a.yaml:6:9", "expected tcp://HOST:PORT"},
      {"listen: tcp://127.0.0.1:70000\n", "a.yaml:6:9", "expected tcp://HOST:PORT"},
      {listen + "control: /tmp/x\n", "a.yaml:7:10", "expected ipc://PATH"},
      {listen + "colour: red\n", "a.yaml:7:1", "unknown key \"colour\""},
      {listen + "peers: {name: b#1}\n", "a.yaml:7:8", "expected a list"},
      {listen + "peers:\n  - {name: b, endpoint: \"tcp://h:1\"}\n", "a.yaml:8:5", "is not AppName#AppID"},
      {listen + "peers:\n  - {name: b#1, endpoint: \"tcp://h:1\", type: x9}\n", "a.yaml:8:46",
       "none of o1, o2, k2, k2initiator"},
      {listen + "peers:\n  - {name: b#1}\n", "a.yaml:8:5", "no endpoint"},
      {listen + "peers:\n  - {name: b#1, endpoint: \"tcp://h:1\", role: boss}\n", "a.yaml:8:46",
       "expected server or client"},
      {listen + "peers:\n  - {name: b#1, endpoint: \"tcp://h:1\", colour: 1}\n", "a.yaml:8:40",
       "unknown key \"colour\""},
      {listen + "peers:\n  - {name: alpha#1, endpoint: \"tcp://h:1\"}\n", "a.yaml:8:5", "the node itself"},
      {listen + "peers:\n  - {name: b#1, endpoint: \"tcp://h:1\"}\n  - {name: b#1, endpoint: \"tcp://h:2\"}\n",
       "a.yaml:9:5", "given twice"},
      {listen + "hop_limit: 0\n", "a.yaml:7:12", "expected 1..255"},
      {listen + "pub: [1]\n", "a.yaml", "expected a map"},
      {"listen: [\n", "a.yaml:7:1", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.tail);
    try {
      ParseNodeFile(kHead + c.tail, "a.yaml");
      // Reached only when nothing was thrown; without it a wrongly accepted file would pass
      // unnoticed.
      ADD_FAILURE() << "accepted";
    } catch (const NodeFileError& e) {
      const std::string what = e.what();
      // rfind from position 0 matches only at the start, so the message has to begin with the
      // position. A bare "a.yaml" pins just the file name.
      EXPECT_EQ(what.rfind(c.where, 0), 0u) << what;
      // An empty `says` is found in any text, so the unclosed list is checked by position alone.
      EXPECT_NE(what.find(c.says), std::string::npos) << what;
    }
  }
  // The trees are checked as the plug-in would read them.
  try {
    ParseNodeFile("pub: {AppInfo: {AppName: a, AppID: 1}}\nplugin:\n  args: {flood_typ: 1}\n" + listen, "a.yaml");
    ADD_FAILURE() << "accepted";
  } catch (const NodeFileError& e) {
    EXPECT_EQ(std::string(e.what()).rfind("a.yaml:3:3: plugin.args: unknown plug-in setting", 0), 0u) << e.what();
  }
  // A node without a name of its own cannot say hello.
  EXPECT_THROW(ParseNodeFile("pub: {AppInfo: {AppName: a}}\n" + listen, "a.yaml"), NodeFileError);
}

// Runs the real daemon on a file it cannot parse and on two endpoints it cannot open. Exit status
// and log text are both checked, since status 2 alone would not tell the three causes apart.
TEST(NodeFile, TheDaemonExitsWithStatusTwoForABadFileOrEndpoint) {
  const std::string dir = busd_test::MakeTempDir();
  ASSERT_FALSE(dir.empty());
  // A port that is taken while the daemon tries to listen on it.
  const int taken = socket(AF_INET, SOCK_STREAM, 0);
  // Zeroed, so the port is 0 and the kernel picks a free one at bind.
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof addr;
  ASSERT_EQ(bind(taken, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  ASSERT_EQ(listen(taken, 1), 0);
  // Reads back the port the kernel chose, which goes into the "port in use" case.
  getsockname(taken, reinterpret_cast<sockaddr*>(&addr), &len);
  // Each endpoint case leaves the other endpoint usable, so that only the intended one can fail.
  const struct {
    const char* what;
    std::string text;
    const char* says;
  } cases[] = {
      {"bad file", std::string(kHead) + "listen: nowhere\n", "bad.yaml:6:9"},
      {"port in use",
       std::string(kHead) + "listen: tcp://127.0.0.1:" + std::to_string(ntohs(addr.sin_port)) +
           "\ncontrol: ipc://" + dir + "/c.ctl\n",
       "cannot listen"},
      {"control in a missing directory",
       std::string(kHead) + "listen: tcp://127.0.0.1:" + std::to_string(busd_test::FreePort()) +
           "\ncontrol: ipc://" + dir + "/none/c.ctl\n",
       "cannot bind the control endpoint"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string file = dir + "/bad.yaml";
    // The temporary stream is closed at the end of this statement, so the text is on disk before
    // the daemon starts.
    std::ofstream(file) << c.text;
    ProcessGroup group;
    const pid_t pid = group.Start({OSPF_BUSD_PATH, "-c", file}, dir + "/log");
    EXPECT_EQ(group.Wait(pid, std::chrono::seconds(10)), std::optional<int>(2));
    std::ifstream in(dir + "/log");
    std::stringstream log;
    log << in.rdbuf();
    EXPECT_NE(log.str().find(c.says), std::string::npos) << log.str();
    // The next case logs to the same path and must not find this one's text.
    std::filesystem::remove(dir + "/log");
  }
  // Held open until here so that the port stays taken while the daemon runs.
  close(taken);
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace busd
