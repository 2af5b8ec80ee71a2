/*
 * Turns one node's declaration into the two configuration trees its plug-in copy is loaded with:
 * identity and group in one, plug-in arguments in the other. Version and proxy lists come from the
 * topology's effective values, not straight from the declaration.
 */
#include "simulator/node_setup.h"

#include <memory>

namespace sim {

standin::NodeSetup MakeNodeSetup(const Topology& topo, int i) {
  const NodeDecl& n = topo.nodes[i];
  standin::NodeSetup setup;
  setup.serviceName = "ospf";
  setup.pub = std::make_unique<standin::ConfigNode>();
  standin::ConfigNode& app = setup.pub->Child("AppInfo");
  app.SetAttr("AppName", n.AppName()).SetAttr("AppID", n.AppId());
  if (!n.server.empty()) {
    // "svr#7" gives the name "svr" and the ID "7".
    size_t hash = n.server.find('#');
    app.SetAttr("SvrName", n.server.substr(0, hash)).SetAttr("SvrID", n.server.substr(hash + 1));
  }
  setup.pub->Child("Args").SetAttr("s", std::to_string(n.group));
  setup.plugin = std::make_unique<standin::ConfigNode>();
  standin::ConfigNode& args = setup.plugin->Child("args");
  args.SetAttr("flood_type", std::to_string(n.floodType))
      .SetAttr("full_group_support", std::to_string(n.fullGroupSupport))
      .SetAttr("k2_join_topo", std::to_string(n.k2JoinTopo))
      .SetAttr("debug", n.debug ? "1" : "0")
      .SetAttr("history", n.history ? "1" : "0");
  std::vector<std::string> versions = topo.EffectiveOspfVersion(i);
  // An empty list leaves the attribute out altogether instead of setting it to an empty text.
  if (!versions.empty()) args.SetAttr("ospf_version", JoinNameList(versions));
  std::vector<std::string> proxies = topo.EffectiveProxyName(i);
  if (!proxies.empty()) args.SetAttr("proxy_name", JoinNameList(proxies));
  for (const auto& [key, value] : n.extraArgs) args.SetAttr(key, value);
  return setup;
}

}  // namespace sim
