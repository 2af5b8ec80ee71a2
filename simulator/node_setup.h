// The host configuration ("pub" and "plugin" trees) of one declared node.
#pragma once

#include "host_standin/loaded_node.h"
#include "simulator/topology.h"

namespace sim {

// REQUIRES: topo.Finish() succeeded and node i runs the plug-in.
standin::NodeSetup MakeNodeSetup(const Topology& topo, int i);

}  // namespace sim
