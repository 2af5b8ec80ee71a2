// Stand-in configuration nodes: scalar attributes and named child nodes,
// built in code or read from YAML.
//
// A node file holds a map with the trees "pub" and "plugin" (and optionally
// "name", the service name the host gives the component):
//
//   name: ospf-a
//   pub:
//     AppInfo: {AppName: nodeA, AppID: 1, SvrName: host1, SvrID: 7}
//     Args: {s: 3}
//   plugin:
//     args: {flood_type: 0, debug: 0, proxy_name: "p1#1;p2#1"}
//
// Inside a tree a scalar is an attribute (its text as written; an empty
// value is ""), a map is a child node; anything else is an error.
// Thread safety: build the tree before handing it over; reads are then safe
// from any thread (AddRef/Release count atomically).
#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>

#include "host/config.h"

namespace standin {

class ConfigNode final : public IConfig {
 public:
  ConfigNode() = default;
  ConfigNode(const ConfigNode&) = delete;
  ConfigNode& operator=(const ConfigNode&) = delete;

  // IKnown: the host owns the tree; the counts are recorded, never acted on.
  int32_t QueryInterface(const char* id, void** out) override;
  int32_t AddRef() override;
  int32_t Release() override;

  IConfig* GetChild(const char* name) override;      // null when absent
  const char* GetAttr(const char* name) override;    // null when absent

  // Building. SetAttr returns *this; Child creates the child when absent.
  ConfigNode& SetAttr(const std::string& name, const std::string& value);
  ConfigNode& Child(const std::string& name);
  // Puts `child` under `name`, replacing any child of that name.
  void AdoptChild(const std::string& name, std::unique_ptr<ConfigNode> child);

  const std::map<std::string, std::string>& Attrs() const { return m_attrs; }
  const std::map<std::string, std::unique_ptr<ConfigNode>>& Children() const {
    return m_children;
  }
  int32_t RefCount() const { return m_nRefs.load(); }
  std::unique_ptr<ConfigNode> Clone() const;

 private:
  std::map<std::string, std::string> m_attrs;
  std::map<std::string, std::unique_ptr<ConfigNode>> m_children;
  std::atomic<int32_t> m_nRefs{0};
};

// What one node file holds. A tree missing from the file stays null (the
// host then does not hand that node over).
struct NodeConfig {
  std::string name;
  std::unique_ptr<ConfigNode> pub;
  std::unique_ptr<ConfigNode> plugin;
};

class ConfigError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Both throw ConfigError saying what is wrong and where.
NodeConfig LoadNodeConfig(const std::string& path);
NodeConfig ParseNodeConfig(const std::string& yamlText);

}  // namespace standin
