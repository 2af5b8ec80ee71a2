// The connection to one configured peer: a DEALER socket connected to the
// peer's listen endpoint, carrying what this node sends it, and a monitor
// that tells when the connection comes and goes. The peer is up once it has
// answered the hello with the expected name.
//
// Thread safety: one thread (the daemon's), as ZeroMQ sockets require.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>

#include <zmq.hpp>

#include "daemon/forwarder.h"
#include "daemon/frame.h"
#include "daemon/node_file.h"

namespace busd {

enum class PeerState { kConnecting, kHello, kUp, kRefused };
const char* PeerStateName(PeerState state);

class PeerLink {
 public:
  using Clock = std::chrono::steady_clock;
  // What a monitor event or an answer on the socket changed.
  enum class Change { kNone, kUp, kDown };

  PeerLink(zmq::context_t& ctx, const PeerDecl& decl, const std::string& ownName, int index);
  PeerLink(const PeerLink&) = delete;
  PeerLink& operator=(const PeerLink&) = delete;

  zmq::socket_t& Socket() { return m_socket; }
  zmq::socket_t& Monitor() { return m_monitor; }
  const PeerDecl& Decl() const { return m_decl; }
  PeerState State() const { return m_state; }
  bool IsUp() const { return m_state == PeerState::kUp; }

  // Reads every pending monitor event.
  Change OnMonitor();
  // Reads every frame the peer sent back (welcome, refuse).
  Change OnSocket();
  SendResult Send(std::string_view bytes);
  // Says hello again when the last one has gone unanswered for a while: it
  // can be lost when sent just as the connection comes up, or its answer
  // when the peer's side of the connection is not ready yet.
  void Tick(Clock::time_point now);

  uint64_t Ups() const { return m_nUps; }
  uint64_t Downs() const { return m_nDowns; }
  // Since it came up; 0 while down.
  int64_t UptimeMs(Clock::time_point now) const;
  // Closes the socket and its monitor (lingering up to lingerMs for what
  // is queued).
  void Close(int lingerMs);

 private:
  Change GoDown(const std::string& why);
  void SendHello(Clock::time_point now);

  PeerDecl m_decl;
  std::string m_ownName;
  zmq::socket_t m_socket;
  zmq::socket_t m_monitor;
  PeerState m_state = PeerState::kConnecting;
  Clock::time_point m_upSince{};
  Clock::time_point m_helloSent{};
  uint64_t m_nUps = 0;
  uint64_t m_nDowns = 0;
};

}  // namespace busd
