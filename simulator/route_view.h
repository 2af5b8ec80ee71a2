// A node's routes as people and scripts read them, taken from ONE route
// query per destination so that the text and the JSON of a run show the
// same first hops (each query moves the node's round robin on).
#pragma once

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace sim {

class Network;

struct RouteEntry {
  std::string destination;
  std::string nextHop;  // the first hop the node chose for this query; empty: no route
  std::string role;     // what the next hop is to the node: "server", "client", "unknown"
  std::vector<std::string> firstHops;  // every equal-cost first hop once, the next hop first
  int hops = -1;        // shortest path in the network as it stands; -1: none
};

struct NodeRoutes {
  std::string node;
  std::vector<RouteEntry> routes;  // every other declared node, in declaration order
};

NodeRoutes QueryRoutes(Network& net, int node);

// "routes of NODE" and an aligned table.
std::string RoutesText(const NodeRoutes& routes);
// {"node", "routes": [{"destination", "next_hop", "role", "first_hops", "hops"}]};
// "next_hop" and "hops" are null where there is no route or path.
nlohmann::json RoutesJson(const NodeRoutes& routes);

}  // namespace sim
