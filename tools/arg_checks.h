// Checks of the tools' option values, as CLI11 validators: a value the
// plug-in would refuse or read as something else is refused while the
// command line is read, before a node is brought up.
#pragma once

#include <CLI/CLI.hpp>

#include <string>

#include "host_standin/config_check.h"
#include "host_standin/config_node.h"

namespace tools {

// A node file that reads and holds only what the plug-in accepts.
inline CLI::Validator NodeFile() {
  return CLI::Validator(
      [](std::string& path) -> std::string {
        try {
          const std::string err = standin::CheckNodeConfig(standin::LoadNodeConfig(path));
          return err.empty() ? "" : path + ": " + err;
        } catch (const standin::ConfigError& e) {
          return e.what();
        }
      },
      "NODE.yaml");
}

// A neighbour's name, AppName#AppID.
inline CLI::Validator NodeName() {
  return CLI::Validator([](std::string& name) { return standin::CheckNodeName(name); }, "APP#ID");
}

inline CLI::Validator PluginType() {
  return CLI::Validator([](std::string& type) { return standin::CheckPluginType(type); }, "TYPE");
}

// KEY=VALUE, a setting of the plug-in's "args".
inline CLI::Validator PluginSetting() {
  return CLI::Validator(
      [](std::string& arg) -> std::string {
        const size_t eq = arg.find('=');
        if (eq == std::string::npos || eq == 0) return "'" + arg + "' is not KEY=VALUE";
        return standin::CheckPluginSetting(arg.substr(0, eq), arg.substr(eq + 1));
      },
      "KEY=VALUE");
}

}  // namespace tools
