/*
 * Turns YAML into configuration trees. LoadNodeConfig reads a file and hands its text to
 * ParseNodeConfig, which parses it and lets NodeConfigFromYaml sort the top-level keys;
 * ConfigFromYaml then builds each tree by recursion. Failures found on the way leave as
 * ConfigError, with the place in front.
 */
#include "host_standin/config_yaml.h"

#include <fstream>
#include <set>
#include <sstream>

namespace standin {

std::unique_ptr<ConfigNode> ConfigFromYaml(const YAML::Node& map, const std::string& where) {
  if (!map.IsMap()) throw ConfigError(where + ": expected a map");
  auto node = std::make_unique<ConfigNode>();
  // A repeated key would silently lose one of its values.
  std::set<std::string> seen;
  for (const auto& entry : map) {
    if (!entry.first.IsScalar()) throw ConfigError(where + ": a key must be a text");
    const std::string key = entry.first.Scalar();
    if (!seen.insert(key).second) throw ConfigError(where + ": key \"" + key + "\" given twice");
    // The place grows with each level, so an error deep down names its path, such as
    // node.pub.AppInfo.
    const std::string at = where + "." + key;
    const YAML::Node& value = entry.second;
    if (value.IsMap())
      node->AdoptChild(key, ConfigFromYaml(value, at));
    else if (value.IsScalar())
      node->SetAttr(key, value.Scalar());
    else if (value.IsNull())
      node->SetAttr(key, "");
    else
      throw ConfigError(at + ": expected a text or a map");
  }
  return node;
}

NodeConfig NodeConfigFromYaml(const YAML::Node& map, const std::string& where) {
  // An empty document parses to a null node, not a map, and ends here.
  if (!map.IsMap()) throw ConfigError(where + ": expected a map with \"pub\" and \"plugin\"");
  NodeConfig config;
  std::set<std::string> seen;
  for (const auto& entry : map) {
    const std::string key = entry.first.Scalar();
    if (!seen.insert(key).second) throw ConfigError(where + ": key \"" + key + "\" given twice");
    if (key == "name") {
      if (!entry.second.IsScalar()) throw ConfigError(where + ".name: expected a text");
      config.name = entry.second.Scalar();
    } else if (key == "pub") {
      // The tree must be a map: a "pub:" without a value throws, while leaving the key out keeps
      // the pointer null.
      config.pub = ConfigFromYaml(entry.second, where + ".pub");
    } else if (key == "plugin") {
      config.plugin = ConfigFromYaml(entry.second, where + ".plugin");
    } else {
      throw ConfigError(where + ": unknown key \"" + key + "\"");
    }
  }
  return config;
}

NodeConfig ParseNodeConfig(const std::string& yamlText) {
  YAML::Node root;
  try {
    root = YAML::Load(yamlText);
  } catch (const YAML::Exception& e) {
    // Callers then have one exception type to catch for bad syntax and bad structure alike.
    throw ConfigError(std::string("YAML: ") + e.what());
  }
  return NodeConfigFromYaml(root, "node");
}

NodeConfig LoadNodeConfig(const std::string& path) {
  std::ifstream in(path);
  if (!in) throw ConfigError(path + ": cannot be read");
  std::stringstream text;
  text << in.rdbuf();
  try {
    return ParseNodeConfig(text.str());
  } catch (const ConfigError& e) {
    // ParseNodeConfig knows no file name, so it is added here.
    throw ConfigError(path + ": " + e.what());
  }
}

}  // namespace standin
