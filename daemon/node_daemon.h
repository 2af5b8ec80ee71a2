// A bus node: one hosted copy of the plug-in, its links to the configured
// peers, the listening socket their links arrive on, the forwarding of
// application messages and the control endpoint, all served by one thread.
//
//   ROUTER on `listen`   hellos, packets, application messages and receipts
//                        from the peers' DEALERs
//   DEALER per peer      what this node sends that peer (PeerLink)
//   ROUTER on `control`  JSON requests from REQ clients (control.h)
//   eventfd              the plug-in's outbox has packets to carry
//
// Thread safety: Open, Run and Shutdown on one thread; the plug-in's own
// threads only fill the outbox (PluginHost).
#pragma once

#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <zmq.hpp>

#include "daemon/forwarder.h"
#include "daemon/node_file.h"
#include "daemon/peer_link.h"
#include "daemon/plugin_host.h"

namespace busd {

// Why a frame from the network was dropped, beyond the decoder's reasons.
struct FrameCounters {
  uint64_t sent = 0;
  uint64_t received = 0;
  std::map<std::string, uint64_t> bad;  // by reason
};

class NodeDaemon {
 public:
  using Clock = std::chrono::steady_clock;
  enum class OpenError { kNone, kEndpoint, kPlugin };

  // Binds the sockets, brings the plug-in up and starts it, connects to the
  // peers. Null with the reason on failure: kEndpoint for an endpoint that
  // cannot be used, kPlugin when the plug-in cannot be loaded or started.
  static std::unique_ptr<NodeDaemon> Open(NodeFile file, const std::string& pluginPath,
                                          OpenError* kind, std::string* error);
  ~NodeDaemon();  // Shutdown()
  NodeDaemon(const NodeDaemon&) = delete;
  NodeDaemon& operator=(const NodeDaemon&) = delete;

  // Serves until `stopFd` becomes readable.
  void Run(int stopFd);
  // Stops the component in the host's order, carries what it sent last
  // (the withdrawal) to the peers, closes every socket. Safe to call twice.
  void Shutdown();

  // For the control endpoint.
  const NodeFile& File() const { return m_file; }
  PluginHost& Plugin() { return *m_plugin; }
  Forwarder& Forward() { return *m_forwarder; }
  const std::vector<std::unique_ptr<PeerLink>>& Peers() const { return m_peers; }
  const FrameCounters& Frames() const { return m_frames; }
  const PacketCounts& Received() const { return m_received; }
  uint64_t PacketsDropped() const { return m_nPacketsDropped; }
  Clock::time_point Started() const { return m_started; }
  const std::string& ControlPath() const { return m_controlPath; }

 private:
  NodeDaemon() = default;
  bool BindControl(std::string* error);
  void OnInbound();
  void OnInboundFrame(const zmq::message_t& id, const zmq::message_t& body);
  void OnControl();
  void AnswerParked(bool expired);
  void CarryOutbox();
  void OnPeerChange(PeerLink& peer, PeerLink::Change change);
  void BadFrame(const std::string& reason, const std::string& detail);
  SendResult SendBytes(const std::string& peer, std::string_view bytes);
  PeerLink* FindPeer(const std::string& name);
  void Reply(const std::string& client, const std::string& json);

  NodeFile m_file;
  zmq::context_t m_ctx{1};
  zmq::socket_t m_listen;
  zmq::socket_t m_control;
  std::string m_controlPath;
  std::unique_ptr<PluginHost> m_plugin;
  std::unique_ptr<Forwarder> m_forwarder;
  std::vector<std::unique_ptr<PeerLink>> m_peers;
  // Inbound connections that said hello: routing id -> peer name.
  std::map<std::string, std::string> m_bound;
  FrameCounters m_frames;
  PacketCounts m_received{};
  uint64_t m_nPacketsDropped = 0;
  Clock::time_point m_started = Clock::now();
  Clock::time_point m_lastBadLog{};
  uint64_t m_nBadSinceLog = 0;

  // recv requests waiting for a message: client routing id, until when, how many.
  struct Parked {
    std::string client;
    Clock::time_point until;
    size_t max;
    bool countOnly;
  };
  std::vector<Parked> m_parked;
  bool m_bShutDown = false;
};

}  // namespace busd
