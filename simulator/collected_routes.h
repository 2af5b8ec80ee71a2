// The routing oracle over routes collected elsewhere (the namespace lab
// asks real nodes through their control endpoints). Input:
//   {"running": [names of nodes up],
//    "links_active": [one bool per declared link, in the file's order],
//    "destinations": [names]            (optional; default every node),
//    "routes": {source: {destination: [[first hop, flag], ...]}}}
// A pair missing from "routes" counts as answered with no route.
#pragma once

#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "simulator/oracle.h"
#include "simulator/topology.h"

namespace sim {

// nullopt with *error set when the input does not fit the topology.
std::optional<RouteCheck> CheckCollectedRoutes(const Topology& topo, const nlohmann::json& in,
                                               std::string* error);

}  // namespace sim
