// The routing oracle: what a converged network should route, computed from
// the declared topology alone (hop counts by breadth-first search), and
// the check of the nodes' route answers against it.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace sim {

class Network;
class Topology;

// The graph the nodes' databases describe once converged: a vertex for
// every running normal node and for every proxied node that a running
// normal neighbour serves as proxy; a directed edge for each link an LSA
// of the tail lists (a proxied node's LSA links back to its proxies).
// Version-1 nodes install no LSAs and send none in version 2: they are not
// vertices.
//
// Every edge is told by an LSA that a normal node originates (its own, or
// the proxy LSA of a device it serves), and LSAs reach only the normal
// nodes joined to it by links between normal nodes: its part. A proxied
// device forwards no packets, so two parts joined only through one know
// nothing of each other's edges.
struct OracleGraph {
  std::vector<bool> vertex;
  std::vector<std::vector<int>> out;
  std::vector<std::vector<int>> in;
  std::vector<int> part;  // per normal vertex: its part; -1 for the rest
};

// REQUIRES: running.size() == nodes, active.size() == links.
OracleGraph BuildOracleGraph(const Topology& topo, const std::vector<bool>& running,
                             const std::vector<bool>& active);
// The graph of the network as it stands: running nodes, active links.
OracleGraph CurrentOracleGraph(const Network& net);
// Hops from every vertex to `dest` (-1: no path), following forward the
// edges that the nodes of part `part` know.
std::vector<int> HopsTo(const OracleGraph& g, int dest, int part);
// Hops from `source` to every vertex (-1: no path), over the edges that
// its part knows.
std::vector<int> HopsFrom(const OracleGraph& g, int source);

struct RouteCheck {
  uint64_t pairs = 0;        // (source, destination) pairs queried
  uint64_t ok = 0;
  uint64_t wrongHop = 0;     // a first hop not on a shortest path
  uint64_t missing = 0;      // no route where the topology has a path
  uint64_t unexpected = 0;   // a route where the topology has none
  uint64_t destinations = 0; // destinations sampled (all when small)
  std::vector<std::string> failures;  // the first few, in words
  // Nothing to check (one node, or no destination sampled) is no failure.
  bool Passed() const { return ok == pairs; }
};

// A node's answer to a route query: the first hops with their flags.
using RouteAnswer = std::vector<std::pair<std::string, uint8_t>>;
using RouteQuery = std::function<RouteAnswer(int source, const std::string& destination)>;

// Every declared node index or, beyond maxDestinations of them, a sample
// drawn with the seed (ascending).
std::vector<int> OracleDestinations(size_t nodes, size_t maxDestinations, uint64_t seed);

// Asks every running normal source for a route to each destination and
// checks every answered first hop: each must be a neighbour one hop
// closer. REQUIRES: as BuildOracleGraph.
RouteCheck CheckRoutes(const Topology& topo, const std::vector<bool>& running,
                       const std::vector<bool>& active, const std::vector<int>& destinations,
                       const RouteQuery& query);
// The same over a simulated network as it stands, for every declared
// destination or a sample of maxDestinations.
RouteCheck CheckRoutes(Network& net, size_t maxDestinations, uint64_t seed);

}  // namespace sim
