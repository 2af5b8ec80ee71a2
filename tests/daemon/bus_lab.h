// A network of ospf-busd processes on 127.0.0.1 for one test: node files
// made from a simulator topology in a private temporary directory, ports
// the kernel just handed out, every process ended and the directory
// removed when the lab goes (also when the test failed).
#pragma once

#include <netinet/in.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "daemon/control_client.h"
#include "daemon/launch_plan.h"
#include "daemon/process_group.h"
#include "simulator/generators.h"
#include "simulator/oracle.h"

namespace busd_test {

using nlohmann::json;
using namespace std::chrono_literals;

// A port nobody listens on now (the kernel's choice).
inline int FreePort() {
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  addr.sin_port = 0;
  socklen_t len = sizeof addr;
  int port = 0;
  if (bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 &&
      getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) == 0)
    port = ntohs(addr.sin_port);
  close(fd);
  return port;
}

inline std::string MakeTempDir() {
  std::string pattern = (std::filesystem::temp_directory_path() / "busd-test-XXXXXX").string();
  return mkdtemp(pattern.data()) ? pattern : std::string();
}

// Polls `done` until it holds or `timeout` passes.
inline bool WaitUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout,
                      std::chrono::milliseconds every = 100ms) {
  const auto until = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    if (done()) return true;
    if (std::chrono::steady_clock::now() >= until) return false;
    std::this_thread::sleep_for(every);
  }
}

class BusLab {
 public:
  explicit BusLab(sim::Topology topo) : m_topo(std::move(topo)) {
    const std::string problem = m_topo.Finish();
    EXPECT_EQ(problem, "");
    m_dir = MakeTempDir();
    EXPECT_FALSE(m_dir.empty());
    for (size_t i = 0; i < m_topo.nodes.size(); ++i) m_ports.push_back(FreePort());
    m_plan = busd::PlanNodes(m_topo, m_ports, m_dir);
    std::string error;
    EXPECT_TRUE(busd::WriteNodeFiles(m_plan, &error)) << error;
    m_pids.assign(m_plan.size(), -1);
    for (const busd::PlannedNode& n : m_plan) m_clients.push_back(std::make_unique<busd::ControlClient>(n.control));
  }
  ~BusLab() {
    m_group.KillAll();
    if (!m_dir.empty()) std::filesystem::remove_all(m_dir);
  }

  size_t Size() const { return m_plan.size(); }
  const sim::Topology& Topo() const { return m_topo; }
  const busd::PlannedNode& Node(size_t i) const { return m_plan[i]; }
  const std::string& Dir() const { return m_dir; }

  void Start(size_t i) {
    m_pids[i] = m_group.Start({OSPF_BUSD_PATH, "-c", m_plan[i].file, "--log-level", "info"},
                              LogPath(i));
    ASSERT_GT(m_pids[i], 0);
  }
  void StartAll() {
    for (size_t i = 0; i < Size(); ++i) Start(i);
  }
  void Signal(size_t i, int sig) { EXPECT_TRUE(m_group.Signal(m_pids[i], sig)); }
  std::optional<int> Wait(size_t i, std::chrono::milliseconds timeout) {
    return m_group.Wait(m_pids[i], timeout);
  }
  pid_t Pid(size_t i) const { return m_pids[i]; }
  int Port(size_t i) const { return m_ports[static_cast<size_t>(m_plan[i].index)]; }

  // Before node i starts: its link to peer j goes to `endpoint` instead.
  void RedirectPeer(size_t i, size_t j, const std::string& endpoint) {
    const std::string from = "endpoint: " + std::string("tcp://127.0.0.1:") + std::to_string(Port(j));
    const size_t at = m_plan[i].yaml.find(from);
    ASSERT_NE(at, std::string::npos) << m_plan[i].yaml;
    m_plan[i].yaml.replace(at, from.size(), "endpoint: " + endpoint);
    std::string error;
    ASSERT_TRUE(busd::WriteNodeFiles({m_plan[i]}, &error)) << error;
  }

  // Descriptors the node's process has open.
  size_t OpenFds(size_t i) const {
    const std::string dir = "/proc/" + std::to_string(m_pids[i]) + "/fd";
    std::error_code ec;
    size_t n = 0;
    for (auto it = std::filesystem::directory_iterator(dir, ec); !ec && it != std::filesystem::directory_iterator(); it.increment(ec)) ++n;
    return n;
  }

  // The node's reply; an empty object when it did not answer in time.
  json Ask(size_t i, const json& request, int timeoutMs = 3000) {
    std::string error;
    std::optional<json> reply = m_clients[i]->Request(request, timeoutMs, &error);
    return reply ? *reply : json::object();
  }

  std::string LogPath(size_t i) const { return m_dir + "/" + std::to_string(i) + ".log"; }
  std::string Log(size_t i) const {
    std::ifstream in(LogPath(i));
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }

  // The first hop node i's plug-in answers for `dest`, or "".
  std::string FirstHop(size_t i, const std::string& dest) {
    json reply = Ask(i, {{"op", "route"}, {"dest", dest}});
    if (!reply.value("ok", false) || reply["routes"].empty()) return "";
    return reply["routes"][0]["name"];
  }

  // Every running node's first hop toward every other running node lies on
  // a shortest path of the declared topology (the simulator's oracle, with
  // the nodes that are not running left out). Failures in *why.
  bool RoutesMatchOracle(const std::vector<bool>& running, std::string* why) {
    std::vector<bool> active(m_topo.links.size(), true);
    const sim::OracleGraph graph = sim::BuildOracleGraph(m_topo, running, active);
    for (size_t d = 0; d < Size(); ++d) {
      const int dest = m_plan[d].index;
      if (!running[static_cast<size_t>(dest)]) continue;
      const std::vector<int> hops = sim::HopsTo(graph, dest);
      for (size_t s = 0; s < Size(); ++s) {
        const int src = m_plan[s].index;
        if (s == d || !running[static_cast<size_t>(src)]) continue;
        const std::string hop = FirstHop(s, m_plan[d].name);
        const int via = hop.empty() ? -1 : m_topo.IndexOf(hop);
        const bool ok = hops[static_cast<size_t>(src)] < 0
                            ? hop.empty()
                            : via >= 0 && hops[static_cast<size_t>(via)] == hops[static_cast<size_t>(src)] - 1 &&
                                  m_topo.LinkIndex(m_plan[s].name, hop) >= 0;
        if (!ok) {
          *why = m_plan[s].name + " -> " + m_plan[d].name + " via \"" + hop + "\"";
          return false;
        }
      }
    }
    return true;
  }

 private:
  sim::Topology m_topo;
  std::string m_dir;
  std::vector<int> m_ports;
  std::vector<busd::PlannedNode> m_plan;
  std::vector<pid_t> m_pids;
  std::vector<std::unique_ptr<busd::ControlClient>> m_clients;
  busd::ProcessGroup m_group;
};

inline sim::Topology Shape(sim::Shape shape, int nodes) {
  sim::GenSpec spec;
  spec.shape = shape;
  spec.nodes = nodes;
  return sim::Generate(spec);
}

}  // namespace busd_test
