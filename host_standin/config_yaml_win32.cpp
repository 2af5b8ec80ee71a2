// The node-file readers of the Windows build. yaml-cpp does not exist for
// MinGW, so this build reads no YAML: both report that as a ConfigError,
// and hosts build their configuration nodes in code instead.
#include "host_standin/config_node.h"

namespace standin {

namespace {

[[noreturn]] void NoYaml(const std::string& what) {
  throw ConfigError(what + ": this Windows build reads no YAML; build the nodes in code");
}

}  // namespace

NodeConfig LoadNodeConfig(const std::string& path) { NoYaml(path); }

NodeConfig ParseNodeConfig(const std::string&) { NoYaml("node"); }

}  // namespace standin
