/*
 * Turns a node file's YAML text into a NodeFile, or throws a NodeFileError that points at the
 * offending place. LoadNodeFile only reads the text; ParseNodeFile walks the root map in file
 * order and checks each value on its own as it is stored. Checks that need several keys wait until
 * the walk is over, because keys may come in any order. The node's own name is built from pub
 * before the peers are compared with it and before the default control endpoint is derived from
 * it.
 */
#include "daemon/node_file.h"

#include <unistd.h>

#include <fstream>
#include <sstream>

#include <yaml-cpp/yaml.h>

#include "host_standin/config_check.h"
#include "host_standin/config_yaml.h"

namespace busd {
namespace {

[[noreturn]] void Fail(const std::string& file, const YAML::Mark& mark, const std::string& what) {
  std::string where = file;
  if (mark.line >= 0) where += ":" + std::to_string(mark.line + 1) + ":" + std::to_string(mark.column + 1);
  throw NodeFileError(where + ": " + what);
}

// A key with nothing after it is a YAML null, not a scalar, so it is refused here. A quoted empty
// string passes and is left to the caller's own checks.
std::string Scalar(const std::string& file, const YAML::Node& node, const std::string& key) {
  if (!node.IsScalar()) Fail(file, node.Mark(), key + ": expected a text");
  return node.Scalar();
}

// Role and type keep the PeerDecl defaults when their keys are absent. Unknown keys are errors, so
// a misspelt key is reported instead of silently leaving a default in force.
PeerDecl ParsePeer(const std::string& file, const YAML::Node& node) {
  if (!node.IsMap()) Fail(file, node.Mark(), "peer: expected a map with name and endpoint");
  PeerDecl peer;
  for (const auto& entry : node) {
    const std::string key = entry.first.Scalar();
    const YAML::Node& value = entry.second;
    if (key == "name") {
      peer.name = Scalar(file, value, "name");
    } else if (key == "endpoint") {
      peer.endpoint = Scalar(file, value, "endpoint");
      if (!IsTcpEndpoint(peer.endpoint))
        Fail(file, value.Mark(), "endpoint \"" + peer.endpoint + "\": expected tcp://HOST:PORT");
    } else if (key == "role") {
      const std::string role = Scalar(file, value, "role");
      if (role == "server") peer.role = 0;
      else if (role == "client") peer.role = 1;
      else Fail(file, value.Mark(), "role \"" + role + "\": expected server or client");
    } else if (key == "type") {
      peer.type = Scalar(file, value, "type");
      if (const std::string err = standin::CheckPluginType(peer.type); !err.empty())
        Fail(file, value.Mark(), err);
    } else {
      Fail(file, entry.first.Mark(), "peer: unknown key \"" + key + "\"");
    }
  }
  // Name and endpoint are checked after the loop because an absent key leaves its string empty,
  // which no branch inside the loop would notice.
  if (const std::string err = standin::CheckNodeName(peer.name); !err.empty())
    Fail(file, node.Mark(), "peer " + err);
  if (peer.endpoint.empty()) Fail(file, node.Mark(), "peer " + peer.name + ": no endpoint");
  return peer;
}

// A ConfigError is rethrown with the position where the whole pub or plugin value starts, not that
// of the faulty entry inside it. Fail does not return, so the catch needs no return value.
std::unique_ptr<standin::ConfigNode> Tree(const std::string& file, const YAML::Node& node,
                                          const std::string& key) {
  try {
    return standin::ConfigFromYaml(node, key);
  } catch (const standin::ConfigError& e) {
    Fail(file, node.Mark(), e.what());
  }
}

}  // namespace

bool IsTcpEndpoint(const std::string& endpoint) {
  const std::string scheme = "tcp://";
  if (endpoint.rfind(scheme, 0) != 0) return false;
  const size_t colon = endpoint.rfind(':');
  if (colon <= scheme.size()) return false;
  const std::string port = endpoint.substr(colon + 1);
  // At most five digits reach stoi, so its argument is no larger than 99999 and cannot overflow.
  if (port.empty() || port.size() > 5 || port.find_first_not_of("0123456789") != std::string::npos)
    return false;
  const int n = std::stoi(port);
  return n >= 1 && n <= 65535;
}

// The user id in the path keeps nodes of the same name apart when different users run them on one
// machine.
std::string DefaultControlEndpoint(const std::string& nodeName) {
  return "ipc:///tmp/ospf-busd-" + std::to_string(getuid()) + "/" + nodeName + ".ctl";
}

NodeFile ParseNodeFile(const std::string& yamlText, const std::string& file) {
  YAML::Node root;
  try {
    root = YAML::Load(yamlText);
  } catch (const YAML::Exception& e) {
    Fail(file, e.mark, e.msg);
  }
  // Empty text loads as a null node and ends here too.
  if (!root.IsMap()) Fail(file, root.Mark(), "expected a map (name, pub, plugin, listen, peers)");
  NodeFile out;
  for (const auto& entry : root) {
    const std::string key = entry.first.Scalar();
    const YAML::Node& value = entry.second;
    if (key == "name") {
      out.config.name = Scalar(file, value, "name");
    } else if (key == "pub") {
      out.config.pub = Tree(file, value, "pub");
    } else if (key == "plugin") {
      out.config.plugin = Tree(file, value, "plugin");
    } else if (key == "listen") {
      out.listen = Scalar(file, value, "listen");
      if (!IsTcpEndpoint(out.listen))
        Fail(file, value.Mark(), "listen \"" + out.listen + "\": expected tcp://HOST:PORT");
    } else if (key == "control") {
      out.control = Scalar(file, value, "control");
      if (out.control.rfind("ipc://", 0) != 0 || out.control.size() <= 6)
        Fail(file, value.Mark(), "control \"" + out.control + "\": expected ipc://PATH");
    } else if (key == "peers") {
      if (!value.IsSequence()) Fail(file, value.Mark(), "peers: expected a list");
      for (const auto& p : value) out.peers.push_back(ParsePeer(file, p));
    } else if (key == "hop_limit") {
      const std::string text = Scalar(file, value, "hop_limit");
      // The length and digit tests come first so that stoi can neither throw nor overflow. "032"
      // is taken as 32; "0", "256" and "-1" are refused.
      if (text.empty() || text.size() > 3 || text.find_first_not_of("0123456789") != std::string::npos ||
          std::stoi(text) < 1 || std::stoi(text) > 255)
        Fail(file, value.Mark(), "hop_limit: expected 1..255");
      out.hopLimit = static_cast<uint32_t>(std::stoi(text));
    } else {
      Fail(file, entry.first.Mark(), "unknown key \"" + key + "\"");
    }
  }
  if (out.listen.empty()) Fail(file, root.Mark(), "no listen endpoint (listen: tcp://HOST:PORT)");
  // The message's first word selects the position: text starting with "plugin" points at that key,
  // anything else at pub.
  if (const std::string err = standin::CheckNodeConfig(out.config); !err.empty())
    Fail(file, root[err.rfind("plugin", 0) == 0 ? "plugin" : "pub"].Mark(), err);
  // Null is carried through each step, so the single test below covers a missing pub, a missing
  // AppInfo and a missing or empty attribute.
  IConfig* app = out.config.pub ? out.config.pub->GetChild("AppInfo") : nullptr;
  const char* appName = app ? app->GetAttr("AppName") : nullptr;
  const char* appId = app ? app->GetAttr("AppID") : nullptr;
  if (!appName || !*appName || !appId || !*appId)
    Fail(file, root.Mark(), "pub: AppInfo needs AppName and AppID (the node's name)");
  out.appName = appName;
  out.nodeName = out.appName + "#" + appId;
  // Each peer is compared with those before it, so for equal names at entries 0 and 2 the error
  // points at entry 2, the repetition.
  for (size_t i = 0; i < out.peers.size(); ++i) {
    if (out.peers[i].name == out.nodeName)
      Fail(file, root["peers"][i].Mark(), "peer " + out.peers[i].name + " is the node itself");
    for (size_t j = 0; j < i; ++j)
      if (out.peers[j].name == out.peers[i].name)
        Fail(file, root["peers"][i].Mark(), "peer " + out.peers[i].name + " is given twice");
  }
  if (out.control.empty()) {
    out.control = DefaultControlEndpoint(out.nodeName);
    out.defaultControl = true;
  }
  return out;
}

NodeFile LoadNodeFile(const std::string& path) {
  std::ifstream in(path);
  if (!in) throw NodeFileError(path + ": cannot be read");
  std::stringstream text;
  text << in.rdbuf();
  return ParseNodeFile(text.str(), path);
}

}  // namespace busd
