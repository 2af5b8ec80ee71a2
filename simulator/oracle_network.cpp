// The routing oracle over a simulated network as it stands.
#include "simulator/network.h"
#include "simulator/oracle.h"

namespace sim {

// Each vector takes its size from the topology, so entry i stands for declared node i and entry l
// for link l, as BuildOracleGraph requires.
OracleGraph CurrentOracleGraph(const Network& net) {
  const Topology& t = net.topo();
  std::vector<bool> running(t.nodes.size()), active(t.links.size());
  for (size_t i = 0; i < running.size(); ++i) running[i] = net.IsRunning(static_cast<int>(i));
  for (size_t l = 0; l < t.links.size(); ++l) active[l] = net.IsLinkActive(static_cast<int>(l));
  return BuildOracleGraph(t, running, active);
}

// Running nodes and active links are read before the first query, so the answers are judged
// against the network as it stood at the call.
RouteCheck CheckRoutes(Network& net, size_t maxDestinations, uint64_t seed) {
  const Topology& t = net.topo();
  const size_t n = t.nodes.size();
  std::vector<bool> running(n), active(t.links.size());
  for (size_t i = 0; i < n; ++i) running[i] = net.IsRunning(static_cast<int>(i));
  for (size_t l = 0; l < t.links.size(); ++l) active[l] = net.IsLinkActive(static_cast<int>(l));
  // n counts declared nodes, running or not, so a stopped node can also be a destination.
  return CheckRoutes(t, running, active, OracleDestinations(n, maxDestinations, seed),
                     [&](int s, const std::string& d) { return net.QueryRoute(s, d, 16); });
}

}  // namespace sim
