// The declared network: nodes with their configuration, links with what
// each end is told about the other, and per-link faults.
//
// A link's end `a` is the node that receives a neighbour event for `b`:
// `a.sees` is the role it is told (field 101: 0 server, 1 client) and
// `a.type` the plug-in type it is told `b` came through (field 100/2).
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "simulator/faults.h"

namespace sim {

enum class NodeKind {
  kNormal,   // a loaded copy of the plug-in
  kV1,       // a plug-in copy that its neighbours (and it) treat as a version-1 peer
  kProxied,  // a first-generation peer without the plug-in, served through a proxy
};

std::optional<NodeKind> ParseNodeKind(const std::string& text);

enum class Role : int32_t { kServer = 0, kClient = 1 };

struct NodeDecl {
  std::string name;    // AppName#AppID
  std::string server;  // SvrName#SvrID; empty: none
  NodeKind kind = NodeKind::kNormal;
  int group = 0;       // "s": the node's group index
  int floodType = 0;
  int fullGroupSupport = 0;
  int k2JoinTopo = 0;
  bool history = false;
  bool debug = false;
  // Names added to what the links imply (see EffectiveOspfVersion).
  std::vector<std::string> ospfVersion;
  std::vector<std::string> proxyName;
  // Further "plugin"/"args" attributes, passed as written.
  std::map<std::string, std::string> extraArgs;

  std::string AppName() const;  // before the first '#'
  std::string AppId() const;    // after it; empty when there is none
  bool RunsPlugin() const { return kind != NodeKind::kProxied; }
};

struct LinkEnd {
  std::string node;
  Role sees = Role::kClient;
  std::string type;  // empty: derived (see Topology::Finish)
};

// By default `a` is b's server: a is told of a client, b of a server.
struct LinkDecl {
  LinkEnd a{"", Role::kClient, ""};
  LinkEnd b{"", Role::kServer, ""};
  FaultPlan faults;
  bool upAtStart = true;
};

class Topology {
 public:
  std::vector<NodeDecl> nodes;
  std::vector<LinkDecl> links;
  FaultPlan defaultFaults;

  // Fills derived link types: "o1" on both ends of a link that touches a
  // version-1 or proxied node, "o2" otherwise. Checks names, duplicates
  // and self-links; returns the first problem, or an empty text.
  std::string Finish();

  int IndexOf(const std::string& name) const;  // -1 when absent
  int LinkIndex(const std::string& x, const std::string& y) const;  // either order; -1
  // Names of neighbours that count as version-1 peers of node i: its own
  // "ospf_version" entries, then every neighbour of kind V1, and every
  // neighbour when node i is itself V1 (a first-generation node speaks
  // version 1 to everyone).
  std::vector<std::string> EffectiveOspfVersion(int i) const;
  // "proxy_name" of node i: its own entries, then every proxied neighbour.
  std::vector<std::string> EffectiveProxyName(int i) const;

 private:
  std::map<std::string, int> m_index;
};

// One ';'-terminated list, as the plug-in's configuration reads it.
std::string JoinNameList(const std::vector<std::string>& names);

}  // namespace sim
