// A declared network (the simulator's topology) as node files: one per
// node that runs the plug-in, listening on 127.0.0.1 at the given ports,
// each link a peer on both ends with the role and type the topology gives.
// Proxied nodes run no plug-in: they and their links are left out.
#pragma once

#include <string>
#include <vector>

#include "simulator/topology.h"

namespace busd {

struct PlannedNode {
  int index = -1;        // in topo.nodes
  std::string name;      // AppName#AppID
  std::string listen;    // tcp://127.0.0.1:PORT
  std::string control;   // ipc://DIR/INDEX.ctl
  std::string file;      // DIR/NAME-as-file.yaml
  std::string yaml;      // the node file's text
};

// REQUIRES: topo.Finish() succeeded; ports has one entry per node of topo
// (entries of proxied nodes are not used).
std::vector<PlannedNode> PlanNodes(const sim::Topology& topo, const std::vector<int>& ports,
                                   const std::string& dir);
// Writes each plan's file; false with the reason when one cannot be written.
bool WriteNodeFiles(const std::vector<PlannedNode>& plan, std::string* error);

}  // namespace busd
