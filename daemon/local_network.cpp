/*
 * Builds a network in the constructor (topology check, directory, ports, node files, control
 * clients), then starts, questions and measures its processes. Methods take a plan position, which
 * is mapped through PlannedNode::index wherever the topology or the port list is meant. Process
 * ids and control clients exist only after the node files were written, so Problem() must be empty
 * before a node is started or asked. Questions travel as JSON over each node's control endpoint;
 * descriptor counts and CPU time come from /proc.
 */
#include "daemon/local_network.h"

#include <algorithm>
#include <netinet/in.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "simulator/oracle.h"

namespace busd {

using nlohmann::json;

// Binding with port 0 makes the kernel choose, and getsockname reads the choice back. Closing the
// socket gives the port up again, so the number is a snapshot and no reservation. The result is 0
// when the bind or the lookup fails.
int FreeLoopbackPort() {
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof addr;
  int port = 0;
  if (bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 &&
      getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) == 0)
    port = ntohs(addr.sin_port);
  close(fd);
  return port;
}

std::string MakeTempDir(const std::string& prefix) {
  std::string pattern = (std::filesystem::temp_directory_path() / (prefix + "-XXXXXX")).string();
  // mkdtemp replaces the X's in place, so after success pattern holds the real name.
  return mkdtemp(pattern.data()) ? pattern : std::string();
}

bool WaitUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout,
               std::chrono::milliseconds every) {
  const auto until = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    // Tested before the clock, so `done` runs at least once even with a timeout of 0.
    if (done()) return true;
    if (std::chrono::steady_clock::now() >= until) return false;
    std::this_thread::sleep_for(every);
  }
}

LocalNetwork::LocalNetwork(sim::Topology topo, std::string busdPath)
    : m_topo(std::move(topo)), m_busd(std::move(busdPath)) {
  m_problem = m_topo.Finish();
  if (!m_problem.empty()) return;
  m_dir = MakeTempDir("ospf-busd-net");
  if (m_dir.empty()) {
    m_problem = "no temporary directory";
    return;
  }
  // One port per topology node, proxied ones included, because PlanNodes looks ports up by
  // topology index.
  for (size_t i = 0; i < m_topo.nodes.size(); ++i) m_ports.push_back(FreeLoopbackPort());
  m_plan = PlanNodes(m_topo, m_ports, m_dir);
  if (!WriteNodeFiles(m_plan, &m_problem)) return;
  m_pids.assign(m_plan.size(), -1);
  for (const PlannedNode& n : m_plan) m_clients.push_back(std::make_unique<ControlClient>(n.control));
}

LocalNetwork::~LocalNetwork() {
  // The processes end first, since their logs and control sockets live in the directory removed
  // next.
  m_group.KillAll();
  if (!m_dir.empty()) std::filesystem::remove_all(m_dir);
}

// With topology node 0 proxied, plan position 0 has index 1 and so reads m_ports[1].
int LocalNetwork::Port(size_t i) const { return m_ports[static_cast<size_t>(m_plan[i].index)]; }

bool LocalNetwork::RedirectPeer(size_t i, size_t j, const std::string& endpoint) {
  // Must match the text PlanNodes emits; the key in front keeps the search off the node's own
  // listen line. Only node i's file changes: node j still listens on its own port.
  const std::string from = "endpoint: tcp://127.0.0.1:" + std::to_string(Port(j));
  const size_t at = m_plan[i].yaml.find(from);
  if (at == std::string::npos) return false;
  m_plan[i].yaml.replace(at, from.size(), "endpoint: " + endpoint);
  std::string error;
  return WriteNodeFiles({m_plan[i]}, &error);
}

bool LocalNetwork::Start(size_t i, const std::string& logLevel) {
  m_pids[i] = m_group.Start({m_busd, "-c", m_plan[i].file, "--log-level", logLevel}, LogPath(i));
  return m_pids[i] > 0;
}

bool LocalNetwork::StartAll(const std::string& logLevel) {
  for (size_t i = 0; i < Size(); ++i)
    if (!Start(i, logLevel)) return false;
  return true;
}

