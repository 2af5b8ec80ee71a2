/*
 * Asks a node for its route to each other node and turns the collected answers into text or JSON.
 * QueryRoutes alone touches the network; RoutesText and RoutesJson work on the NodeRoutes it
 * returns, so showing both forms costs no further query. The route comes from the node itself
 * while the hop count comes from the oracle's graph, so an entry can hold one without the other.
 */
#include "simulator/route_view.h"

#include <algorithm>

#include "cli/text_table.h"
#include "simulator/network.h"
#include "simulator/oracle.h"

namespace sim {
namespace {

const char* RoleName(uint8_t flag) {
  switch (flag) {
    case 0: return "server";
    case 1: return "client";
    default: return "unknown";
  }
}

}  // namespace

NodeRoutes QueryRoutes(Network& net, int node) {
  const Topology& t = net.topo();
  NodeRoutes out;
  out.node = t.nodes[node].name;
  // Computed once before the loop; hops is indexed like t.nodes, so hops[d] belongs to the
  // destination d.
  const std::vector<int> hops = HopsFrom(CurrentOracleGraph(net), node);
  for (size_t d = 0; d < t.nodes.size(); ++d) {
    if (static_cast<int>(d) == node) continue;
    RouteEntry e;
    e.destination = t.nodes[d].name;
    e.hops = hops[d];
    const auto answer = net.QueryRoute(node, e.destination);
    if (!answer.empty()) {
      e.nextHop = answer.front().first;
      e.role = RoleName(answer.front().second);
    }
    // An answer of n2, n3, n2 is kept as n2, n3. The order of the answer is preserved, which puts
    // nextHop, taken from its front, first here too.
    for (const auto& [hop, flag] : answer)
      if (std::find(e.firstHops.begin(), e.firstHops.end(), hop) == e.firstHops.end())
        e.firstHops.push_back(hop);
    out.routes.push_back(std::move(e));
  }
  return out;
}

std::string RoutesText(const NodeRoutes& routes) {
  cli::TextTable table;
  table.headings = {"destination", "next hop", "role", "hops", "equal-cost first hops"};
  for (const RouteEntry& e : routes.routes) {
    std::string all;
    for (const std::string& h : e.firstHops) all += (all.empty() ? "" : " ") + h;
    table.rows.push_back({{e.destination, false},
                          {e.nextHop.empty() ? "-" : e.nextHop, false},
                          {e.role.empty() ? "-" : e.role, false},
                          {e.hops < 0 ? "-" : std::to_string(e.hops), e.hops >= 0},
                          {all.empty() ? "-" : all, false}});
  }
  return "routes of " + routes.node + "\n" + table.Render();
}

nlohmann::json RoutesJson(const NodeRoutes& routes) {
  nlohmann::json list = nlohmann::json::array();
  for (const RouteEntry& e : routes.routes) {
    list.push_back({{"destination", e.destination},
                    {"next_hop", e.nextHop.empty() ? nlohmann::json(nullptr) : nlohmann::json(e.nextHop)},
                    {"role", e.role.empty() ? nlohmann::json(nullptr) : nlohmann::json(e.role)},
                    {"first_hops", e.firstHops},
                    {"hops", e.hops < 0 ? nlohmann::json(nullptr) : nlohmann::json(e.hops)}});
  }
  return {{"node", routes.node}, {"routes", std::move(list)}};
}

}  // namespace sim
