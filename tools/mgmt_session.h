// A management session for people: one node, loaded from its YAML file and
// brought up in this process under the virtual clock, optionally joined by
// real peer nodes over an in-process bus and fed scripted neighbour events;
// its management functions are called by id or by name.
//
// Thread safety: one thread.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "host_standin/loaded_node.h"
#include "host_standin/mgr_answer.h"

namespace mgmt {

// A neighbour event for the main node: "up:NAME[:server|client[:TYPE]]" or
// "down:NAME". TYPE is the plug-in type the neighbour came through ("o2"
// unless given; "o1" for a first-generation peer).
struct NbrEvent {
  bool down = false;
  std::string name;
  int32_t role = 1;
  std::string pluginType = "o2";
};
// Throws std::invalid_argument saying what is wrong.
NbrEvent ParseNbrEvent(const std::string& text);

// A function of the node's own list.
struct FuncInfo {
  int32_t id;
  std::string name;
};

struct CallResult {
  int32_t id = 0;
  uint32_t result = 0;
  standin::MgrAnswer answer;
  std::string drawing;  // what the function wrote to its file, if it writes one
};

class Session {
 public:
  // Brings the node up (its YAML file, or a built-in node "ospf-node#1"
  // when the path is empty; each "KEY=VALUE" of args set in its "plugin" /
  // "args" node) and every peer named "APP#ID"; throws std::runtime_error
  // on failure.
  Session(const std::string& pluginPath, const std::string& configPath,
          const std::vector<std::string>& peers, const std::vector<std::string>& args = {});
  ~Session();
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  // Delivers a scripted event to the main node.
  void Post(const NbrEvent& event);
  // Steps every node `passes` times, 100 ms of virtual time each.
  void Run(int passes);

  // The table of function 0, read once.
  const std::vector<FuncInfo>& Functions();
  // A function that writes its answer to a file runs in a private working
  // directory and the file's text comes back as the drawing; throws
  // std::runtime_error when that directory cannot be had.
  CallResult Call(int32_t id);

  const std::string& NodeName() const { return m_names.front(); }

 private:
  void Link(size_t a, size_t b);
  int32_t Route(size_t from, IEsbMessage* msg);

  std::vector<std::unique_ptr<standin::LoadedNode>> m_nodes;  // [0] is the main node
  std::vector<std::string> m_names;
  std::optional<std::vector<FuncInfo>> m_funcs;
};

}  // namespace mgmt
