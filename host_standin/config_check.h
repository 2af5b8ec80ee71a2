// What the plug-in accepts in its configuration, checked before a node is
// brought up: a name it would refuse or a packet could not carry, or a
// setting it would read as something else, becomes an error the user sees
// instead of a node that runs unnamed or differently configured.
#pragma once

#include <string>

#include "host_standin/config_node.h"

namespace standin {

// Each returns "" when the input is good, else what is wrong.

// "AppName#AppID": AppName 1-32, AppID 1-4 characters, no ';', and at most
// 36 characters in all (the most of a name a packet carries).
std::string CheckNodeName(const std::string& name);
// A plug-in type a neighbour comes through: o1, o2, k2 or k2initiator,
// optionally followed by '#' and more.
std::string CheckPluginType(const std::string& type);
// One "plugin" -> "args" attribute: a setting the plug-in reads, with a
// value it reads as written.
std::string CheckPluginSetting(const std::string& key, const std::string& value);
// A node file's trees: the AppInfo names, "Args" "s" and every "args" setting.
std::string CheckNodeConfig(const NodeConfig& config);

}  // namespace standin
