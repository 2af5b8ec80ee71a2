// Reading configuration trees from yaml-cpp nodes, for hosts that embed
// node configurations in larger files (a simulated network, for example).
#pragma once

#include <memory>
#include <string>

#include <yaml-cpp/yaml.h>

#include "host_standin/config_node.h"

namespace standin {

// A map becomes a node; throws ConfigError for anything else. `where`
// names the place in error texts.
std::unique_ptr<ConfigNode> ConfigFromYaml(const YAML::Node& map, const std::string& where);
// A map with optional "name", "pub" and "plugin"; throws ConfigError.
NodeConfig NodeConfigFromYaml(const YAML::Node& map, const std::string& where);

}  // namespace standin
