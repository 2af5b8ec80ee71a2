/*
 * Hosts one main node and optional peers in this process, carries messages between them and calls
 * the main node's management functions. The constructor loads and starts the nodes, asks each for
 * its name, connects their outputs to Route and then announces main node and peers to each other.
 * From then on Post queues scripted events, Run steps the nodes and moves the shared virtual
 * clock, and Call reads the state reached so far. A node's place in m_nodes is also its place in
 * m_names, and both Route and the handlers rely on that.
 */
#include "tools/mgmt_session.h"

#include <sstream>
#include <stdexcept>

#include "cli/functions.h"
#include "cli/private_dir.h"
#include "host_standin/bus_messages.h"
#include "host_standin/config_check.h"
#include "host_standin/config_node.h"
#include "host_standin/mgr_request.h"
#include "runtime/clock.h"

namespace mgmt {
namespace {

constexpr uint32_t kPassMs = 100;

std::vector<std::string> Split(const std::string& text, char sep) {
  std::vector<std::string> parts;
  std::string part;
  std::istringstream in(text);
  while (std::getline(in, part, sep)) parts.push_back(part);
  // getline yields no part after a final separator, so it is added here: "up:x#1:" gives "up",
  // "x#1" and "". The caller then refuses the empty role and does not overlook the stray colon.
  if (!text.empty() && text.back() == sep) parts.push_back("");
  return parts;
}

}  // namespace

// Fields that are not given keep the defaults of NbrEvent: "up:x#1" means role 1 and type o2,
// while "up:x#1:server:o1" gives role 0 and type o1. A type can be given only after a role, since
// the parts go by position.
NbrEvent ParseNbrEvent(const std::string& text) {
  std::vector<std::string> parts = Split(text, ':');
  if (parts.size() < 2 || parts[1].empty())
    throw std::invalid_argument("event '" + text + "': expected up:NAME[:ROLE[:TYPE]] or down:NAME");
  NbrEvent ev;
  ev.name = parts[1];
  if (parts[0] != "up" && parts[0] != "down")
    throw std::invalid_argument("event '" + text + "': begins with up or down");
  std::string err = standin::CheckNodeName(ev.name);
  if (!err.empty()) throw std::invalid_argument("event '" + text + "': " + err);
  if (parts[0] == "down") {
    if (parts.size() > 2) throw std::invalid_argument("event '" + text + "': down takes only a name");
    ev.down = true;
    return ev;
  }
  if (parts.size() > 4) throw std::invalid_argument("event '" + text + "': too many parts");
  if (parts.size() > 2) {
    if (parts[2] == "server") ev.role = 0;
    else if (parts[2] == "client") ev.role = 1;
    else throw std::invalid_argument("event '" + text + "': role is server or client");
  }
  if (parts.size() > 3) {
    err = standin::CheckPluginType(parts[3]);
    if (!err.empty()) throw std::invalid_argument("event '" + text + "': " + err);
    ev.pluginType = parts[3];
  }
  return ev;
}

Session::Session(const std::string& pluginPath, const std::string& configPath,
                 const std::vector<std::string>& peers, const std::vector<std::string>& args) {
  // Switched before a node is created, so that the nodes start on the clock that Run advances.
  orvek::UseVirtualClock(true);
  std::vector<standin::NodeSetup> setups;
  if (configPath.empty()) {
    setups.push_back(standin::NodeSetup::Named("ospf-node", "1"));
  } else {
    setups.push_back(standin::NodeSetup::From(standin::LoadNodeConfig(configPath)));
  }
  // A node file may have no plugin tree; an empty one gives the settings below a place to go.
  if (!setups.front().plugin) setups.front().plugin = std::make_unique<standin::ConfigNode>();
  for (const std::string& arg : args) {
    // The split is at the first '=': "a=b=c" sets a to "b=c", and "a=" sets an empty value. An
    // empty key is refused. The settings reach the main node only, not the peers.
    size_t eq = arg.find('=');
    if (eq == std::string::npos || eq == 0)
      throw std::runtime_error("argument '" + arg + "': expected KEY=VALUE");
    setups.front().plugin->Child("args").SetAttr(arg.substr(0, eq), arg.substr(eq + 1));
  }
  for (const std::string& peer : peers) {
    // Both halves must be non-empty. For "b#1" the hash is at 1 and the size is 3, which passes;
    // for "b#" the position after the hash equals the size, which is refused.
    size_t hash = peer.find('#');
    if (hash == std::string::npos || hash == 0 || hash + 1 == peer.size())
      throw std::runtime_error("peer '" + peer + "': expected APP#ID");
    setups.push_back(standin::NodeSetup::Named(peer.substr(0, hash), peer.substr(hash + 1)));
  }
  for (auto& setup : setups) {
    std::string error;
    auto node = standin::LoadedNode::Create(pluginPath, std::move(setup), &error);
    // A throw from a constructor skips the body of ~Session. The nodes made so far are destroyed
    // with m_nodes, and none of them has a handler yet.
    if (!node) throw std::runtime_error("cannot bring the node up: " + error);
    node->Start();
    node->Post(standin::MakeRegisterConfirm());
    m_nodes.push_back(std::move(node));
  }
  // Every node tells its own name through its "GetID" report.
  for (auto& node : m_nodes) {
    standin::MgrAnswer answer;
    standin::MgrRequest request = standin::MgrRequest::ForFunction(3);
    node->Manager()->CallFunc(&request, &answer);
    m_names.push_back(answer.StringAt(0, 0));
  }
  // Done after the names are known, since Route compares against m_names. The handlers capture
  // this and the index, so a Session must not be copied and m_nodes must keep its order.
  for (size_t i = 0; i < m_nodes.size(); ++i) {
    m_nodes[i]->Output().SetHandler(
        [this, i](IEsbMessage* msg, IKnown*) { return Route(i, msg); });
  }
  // Each peer is a client neighbour of the main node.
  for (size_t i = 1; i < m_nodes.size(); ++i) Link(0, i);
}

Session::~Session() {
  // Nothing may be routed to a node that is already gone.
  for (auto& node : m_nodes) node->Output().SetHandler(nullptr);
  while (!m_nodes.empty()) m_nodes.pop_back();
}

// Tells both ends, with opposite roles: a sees b as client (1), and b sees a as server (0).
void Session::Link(size_t a, size_t b) {
  m_nodes[a]->Post(standin::MakeNeighbourEvent(m_names[b].c_str(), "o2", 1, false));
  m_nodes[b]->Post(standin::MakeNeighbourEvent(m_names[a].c_str(), "o2", 0, false));
}

// Takes over the message: it is either posted to the receiving node or released, and the sender
// gets 0 in both cases. A message that a node addresses to itself matches no target and is
// released.
int32_t Session::Route(size_t from, IEsbMessage* msg) {
  // Copied into a string because the same field is overwritten below. A message from ospf-node#1
  // to b#1 reaches b#1 with ospf-node#1 in it.
  std::string to = msg->GetItem(kTagPeer)->GetString(0);
  for (size_t i = 0; i < m_nodes.size(); ++i) {
    if (i != from && m_names[i] == to) {
      // On arrival the peer field names the sender.
      msg->GetItem(kTagPeer)->SetString(m_names[from].c_str(), 0);
      m_nodes[i]->Post(msg);
      return 0;
    }
  }
  msg->Release();  // registrations and messages for nodes not here
  return 0;
}

// Only the main node hears of the event, even when the name is that of a joined peer.
void Session::Post(const NbrEvent& ev) {
  m_nodes.front()->Post(
      standin::MakeNeighbourEvent(ev.name.c_str(), ev.pluginType.c_str(), ev.role, ev.down));
}

void Session::Run(int passes) {
  for (int p = 0; p < passes; ++p) {
    // All nodes step at the same virtual time, and the clock then moves once for the whole round,
    // however many nodes there are.
    for (auto& node : m_nodes) node->Step();
    orvek::AdvanceVirtualTime(kPassMs);
  }
}

// Read on first use and kept, so the reference stays valid for the life of the session and listing
// together with --all costs one call.
const std::vector<FuncInfo>& Session::Functions() {
  if (!m_funcs) {
    CallResult list = Call(0);
    std::vector<FuncInfo> funcs;
    for (size_t r = 0; r < list.answer.RowCount(); ++r) {
      funcs.push_back(FuncInfo{list.answer.IntAt(r, 0), list.answer.StringAt(r, 1)});
    }
    m_funcs = std::move(funcs);
  }
  return *m_funcs;
}

CallResult Session::Call(int32_t id) {
  CallResult call;
  call.id = id;
  standin::MgrRequest request = standin::MgrRequest::ForFunction(id);
  // Shared by both paths below; it captures by reference, so the result and answer land in call
  // wherever it is run.
  auto run = [&] { call.result = m_nodes.front()->Manager()->CallFunc(&request, &call.answer); };
  const cli::FunctionInfo* func = cli::FindFunction(id);
  // An id missing from the table is run directly, as one that writes no file.
  if (!func || !func->writesFile) {
    run();
    return call;
  }
  std::string error;
  if (!cli::RunInPrivateDir(run, func->writesFile, &call.drawing, &error))
    throw std::runtime_error(error);
  return call;
}

}  // namespace mgmt
