// One copy of the plug-in, hosted as the host framework does: loaded and
// brought up in the host's order, with its real work and register threads
// under the real clock. What the component sends is kept in an outbox for
// the transport; the registration is confirmed at once.
//
// Thread safety: the output handler runs on the component's threads and
// only touches the outbox (under its lock) and the wake descriptor; every
// other operation belongs to the daemon's own thread.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "daemon/frame.h"
#include "host_standin/loaded_node.h"
#include "host_standin/mgr_answer.h"

namespace busd {

// A packet the component sent to a neighbour.
struct Outgoing {
  std::string to;
  std::vector<FieldValue> fields;
  int packetType = 0;  // byte 1 of the packet, 0 when there is none
};

// Packet counts by type: 1 DDP .. 5 LSAck, 0 anything else.
using PacketCounts = std::array<uint64_t, 6>;
const char* PacketTypeName(int type);  // "ddp" .. "lsack", "other"
int PacketTypeOf(const std::vector<FieldValue>& fields);

struct RouteAnswer {
  std::string name;
  int flag = 0;
};

struct MgmtCall {
  uint32_t result = 0;
  standin::MgrAnswer answer;
};

class PluginHost {
 public:
  // Loads the plug-in and brings the component up (not started). Null,
  // with the reason in *error, on failure.
  static std::unique_ptr<PluginHost> Create(const std::string& pluginPath,
                                            standin::NodeConfig config, std::string* error);
  ~PluginHost();  // Stop()
  PluginHost(const PluginHost&) = delete;
  PluginHost& operator=(const PluginHost&) = delete;

  bool Start(std::string* error);
  // OnStop (the withdrawal goes out into the outbox), OnExit, Release.
  // Safe to call twice.
  void Stop();

  // Readable (level-triggered) while the outbox holds something.
  int WakeFd() const { return m_wakeFd; }
  std::vector<Outgoing> TakeOutgoing();
  PacketCounts SentCounts() const;

  void NeighbourUp(const std::string& name, const std::string& pluginType, int32_t role);
  void NeighbourDown(const std::string& name);
  // A packet from neighbour `from`: field 30 names the sender on arrival.
  void Deliver(const std::string& from, const std::vector<FieldValue>& fields);

  std::vector<RouteAnswer> QueryRoute(const std::string& dest, uint16_t capacity = 32);
  // Entry 0 of the answer (the round-robin choice), or "": what forwarding
  // asks for every message, without allocating for the answer.
  std::string FirstHop(const std::string& dest);
  MgmtCall CallFunction(uint32_t id);
  IManager* Manager() const { return m_node->Manager(); }

 private:
  PluginHost() = default;
  int32_t OnOutput(IEsbMessage* msg);

  std::unique_ptr<standin::LoadedNode> m_node;
  int m_wakeFd = -1;
  mutable std::mutex m_mutex;
  // Below: guarded by m_mutex.
  std::vector<Outgoing> m_outbox;
  PacketCounts m_sent{};
  bool m_bStopped = false;
};

}  // namespace busd
