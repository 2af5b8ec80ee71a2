// A network of ospf-busd processes on 127.0.0.1, as tests and benchmarks
// make them: node files from a simulator topology in a private temporary
// directory, ports the kernel just handed out, every process ended and the
// directory removed when the network goes.
//
// Thread safety: one thread.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "daemon/control_client.h"
#include "daemon/launch_plan.h"
#include "daemon/process_group.h"
#include "simulator/topology.h"

namespace busd {

// A TCP port on 127.0.0.1 that nobody listens on now (the kernel's choice).
int FreeLoopbackPort();
// A new directory of this user's; "" when none could be made.
std::string MakeTempDir(const std::string& prefix);
// Polls `done` until it holds or `timeout` passes.
bool WaitUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout,
               std::chrono::milliseconds every = std::chrono::milliseconds(100));

class LocalNetwork {
 public:
  // Writes the node files; Problem() says what went wrong, if anything.
  LocalNetwork(sim::Topology topo, std::string busdPath);
  ~LocalNetwork();
  LocalNetwork(const LocalNetwork&) = delete;
  LocalNetwork& operator=(const LocalNetwork&) = delete;

  const std::string& Problem() const { return m_problem; }
  size_t Size() const { return m_plan.size(); }
  const sim::Topology& Topo() const { return m_topo; }
  const PlannedNode& Node(size_t i) const { return m_plan[i]; }
  int Port(size_t i) const;
  // Before node i starts: its link to peer j goes to `endpoint` instead.
  bool RedirectPeer(size_t i, size_t j, const std::string& endpoint);

  bool Start(size_t i, const std::string& logLevel = "info");
  bool StartAll(const std::string& logLevel = "info");
  bool Signal(size_t i, int sig);
  std::optional<int> Wait(size_t i, std::chrono::milliseconds timeout);
  pid_t Pid(size_t i) const { return m_pids[i]; }

  // The node's reply; an empty object when it did not answer in time.
  nlohmann::json Ask(size_t i, const nlohmann::json& request, int timeoutMs = 3000);
  // The first hop node i's plug-in answers for `dest`, or "".
  std::string FirstHop(size_t i, const std::string& dest);
  // Every running node's first hop toward every other running node lies on
  // a shortest path of the declared topology (the simulator's oracle, the
  // nodes that are not running left out). The first failure in *why.
  bool RoutesMatchOracle(const std::vector<bool>& running, std::string* why);

  std::string LogPath(size_t i) const;
  std::string Log(size_t i) const;
  // Descriptors the node's process has open.
  size_t OpenFds(size_t i) const;
  // CPU seconds (user and system) the node's process has used.
  double CpuSeconds(size_t i) const;

 private:
  sim::Topology m_topo;
  std::string m_busd;
  std::string m_problem;
  std::string m_dir;
  std::vector<int> m_ports;
  std::vector<PlannedNode> m_plan;
  std::vector<pid_t> m_pids;
  std::vector<std::unique_ptr<ControlClient>> m_clients;
  ProcessGroup m_group;
};

}  // namespace busd