bool LocalNetwork::Signal(size_t i, int sig) { return m_group.Signal(m_pids[i], sig); }

std::optional<int> LocalNetwork::Wait(size_t i, std::chrono::milliseconds timeout) {
  return m_group.Wait(m_pids[i], timeout);
}

json LocalNetwork::Ask(size_t i, const json& request, int timeoutMs) {
  std::string error;
  std::optional<json> reply = m_clients[i]->Request(request, timeoutMs, &error);
  // A missing reply becomes an empty object, so callers can read "ok" with a default of false.
  return reply ? *reply : json::object();
}

std::string LocalNetwork::FirstHop(size_t i, const std::string& dest) {
  json reply = Ask(i, {{"op", "route"}, {"dest", dest}});
  // "ok" is tested first so that "routes" is not looked up in an empty reply.
  if (!reply.value("ok", false) || reply["routes"].empty()) return "";
  return reply["routes"][0]["name"];
}

// The oracle asks by topology index and the callback maps that back to a plan position. With three
// nodes and the middle one proxied, plan position 1 has index 2: up[2] takes running[1], and
// planOf[2] is 1.
bool LocalNetwork::RoutesMatchOracle(const std::vector<bool>& running, std::string* why) {
  // `running` is by plan position; the oracle wants topology indices.
  std::vector<bool> up(m_topo.nodes.size(), false);
  std::vector<int> destinations;
  std::vector<size_t> planOf(m_topo.nodes.size(), 0);
  for (size_t i = 0; i < Size(); ++i) {
    const auto t = static_cast<size_t>(m_plan[i].index);
    up[t] = running[i];
    planOf[t] = i;
    destinations.push_back(m_plan[i].index);
  }
  std::sort(destinations.begin(), destinations.end());
  const std::vector<bool> active(m_topo.links.size(), true);
  const sim::RouteCheck check = sim::CheckRoutes(
      m_topo, up, active, destinations, [&](int source, const std::string& dest) {
        sim::RouteAnswer answer;
        const json reply = Ask(planOf[static_cast<size_t>(source)], {{"op", "route"}, {"dest", dest}});
        // A node that fails to answer is handed to the oracle as one without routes.
        if (!reply.value("ok", false)) return answer;
        for (const json& r : reply["routes"])
          answer.emplace_back(r.value("name", ""), static_cast<uint8_t>(r.value("flag", 0)));
        return answer;
      });
  if (!check.Passed() && why != nullptr)
    *why = check.failures.empty() ? "routes off the shortest paths" : check.failures.front();
  return check.Passed();
}

std::string LocalNetwork::LogPath(size_t i) const { return m_dir + "/" + std::to_string(i) + ".log"; }

std::string LocalNetwork::Log(size_t i) const {
  std::ifstream in(LogPath(i));
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

size_t LocalNetwork::OpenFds(size_t i) const {
  std::error_code ec;
  size_t n = 0;
  // With the error code given, a process that is gone yields the end iterator and a count of 0
  // instead of an exception.
  for (auto it = std::filesystem::directory_iterator("/proc/" + std::to_string(m_pids[i]) + "/fd", ec);
       !ec && it != std::filesystem::directory_iterator(); it.increment(ec))
    ++n;
  return n;
}

double LocalNetwork::CpuSeconds(size_t i) const {
  std::ifstream in("/proc/" + std::to_string(m_pids[i]) + "/stat");
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // Fields after the command's closing parenthesis: utime is the 12th, stime the 13th.
  const size_t close = text.rfind(')');
  if (close == std::string::npos) return 0;
  std::istringstream fields(text.substr(close + 2));
  std::string field;
  double ticks = 0;
  // Field 1 is the process state. With 200 user ticks, 50 system ticks and 100 ticks a second the
  // result is 2.5.
  for (int k = 1; k <= 13 && fields >> field; ++k)
    if (k == 12 || k == 13) ticks += std::stod(field);
  return ticks / static_cast<double>(sysconf(_SC_CLK_TCK));
}

}  // namespace busd
