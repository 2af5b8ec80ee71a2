/*
 * Drives the hello exchange with one peer and tracks its state. A completed handshake seen by
 * OnMonitor moves the link to kHello and sends the hello; the matching welcome read by OnSocket
 * moves it to kUp, and Tick repeats the hello in between. A refused link stays refused until
 * another handshake completes. Both readers drain their socket and return the last change they
 * met, so the owner must act on that result to follow the peer.
 */
#include "daemon/peer_link.h"

#include <cstring>

#include "daemon/log.h"

namespace busd {

const char* PeerStateName(PeerState state) {
  switch (state) {
    case PeerState::kConnecting: return "connecting";
    case PeerState::kHello: return "hello";
    case PeerState::kUp: return "up";
    case PeerState::kRefused: return "refused";
  }
  return "?";
}

// The monitor is attached and connected before the peer socket connects, so the first handshake
// event cannot be missed. The index must be unique among the links of one context, because inproc
// names are shared there.
PeerLink::PeerLink(zmq::context_t& ctx, const PeerDecl& decl, const std::string& ownName, int index)
    : m_decl(decl), m_ownName(ownName), m_socket(ctx, zmq::socket_type::dealer),
      m_monitor(ctx, zmq::socket_type::pair) {
  // Only completed connections take messages: while the peer is away a
  // send fails at once and is counted, instead of piling up.
  m_socket.set(zmq::sockopt::immediate, 1);
  m_socket.set(zmq::sockopt::linger, 0);
  m_socket.set(zmq::sockopt::sndhwm, 10000);
  m_socket.set(zmq::sockopt::rcvhwm, 1000);
  m_socket.set(zmq::sockopt::maxmsgsize, static_cast<int64_t>(2 * kMaxFrameBytes));
  // A ping goes out every 250 ms, and 1000 ms without traffic in return closes the connection.
  // That surfaces as a disconnect event, which is how a silently vanished peer is taken down.
  m_socket.set(zmq::sockopt::heartbeat_ivl, 250);
  m_socket.set(zmq::sockopt::heartbeat_timeout, 1000);
  m_socket.set(zmq::sockopt::heartbeat_ttl, 2000);
  m_socket.set(zmq::sockopt::reconnect_ivl, 100);
  m_socket.set(zmq::sockopt::reconnect_ivl_max, 1000);
  const std::string monitorAt = "inproc://peer-monitor-" + std::to_string(index);
  if (zmq_socket_monitor(m_socket.handle(), monitorAt.c_str(),
                         ZMQ_EVENT_HANDSHAKE_SUCCEEDED | ZMQ_EVENT_DISCONNECTED) != 0)
    throw zmq::error_t();
  m_monitor.connect(monitorAt);
  m_socket.connect(m_decl.endpoint);
}

// Only leaving kUp counts as a down and is reported; a failed attempt to connect is not. kRefused
// is kept, so a later disconnect does not hide the refusal.
PeerLink::Change PeerLink::GoDown(const std::string& why) {
  const bool wasUp = m_state == PeerState::kUp;
  if (m_state != PeerState::kRefused) m_state = PeerState::kConnecting;
  if (!wasUp) return Change::kNone;
  ++m_nDowns;
  LogInfo("peer " + m_decl.name + " down (" + why + ")");
  return Change::kDown;
}

PeerLink::Change PeerLink::OnMonitor() {
  Change change = Change::kNone;
  for (;;) {
    zmq::message_t event;
    if (!m_monitor.recv(event, zmq::recv_flags::dontwait)) break;
    zmq::message_t address;
    // An event is two message parts: the first holds a 16-bit id and a 32-bit value, 6 bytes
    // together, and the second the address. The second must be read as well, or it would be taken
    // for the next event.
    if (!event.more() || !m_monitor.recv(address, zmq::recv_flags::dontwait)) continue;
    if (event.size() < 6) continue;
    uint16_t id;
    std::memcpy(&id, event.data(), sizeof id);
    if (id == ZMQ_EVENT_HANDSHAKE_SUCCEEDED) {
      // A handshake while still up means a new connection took over, so the old one is reported
      // down first. GoDown looks at the old state and has to run before kHello is set.
      if (GoDown("connection replaced") == Change::kDown) change = Change::kDown;
      m_state = PeerState::kHello;
      LogDebug("peer " + m_decl.name + " connected, hello sent");
      SendHello(Clock::now());
    } else if (id == ZMQ_EVENT_DISCONNECTED) {
      if (GoDown("connection closed or heartbeat lost") == Change::kDown) change = Change::kDown;
      else if (m_state != PeerState::kRefused) m_state = PeerState::kConnecting;
    }
  }
  return change;
}

PeerLink::Change PeerLink::OnSocket() {
  Change change = Change::kNone;
  for (;;) {
    zmq::message_t msg;
    if (!m_socket.recv(msg, zmq::recv_flags::dontwait)) break;
    DecodeError error;
    std::optional<Frame> frame = DecodeFrame(msg.to_string_view(), &error);
    if (!frame) {
      LogWarn("peer " + m_decl.name + ": bad answer dropped (" + DecodeErrorName(error) + ")");
      continue;
    }
    if (frame->kind == FrameKind::kWelcome) {
      if (frame->from != m_decl.name) {
        LogWarn("peer " + m_decl.name + " refused: " + m_decl.endpoint + " answered as " + frame->from);
        if (GoDown("wrong name") == Change::kDown) change = Change::kDown;
        m_state = PeerState::kRefused;
      } else if (m_state == PeerState::kHello) {
        m_state = PeerState::kUp;
        m_upSince = Clock::now();
        ++m_nUps;
        LogInfo("peer " + m_decl.name + " up (" + m_decl.endpoint + ")");
        change = Change::kUp;
      }
    } else if (frame->kind == FrameKind::kRefuse) {
      LogWarn("peer " + m_decl.name + " at " + m_decl.endpoint + " refused us: " + frame->reason);
      // GoDown comes before the assignment, since it needs to see kUp to count and report the
      // loss.
      if (GoDown("refused") == Change::kDown) change = Change::kDown;
      m_state = PeerState::kRefused;
    } else {
      LogDebug("peer " + m_decl.name + ": unexpected answer dropped");
    }
  }
  return change;
}

// The state is not checked before sending, because the hello itself has to go out while the link
// is not up yet.
SendResult PeerLink::Send(std::string_view bytes) {
  zmq::message_t msg(bytes.data(), bytes.size());
  try {
    if (m_socket.send(msg, zmq::send_flags::dontwait)) return SendResult::kSent;
  } catch (const zmq::error_t&) {
    return SendResult::kPeerDown;
  }
  // EAGAIN: no completed connection, or its queue is full.
  return m_state == PeerState::kUp ? SendResult::kQueueFull : SendResult::kPeerDown;
}

void PeerLink::SendHello(Clock::time_point now) {
  // The time is noted even if the send fails, so Tick tries again 500 ms later instead of at every
  // call.
  m_helloSent = now;
  Send(EncodeFrame(HelloFrame(m_ownName, m_decl.name)));
}

void PeerLink::Tick(Clock::time_point now) {
  if (m_state == PeerState::kHello && now - m_helloSent >= std::chrono::milliseconds(500)) {
    LogDebug("peer " + m_decl.name + ": no welcome yet, hello again");
    SendHello(now);
  }
}

int64_t PeerLink::UptimeMs(Clock::time_point now) const {
  if (m_state != PeerState::kUp) return 0;
  return std::chrono::duration_cast<std::chrono::milliseconds>(now - m_upSince).count();
}

// This linger replaces the 0 set in the constructor and must be set before the close to give
// queued messages their time.
void PeerLink::Close(int lingerMs) {
  zmq_socket_monitor(m_socket.handle(), nullptr, 0);
  m_socket.set(zmq::sockopt::linger, lingerMs);
  m_socket.close();
  m_monitor.close();
}

}  // namespace busd
