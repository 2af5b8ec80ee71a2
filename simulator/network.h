// A network of loaded plug-in copies joined by the simulated bus.
//
// Virtual mode (the default): the process-wide virtual clock drives every
// node. One Step is one 100 ms pass of the whole network: the scripted
// events due, then the packets due, then for every running node in
// declaration order its queue through DealMessage and one OSPFWork pass;
// what the nodes send meanwhile is put on the bus with its link's faults.
// Everything random comes from the one seed, so a seed gives one run.
//
// Real-time mode: the same network with the real clock; each node runs its
// own work and register threads (OnStart), and a bus loop on the calling
// thread delivers packets and events at their real times.
//
// Thread safety: one host thread calls everything here; in real-time mode
// the nodes' threads only hand outgoing messages to the bus (locked). With
// several threads a virtual pass steps different nodes at once: each node
// is a copy of its own, and what they send is put in node order before the
// bus sees it, exactly as one thread would have sent it.
#pragma once

#include <atomic>
#include <functional>
#include <cstdint>
#include <iosfwd>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "host/message_service.h"
#include "host_standin/loaded_node.h"
#include "host_standin/mgr_answer.h"
#include "simulator/bus.h"
#include "simulator/node_rand.h"
#include "simulator/rng.h"
#include "simulator/scenario.h"
#include "simulator/stats.h"
#include "simulator/step_pool.h"

namespace sim {

class Network;

struct SimOptions {
  uint64_t seed = 1;
  uint32_t stepMs = 100;
  // A stopped or crashed node's peers get their neighbour-down this long
  // after it went (a graceful stop's withdrawal reaches them first).
  uint32_t detectMs = 1000;
  std::string pluginPath;  // empty: the plug-in this build made
  bool confirmRegistration = true;  // answer registration messages with type 2
  bool realTime = false;
  bool echoLog = false;    // print the nodes' log records as they come
  // Called after every pass (virtual) or bus check (real time), e.g. to
  // show progress; empty: nothing.
  std::function<void(const Network&)> onStep;
  // Virtual mode: threads that step the nodes of a pass (1: the caller
  // alone). The run is the same, event for event, whatever the number;
  // echoing the log makes it 1.
  int threads = 1;
  // One line per packet sent (with its fate) and per bus event; null: none.
  std::ostream* trace = nullptr;
};

// Threads for a pass over `nodes` nodes: two where the machine has two
// cores and the network is large enough to keep them busy, else one.
int DefaultThreads(size_t nodes);

struct ExecutedEvent {
  uint64_t atMs = 0;
  std::string text;
};

// One settling of the network after a disturbance (the start, or events).
struct Episode {
  uint64_t disturbedMs = 0;
  std::string cause;
  std::optional<uint64_t> convergedMs;
};

struct ConvergenceCheck {
  bool converged = false;
  std::string why;  // the first difference found, when not converged
  int components = 0;
};

struct RouteRow {
  std::string destination;
  std::vector<std::pair<std::string, uint8_t>> hops;  // entry 0: the round-robin choice
};

class Network {
 public:
  Network(Scenario scenario, SimOptions options);
  ~Network();
  Network(const Network&) = delete;
  Network& operator=(const Network&) = delete;

  // Loads every plug-in node, starts it and brings the declared links up.
  bool Start(std::string* error);
  // Unloads every node. Called by the destructor.
  void Shutdown();

  // Virtual mode: one pass of the whole network.
  void Step();
  // Runs for ms (both modes), tracking convergence after each disturbance.
  void RunFor(uint64_t ms);
  // Runs until converged or limitMs have passed; the time of convergence.
  std::optional<uint64_t> RunUntilConverged(uint64_t limitMs);
  ConvergenceCheck CheckConverged();

  uint64_t NowMs() const { return m_nowMs; }
  const Topology& topo() const { return m_scenario.topo; }
  const SimOptions& options() const { return m_options; }
  bool IsRunning(int node) const { return m_running[node]; }
  // Declared up and both ends present (running, or a proxied node).
  bool IsLinkActive(int link) const;
  standin::LoadedNode* Node(int i) { return m_nodes[i].get(); }
  const FaultPlan& LinkFaults(int link) const { return m_linkFaults[link]; }
  const BusStats& stats() const { return m_stats; }
  const TraceDigest& digest() const { return m_digest; }
  const std::vector<ExecutedEvent>& executed() const { return m_executed; }
  const std::vector<Episode>& episodes() const { return m_episodes; }
  uint64_t steps() const { return m_steps; }
  size_t InFlightCount() const { return m_bus.InFlightCount(); }

