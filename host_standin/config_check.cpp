/*
 * Checks node names, plug-in types and settings, and reports the first problem found as a
 * sentence, with an empty result meaning none. CheckNodeConfig is the widest check: it walks both
 * trees of a NodeConfig, passes the joined AppInfo name to CheckNodeName and the attributes of
 * "args" to CheckPluginSetting, and puts the place in front of their errors. Absent trees, nodes
 * and attributes count as good, so an empty NodeConfig passes. No state is kept between calls.
 */
#include "host_standin/config_check.h"

#include <cerrno>
#include <cstdlib>
#include <initializer_list>

namespace standin {

namespace {

constexpr size_t kAppNameMax = 32;
constexpr size_t kAppIdMax = 4;
constexpr size_t kSvrNameMax = 256;
constexpr size_t kSvrIdMax = 4;
constexpr size_t kWireNameMax = 36;

bool IsInteger(const std::string& text, long lo, long hi) {
  // strtol gives 0 for an empty text and stops at its end, so without this test "" would pass
  // wherever 0 is allowed.
  if (text.empty() || text.size() > 12) return false;
  errno = 0;
  char* end = nullptr;
  long v = std::strtol(text.c_str(), &end, 10);
  // strtol must have stopped at the end of the text: "7x" leaves end at the x and fails. errno
  // shows a value too large for long, which strtol clamps instead of refusing.
  return *end == '\0' && errno == 0 && v >= lo && v <= hi;
}

bool OneOf(const std::string& text, std::initializer_list<const char*> names) {
  for (const char* n : names)
    if (text == n) return true;
  return false;
}

std::string CheckNameList(const std::string& key, const std::string& value) {
  size_t start = 0;
  // With <= the last name gets its turn even when empty: for "a;b" (size 3) start goes 0, 2, 4 and
  // the loop ends.
  while (start <= value.size()) {
    size_t end = value.find(';', start);
    if (end == std::string::npos) end = value.size();
    if (end - start > kWireNameMax)
      return key + ": name '" + value.substr(start, end - start) + "' is longer than " +
             std::to_string(kWireNameMax) + " characters";
    start = end + 1;
  }
  return "";
}

// Null for a null node, as in Child, so lookups chain through absent parents without tests
// between. The text still belongs to the node.
const char* Attr(const ConfigNode* node, const char* name) {
  if (node == nullptr) return nullptr;
  auto it = node->Attrs().find(name);
  return it == node->Attrs().end() ? nullptr : it->second.c_str();
}

const ConfigNode* Child(const ConfigNode* node, const char* name) {
  if (node == nullptr) return nullptr;
  auto it = node->Children().find(name);
  return it == node->Children().end() ? nullptr : it->second.get();
}

}  // namespace

std::string CheckNodeName(const std::string& name) {
  // The first '#' splits the name; a later one counts as part of AppID, so "a#b#c" has the AppID
  // "b#c".
  const size_t hash = name.find('#');
  if (hash == std::string::npos || hash == 0 || hash + 1 == name.size())
    return "name '" + name + "' is not AppName#AppID";
  if (hash > kAppNameMax)
    return "name '" + name + "': AppName longer than " + std::to_string(kAppNameMax) + " characters";
  if (name.size() - hash - 1 > kAppIdMax)
    return "name '" + name + "': AppID longer than " + std::to_string(kAppIdMax) + " characters";
  // Both parts can be within their limits and the whole still too long: 32 + 1 + 4 = 37.
  if (name.size() > kWireNameMax)
    return "name '" + name + "' is longer than " + std::to_string(kWireNameMax) +
           " characters, the most a packet carries";
  if (name.find(';') != std::string::npos) return "name '" + name + "' holds ';'";
  return "";
}

std::string CheckPluginType(const std::string& type) {
  // Without a '#', find gives npos and substr keeps the whole text; "k2#1" becomes "k2".
  const std::string base = type.substr(0, type.find('#'));
  if (OneOf(base, {"o1", "o2", "k2", "k2initiator"})) return "";
  return "plug-in type '" + type + "' is none of o1, o2, k2, k2initiator";
}

std::string CheckPluginSetting(const std::string& key, const std::string& value) {
  if (OneOf(key, {"flood_type", "full_group_support", "k2_join_topo"}))
    return IsInteger(value, 0, 255) ? "" : key + " must be an integer 0-255, not '" + value + "'";
  if (OneOf(key, {"history", "debug"}))
    return value == "0" || value == "1" ? "" : key + " must be 0 or 1, not '" + value + "'";
  if (OneOf(key, {"ospf_version", "make_up_artopo", "proxy_name"})) return CheckNameList(key, value);
  return "unknown plug-in setting '" + key +
         "' (known: flood_type, full_group_support, k2_join_topo, history, debug, "
         "ospf_version, make_up_artopo, proxy_name)";
}

std::string CheckNodeConfig(const NodeConfig& config) {
  const ConfigNode* info = Child(config.pub.get(), "AppInfo");
  const char* app = Attr(info, "AppName");
  const char* id = Attr(info, "AppID");
  // Neither attribute is fine, one alone is not: the name is joined from both.
  if ((app == nullptr) != (id == nullptr)) return "pub.AppInfo needs both AppName and AppID";
  if (app != nullptr) {
    std::string err = CheckNodeName(std::string(app) + "#" + id);
    if (!err.empty()) return "pub.AppInfo: " + err;
  }
  const char* svr = Attr(info, "SvrName");
  const char* svrId = Attr(info, "SvrID");
  if ((svr == nullptr) != (svrId == nullptr)) return "pub.AppInfo needs both SvrName and SvrID";
  if (svr != nullptr) {
    const std::string s = svr, sid = svrId;
    if (s.empty() || s.size() > kSvrNameMax)
      return "pub.AppInfo: SvrName must be 1-" + std::to_string(kSvrNameMax) + " characters";
    if (sid.empty() || sid.size() > kSvrIdMax)
      return "pub.AppInfo: SvrID must be 1-" + std::to_string(kSvrIdMax) + " characters";
  }
  if (const char* s = Attr(Child(config.pub.get(), "Args"), "s"); s != nullptr && !IsInteger(s, 0, 9))
    return "pub.Args.s must be a group index 0-9, not '" + std::string(s) + "'";
  if (const ConfigNode* args = Child(config.plugin.get(), "args")) {
    // The map is sorted by key, so of several bad settings the first in that order is reported.
    for (const auto& [key, value] : args->Attrs()) {
      std::string err = CheckPluginSetting(key, value);
      if (!err.empty()) return "plugin.args: " + err;
    }
  }
  return "";
}

}  // namespace standin
