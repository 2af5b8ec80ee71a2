/*
 * Turns a finished topology into one YAML node file per plug-in node, in two steps: one composes
 * endpoints, paths and text in memory, the other puts the text on disk. A caller can therefore
 * edit a plan's text and write it again. Ports and control paths go by topology index, while the
 * returned plan is packed, so position and index part ways after the first proxied node.
 */
#include "daemon/launch_plan.h"

#include <fstream>

#include <yaml-cpp/yaml.h>

#include "simulator/node_setup.h"

namespace busd {
namespace {

// Recursive: a node's attributes come first, then each child as a nested map under its key. A node
// with neither gives an empty map.
void EmitTree(YAML::Emitter& out, const standin::ConfigNode& node) {
  out << YAML::BeginMap;
  for (const auto& [key, value] : node.Attrs()) out << YAML::Key << key << YAML::Value << value;
  for (const auto& [key, child] : node.Children()) {
    out << YAML::Key << key << YAML::Value;
    EmitTree(out, *child);
  }
  out << YAML::EndMap;
}

std::string FileName(const std::string& name) {
  std::string out = name;
  // A '/' left in the name would point into another directory: "a/b#1" becomes "a_b_1".
  for (char& c : out)
    if (c == '#' || c == '/') c = '_';
  return out;
}

}  // namespace

std::vector<PlannedNode> PlanNodes(const sim::Topology& topo, const std::vector<int>& ports,
                                   const std::string& dir) {
  std::vector<PlannedNode> plan;
  for (size_t i = 0; i < topo.nodes.size(); ++i) {
    const sim::NodeDecl& decl = topo.nodes[i];
    if (!decl.RunsPlugin()) continue;
    PlannedNode node;
    node.index = static_cast<int>(i);
    node.name = decl.name;
    node.listen = "tcp://127.0.0.1:" + std::to_string(ports[i]);
    node.control = "ipc://" + dir + "/" + std::to_string(i) + ".ctl";
    node.file = dir + "/" + FileName(decl.name) + ".yaml";

    standin::NodeSetup setup = sim::MakeNodeSetup(topo, static_cast<int>(i));
    YAML::Emitter out;
    out << YAML::BeginMap;
    out << YAML::Key << "name" << YAML::Value << setup.serviceName;
    out << YAML::Key << "pub" << YAML::Value;
    EmitTree(out, *setup.pub);
    out << YAML::Key << "plugin" << YAML::Value;
    EmitTree(out, *setup.plugin);
    out << YAML::Key << "listen" << YAML::Value << node.listen;
    out << YAML::Key << "control" << YAML::Value << node.control;
    out << YAML::Key << "peers" << YAML::Value << YAML::BeginSeq;
    for (const sim::LinkDecl& link : topo.links) {
      // Null when the link touches this node at neither end, in which case it is no peer of this
      // node.
      const sim::LinkEnd* self = link.a.node == decl.name ? &link.a : link.b.node == decl.name ? &link.b : nullptr;
      if (!self) continue;
      const sim::LinkEnd& other = self == &link.a ? link.b : link.a;
      const int j = topo.IndexOf(other.node);
      if (!topo.nodes[static_cast<size_t>(j)].RunsPlugin()) continue;
      out << YAML::Flow << YAML::BeginMap;
      out << YAML::Key << "name" << YAML::Value << other.node;
      out << YAML::Key << "endpoint" << YAML::Value
          << "tcp://127.0.0.1:" + std::to_string(ports[static_cast<size_t>(j)]);
      // The role is taken from this node's end of the link, so the two files of one link can carry
      // different roles.
      out << YAML::Key << "role" << YAML::Value << (self->sees == sim::Role::kServer ? "server" : "client");
      out << YAML::Key << "type" << YAML::Value << self->type;
      out << YAML::EndMap;
    }
    out << YAML::EndSeq << YAML::EndMap;
    node.yaml = std::string(out.c_str()) + "\n";
    plan.push_back(std::move(node));
  }
  return plan;
}

bool WriteNodeFiles(const std::vector<PlannedNode>& plan, std::string* error) {
  for (const PlannedNode& node : plan) {
    std::ofstream f(node.file);
    f << node.yaml;
    // One test covers a failed open too, because writing to an unopened stream sets its fail
    // state.
    if (!f) {
      *error = node.file + ": cannot be written";
      return false;
    }
  }
  return true;
}

}  // namespace busd