  // The node's routes to every other declared node (capacity per query).
  std::vector<RouteRow> RouteTable(int node, uint16_t capacity = 16);
  std::vector<std::pair<std::string, uint8_t>> QueryRoute(int node, const std::string& dest,
                                                          uint16_t capacity = 16);
  // A management function of a running node; its result (0xFFFFFFFF for
  // a failure or a node that is not running).
  uint32_t CallManagement(int node, int32_t functionId, standin::MgrAnswer* out);
  // The node's "GetFuncList": id and name of every function.
  std::vector<std::pair<int32_t, std::string>> Functions(int node);
  // A function id by name, from the node's "GetFuncList".
  std::optional<int32_t> FunctionId(int node, const std::string& name);

  // Applies one event now (also used for scripted events when they fall due).
  void Apply(const Event& e);

 private:
  struct Pending {  // the bus's own delayed actions
    uint64_t atMs;
    int node;       // the node that went
    int link;
  };

  // What a node sent, read off its message (and the message released) by
  // the thread that stepped the node, so that the end of a pass only puts
  // it on the bus.
  struct Outgoing {
    int32_t type = 0;
    bool readable = false;  // a stand-in message: another host's tells nothing
    PacketKind kind = PacketKind::kOther;
    uint8_t version = 0;    // byte 0 of a packet (0 when it has none)
    int to = -1;            // the destination node; -1: no node of that name
    int link = -1;          // the link to it; -1: none
    std::vector<uint8_t> bytes;  // field 8, moved out of the message
    std::string dest;       // field 30, kept for a trace only
  };
  // Names compared as views, so that a message's text needs no copy.
  struct NameHash {
    using is_transparent = void;
    size_t operator()(std::string_view name) const { return std::hash<std::string_view>{}(name); }
  };

  bool LoadNode(int i, std::string* error);
  void UnloadNode(int i);
  int32_t OnNodeOutput(int from, IEsbMessage* msg);
  Outgoing ReadOutgoing(int from, IEsbMessage* msg) const;
  void FlushOutgoing();
  void HandleOutgoing(int from, Outgoing& out);
  // One node's share of a pass: the packets delivered to it, its queue,
  // then OSPFWork.
  void StepNode(size_t i);
  void PostDelivered(size_t i);
  void DeliverDue();
  void RunDueEvents();
  void PostNeighbour(int to, int peer, int link, bool down);
  void LinkActivated(int link);
  void LinkDeactivated(int link, int gone);
  void NodeGone(int i, bool graceful);
  void Disturbed(const std::string& cause);
  void AfterStep(bool quiet);
  void Progress();
  void TraceLine(const std::string& text);
  int LinkBetween(int x, int y) const;
  // Whether LSAs flow over the link in version 2 (both ends running
  // normal nodes told "o2", or an admitted "k2" type).
  bool CarriesFlooding(int link) const;
  const LinkEnd& EndAt(int link, int node) const;

  Scenario m_scenario;
  SimOptions m_options;
  Rng m_rng;
  Bus m_bus;
  BusStats m_stats;
  TraceDigest m_digest;
  uint64_t m_nowMs = 0;
  uint64_t m_steps = 0;
  size_t m_nextEvent = 0;
  bool m_started = false;

  std::vector<std::unique_ptr<standin::LoadedNode>> m_nodes;
  std::vector<RandState> m_rand;  // each node's rand() stream
  std::unique_ptr<StepPool> m_pool;  // null: the caller steps every node
  std::function<void(size_t)> m_stepNode;
  std::vector<uint8_t> m_running;
  std::vector<uint8_t> m_muted;  // crashed: what it still sends is dropped
  std::vector<uint8_t> m_posted;  // something was posted since its queue was last drained
  std::vector<uint8_t> m_linkUp;
  std::vector<FaultPlan> m_linkFaults;
  std::vector<uint64_t> m_linkEpoch;
  std::vector<uint8_t> m_linkActive;  // what the ends were last told
  std::vector<std::vector<int>> m_nodeLinks;
  std::unordered_map<std::string, int, NameHash, std::equal_to<>> m_byName;
  std::unordered_map<uint64_t, int> m_linkByPair;
  std::vector<Pending> m_pending;

  std::mutex m_outMutex;  // real time: the nodes' threads fill the outboxes
  std::vector<std::vector<Outgoing>> m_outbox;  // per node, in the order sent
  std::vector<Outgoing> m_batch;  // the outbox being flushed
  // Virtual mode: the packets delivered to each node in this pass, in
  // delivery order; its own thread posts them when it steps the node.
  std::vector<std::vector<InFlight>> m_inbox;
  uint64_t m_sentThisStep = 0;

  std::vector<ExecutedEvent> m_executed;
  std::vector<Episode> m_episodes;
  uint64_t m_lastCheckMs = 0;
  bool m_wasQuiet = false;  // the last step was quiet and was checked
};

}  // namespace sim
