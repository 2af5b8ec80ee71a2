/*
 * Runs one node on a single poll loop. Peers' frames arrive on a listening router socket, are
 * checked against the name given in the connection's hello, and go to the plug-in or the
 * forwarder, whose own output leaves through one PeerLink per peer. Control requests come in on a
 * second router socket and are answered at once or parked until the inbox fills or their wait
 * ends. Open must succeed before Run; Shutdown follows, at the latest from the destructor. The
 * loop's handlers share the peer list, the hello table and the counters without a lock.
 */
#include "daemon/node_daemon.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <thread>

#include "daemon/control.h"
#include "daemon/log.h"

namespace busd {
namespace {

// Also the grain at which parked waits expire: a 120 ms wait begun at a tick ends at about 150 ms.
constexpr auto kTick = std::chrono::milliseconds(50);
// Messages taken from one socket before the others get their turn, so that
// a flood on one never starves the control endpoint.
constexpr int kBatch = 512;

std::string IpcPath(const std::string& endpoint) { return endpoint.substr(std::strlen("ipc://")); }

// The default control directory is private to this user: made 0700, or
// refused when someone else could use it.
bool PrepareControlDir(const std::string& path, std::string* error) {
  // Just the last directory is made; its parent must exist.
  const std::string dir = path.substr(0, path.rfind('/'));
  if (mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) {
    *error = "cannot make " + dir + ": " + std::strerror(errno);
    return false;
  }
  // A directory that already existed passes mkdir, so owner and mode are checked here in either
  // case. lstat does not follow a symbolic link, which therefore fails the directory test. Mode
  // 0750 is refused, as 0750 & 077 leaves 050.
  struct stat st{};
  if (lstat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != getuid() ||
      (st.st_mode & 077) != 0) {
    *error = dir + " is not a directory private to this user";
    return false;
  }
  return true;
}

// True when something accepts connections on the Unix socket at `path`.
bool SocketAnswers(const std::string& path) {
  sockaddr_un addr{};
  // The terminating zero needs room as well: a sun_path of 108 bytes takes at most 107 characters.
  if (path.size() >= sizeof addr.sun_path) return false;
  addr.sun_family = AF_UNIX;
  std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
  const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  // A socket file whose process is gone refuses the connection, which tells it from a live one.
  const bool answers = connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
  close(fd);
  return answers;
}

}  // namespace

// The error kind is set ahead of each stage, so an early return already carries the right one, and
// the half-built daemon is torn down by its destructor. Both endpoints are bound before the
// plug-in is created, so a node whose address is taken never starts the component.
std::unique_ptr<NodeDaemon> NodeDaemon::Open(NodeFile file, const std::string& pluginPath,
                                             OpenError* kind, std::string* error) {
  std::unique_ptr<NodeDaemon> d(new NodeDaemon());
  d->m_file = std::move(file);
  *kind = OpenError::kEndpoint;
  try {
    d->m_listen = zmq::socket_t(d->m_ctx, zmq::socket_type::router);
    d->m_listen.set(zmq::sockopt::linger, 0);
    d->m_listen.set(zmq::sockopt::rcvhwm, 10000);
    // libzmq drops the connection of a peer that sends more than this. A message between one and
    // two frame limits still gets through to DecodeFrame.
    d->m_listen.set(zmq::sockopt::maxmsgsize, static_cast<int64_t>(2 * kMaxFrameBytes));
    // Heartbeats here too, so that a peer that vanished leaves no
    // connection behind on this side.
    d->m_listen.set(zmq::sockopt::heartbeat_ivl, 250);
    // Pings go out every 250 ms, and a connection silent for 1000 ms after one is closed.
    d->m_listen.set(zmq::sockopt::heartbeat_timeout, 1000);
    d->m_listen.bind(d->m_file.listen);
  } catch (const zmq::error_t& e) {
    *error = "cannot listen on " + d->m_file.listen + ": " + e.what();
    return nullptr;
  }
  if (!d->BindControl(error)) return nullptr;

  *kind = OpenError::kPlugin;
  standin::NodeConfig config;
  config.name = d->m_file.config.name;
  // Cloned because the config is moved into the plug-in host while m_file keeps its own trees.
  if (d->m_file.config.pub) config.pub = d->m_file.config.pub->Clone();
  if (d->m_file.config.plugin) config.plugin = d->m_file.config.plugin->Clone();
  d->m_plugin = PluginHost::Create(pluginPath, std::move(config), error);
  if (!d->m_plugin || !d->m_plugin->Start(error)) return nullptr;

  // The callbacks hold a plain pointer. It stays good when the unique_ptr is returned, since the
  // daemon itself does not move, and the forwarder is the daemon's own member.
  NodeDaemon* self = d.get();
  d->m_forwarder = std::make_unique<Forwarder>(
      d->m_file.nodeName, d->m_file.appName,
      [self](const std::string& dest) { return self->m_plugin->FirstHop(dest); },
      [self](const std::string& peer, std::string_view bytes) { return self->SendBytes(peer, bytes); });
  // Each link's index equals its position in m_peers.
  int index = 0;
  for (const PeerDecl& decl : d->m_file.peers)
    d->m_peers.push_back(std::make_unique<PeerLink>(d->m_ctx, decl, d->m_file.nodeName, index++));
  *kind = OpenError::kNone;
  LogInfo("node " + d->m_file.nodeName + " listening on " + d->m_file.listen + ", control " +
          d->m_file.control + ", " + std::to_string(d->m_peers.size()) + " peers");
  return d;
}

bool NodeDaemon::BindControl(std::string* error) {
  m_controlPath = IpcPath(m_file.control);
  if (m_file.defaultControl && !PrepareControlDir(m_controlPath, error)) return false;
  // A socket left by a node that crashed is in the way; a live one is not
  // ours to take.
  struct stat st{};
  // Something other than a socket at this path is not removed here.
  if (lstat(m_controlPath.c_str(), &st) == 0 && S_ISSOCK(st.st_mode)) {
    if (SocketAnswers(m_controlPath)) {
      *error = "the control endpoint " + m_file.control + " is in use by a running node";
      return false;
    }
    unlink(m_controlPath.c_str());
  }
  try {
    m_control = zmq::socket_t(m_ctx, zmq::socket_type::router);
    m_control.set(zmq::sockopt::linger, 0);
    m_control.set(zmq::sockopt::maxmsgsize, static_cast<int64_t>(kMaxFrameBytes));
    // umask belongs to the whole process, so it is narrowed just for the bind and restored on a
    // throw too. Without it the socket file could be open to others until the chmod below.
    const mode_t old = umask(077);
    try {
      m_control.bind(m_file.control);
    } catch (...) {
      umask(old);
      throw;
    }
    umask(old);
  } catch (const zmq::error_t& e) {
    *error = "cannot bind the control endpoint " + m_file.control + ": " + e.what();
    return false;
  }
  if (chmod(m_controlPath.c_str(), 0600) != 0) {
    *error = "cannot restrict " + m_controlPath + ": " + std::strerror(errno);
    return false;
  }
  return true;
}

NodeDaemon::~NodeDaemon() { Shutdown(); }

PeerLink* NodeDaemon::FindPeer(const std::string& name) {
  for (auto& p : m_peers)
    if (p->Decl().name == name) return p.get();
  return nullptr;
}

// An unknown peer and a known one whose link is down give the same result. Forwarder frames and
// plug-in packets both pass here, so the sent counter covers both.
SendResult NodeDaemon::SendBytes(const std::string& peer, std::string_view bytes) {
  PeerLink* link = FindPeer(peer);
  if (!link || !link->IsUp()) return SendResult::kPeerDown;
  SendResult r = link->Send(bytes);
  if (r == SendResult::kSent) ++m_frames.sent;
  return r;
}

void NodeDaemon::BadFrame(const std::string& reason, const std::string& detail) {
  // Counted for each frame, even when its log line is held back. Of five bad frames within a
  // second the first is logged, and the next line after that second reports 4 more.
  ++m_frames.bad[reason];
  // One line per event, but at most one a second when a peer floods us.
  const Clock::time_point now = Clock::now();
  if (now - m_lastBadLog >= std::chrono::seconds(1)) {
    LogWarn("frame dropped (" + reason + "): " + detail +
            (m_nBadSinceLog ? " (" + std::to_string(m_nBadSinceLog) + " more since the last)" : ""));
    m_lastBadLog = now;
    m_nBadSinceLog = 0;
  } else {
    ++m_nBadSinceLog;
  }
}

void NodeDaemon::OnPeerChange(PeerLink& peer, PeerLink::Change change) {
  if (change == PeerLink::Change::kUp)
    m_plugin->NeighbourUp(peer.Decl().name, peer.Decl().type, peer.Decl().role);
  else if (change == PeerLink::Change::kDown)
    m_plugin->NeighbourDown(peer.Decl().name);
}

void NodeDaemon::OnInbound() {
  // Stopping at the batch limit loses nothing: the socket polls as readable again while messages
  // wait.
  for (int i = 0; i < kBatch; ++i) {
    zmq::message_t id;
    if (!m_listen.recv(id, zmq::recv_flags::dontwait)) return;
    zmq::message_t body;
    // The router socket puts the connection's routing id in front of what the peer sent; an id
    // with nothing after it is skipped.
    if (!id.more() || !m_listen.recv(body, zmq::recv_flags::dontwait)) continue;
    while (body.more()) {  // a peer sends one part per frame; drain any others
      zmq::message_t extra;
      if (!m_listen.recv(extra, zmq::recv_flags::dontwait)) break;
      body.move(extra);
      BadFrame("parts", "a message of several parts");
    }
    ++m_frames.received;
    OnInboundFrame(id, body);
  }
}

// A connection has to say hello before its other frames count. m_bound then ties its routing id to
// one peer name, and later frames must claim that same name.
void NodeDaemon::OnInboundFrame(const zmq::message_t& idMsg, const zmq::message_t& body) {
  DecodeError error;
  std::optional<Frame> frame = DecodeFrame(body.to_string_view(), &error);
  if (!frame) {
    BadFrame(DecodeErrorName(error), std::to_string(body.size()) + " bytes");
    return;
  }
  const std::string id = idMsg.to_string();
  if (frame->kind == FrameKind::kHello) {
    std::string refusal;
    if (frame->to != m_file.nodeName) refusal = "this is " + m_file.nodeName + ", not " + frame->to;
    else if (!FindPeer(frame->from)) refusal = frame->from + " is not a peer of " + m_file.nodeName;
    const Frame answer = refusal.empty() ? WelcomeFrame(m_file.nodeName)
                                         : RefuseFrame(m_file.nodeName, refusal);
    if (refusal.empty()) {
      // A peer that reconnects gets a new routing id. Dropping the old entry keeps one connection
      // per name, so frames still arriving on the old one count as unknown_sender.
      std::erase_if(m_bound, [&](const auto& e) { return e.second == frame->from; });
      m_bound[id] = frame->from;
      LogDebug("hello from " + frame->from + " accepted");
    } else {
      // A refused hello also withdraws a binding this connection had from an earlier one.
      m_bound.erase(id);
      LogWarn("hello from " + frame->from + " refused: " + refusal);
      ++m_frames.bad["refused_hello"];
    }
    const std::string bytes = EncodeFrame(answer);
    // The routing id goes first to address the connection. Nothing here may block, as the whole
    // node waits on this thread.
    m_listen.send(zmq::buffer(id), zmq::send_flags::sndmore | zmq::send_flags::dontwait);
    m_listen.send(zmq::buffer(bytes), zmq::send_flags::dontwait);
    return;
  }
  auto bound = m_bound.find(id);
  if (bound == m_bound.end()) {
    BadFrame("unknown_sender", "from a connection without hello, claiming " + frame->from);
    return;
  }
  if (bound->second != frame->from) {
    BadFrame("wrong_sender", bound->second + "'s connection claims to be " + frame->from);
    return;
  }
  switch (frame->kind) {
    case FrameKind::kPacket:
      ++m_received[static_cast<size_t>(PacketTypeOf(frame->fields))];
      m_plugin->Deliver(frame->from, frame->fields);
      break;
    case FrameKind::kApp:
      m_forwarder->OnApp(std::move(frame->app));
      break;
    case FrameKind::kReceipt:
      m_forwarder->OnReceipt(*frame);
      break;
    default:
      BadFrame("kind", "a " + std::to_string(static_cast<int>(frame->kind)) + " frame on the listening socket");
  }
}

// Called when the plug-in's wake descriptor fires and once more during Shutdown. A packet that
// cannot be sent is counted and dropped; it is not kept for when the link returns.
void NodeDaemon::CarryOutbox() {
  for (Outgoing& out : m_plugin->TakeOutgoing()) {
    Frame frame;
    frame.kind = FrameKind::kPacket;
    frame.from = m_file.nodeName;
    frame.fields = std::move(out.fields);
    if (SendBytes(out.to, EncodeFrame(frame)) != SendResult::kSent) {
      ++m_nPacketsDropped;
      LogDebug("packet for " + out.to + " dropped: not connected");
    }
  }
}

// Mirrors the envelope that OnControl took apart. A REQ client discards a reply without the empty
// delimiter.
void NodeDaemon::Reply(const std::string& client, const std::string& json) {
  m_control.send(zmq::buffer(client), zmq::send_flags::sndmore | zmq::send_flags::dontwait);
  m_control.send(zmq::message_t(), zmq::send_flags::sndmore | zmq::send_flags::dontwait);
  m_control.send(zmq::buffer(json), zmq::send_flags::dontwait);
}

void NodeDaemon::OnControl() {
  // Bounded so that a busy client leaves the peers their turn; the rest waits for the next round.
  for (int i = 0; i < 64; ++i) {
    std::vector<zmq::message_t> parts;
    zmq::message_t part;
    if (!m_control.recv(part, zmq::recv_flags::dontwait)) return;
    parts.push_back(std::move(part));
    while (parts.back().more()) {
      zmq::message_t next;
      if (!m_control.recv(next, zmq::recv_flags::dontwait)) break;
      parts.push_back(std::move(next));
    }
    // A REQ client's envelope: its routing id, an empty delimiter, the body.
    if (parts.size() != 3 || parts[1].size() != 0) continue;
    const std::string client = parts[0].to_string();
    nlohmann::json reply;
    RecvWait wait;
    // The last argument turns exceptions off: bad JSON comes back as a discarded value and is
    // answered as an error.
    nlohmann::json request = nlohmann::json::parse(parts[2].to_string_view(), nullptr, false);
    if (request.is_discarded() || !request.is_object()) {
      reply = {{"ok", false}, {"error", "the request is not a JSON object"}};
    } else {
      // No answer means that the request wants to wait. The client's routing id and deadline are
      // parked, and AnswerParked replies later.
      std::optional<nlohmann::json> answer = HandleControl(*this, request, &wait);
      if (!answer) {
        m_parked.push_back({client, Clock::now() + wait.timeout, wait.max, wait.countOnly});
        continue;
      }
      reply = std::move(*answer);
    }
    Reply(client, DumpReply(reply));
  }
}

// Clients are served in order of arrival while the inbox holds something. Deadlines count only
// when `expired` is set, which Run does on ticks.
void NodeDaemon::AnswerParked(bool expired) {
  const Clock::time_point now = Clock::now();
  while (!m_parked.empty()) {
    Parked& p = m_parked.front();
    if (m_forwarder->InboxSize() == 0 && !(expired && p.until <= now)) break;
    Reply(p.client, DumpReply(RecvReply(*this, p.max, p.countOnly)));
    m_parked.erase(m_parked.begin());
  }
  if (expired) {
    // Catches deadlines behind a front entry that is still waiting: with waits of 10 s and then 1
    // s, the second client gets its reply after 1 s and the first stays parked.
    std::erase_if(m_parked, [&](const Parked& p) {
      if (p.until > now) return false;
      Reply(p.client, DumpReply(RecvReply(*this, p.max, p.countOnly)));
      return true;
    });
  }
}

// Items 0 to 3 are fixed; peer i has its socket at 4 + 2i and its monitor right after, so peer 1
// uses 6 and 7. Changing the order of the pushes means changing the indices below.
void NodeDaemon::Run(int stopFd) {
  std::vector<zmq::pollitem_t> items;
  items.push_back({m_listen.handle(), 0, ZMQ_POLLIN, 0});
  items.push_back({m_control.handle(), 0, ZMQ_POLLIN, 0});
  items.push_back({nullptr, m_plugin->WakeFd(), ZMQ_POLLIN, 0});
  items.push_back({nullptr, stopFd, ZMQ_POLLIN, 0});
  for (auto& p : m_peers) {
    items.push_back({p->Socket().handle(), 0, ZMQ_POLLIN, 0});
    items.push_back({p->Monitor().handle(), 0, ZMQ_POLLIN, 0});
  }
  Clock::time_point nextTick = Clock::now() + kTick;
  for (;;) {
    // Rounded up: a wait cut down to 0 ms would spin through the tick's
    // last millisecond.
    const auto wait = std::chrono::ceil<std::chrono::milliseconds>(nextTick - Clock::now());
    // An overdue tick gives a negative wait, and zmq takes -1 as waiting without end; hence the
    // floor of 0.
    zmq::poll(items, std::max(wait, std::chrono::milliseconds(0)));
    if (items[3].revents & ZMQ_POLLIN) break;
    // What peers sent goes to the plug-in before their links' changes, so
    // that a peer's last packets are not taken for a stranger's.
    if (items[0].revents & ZMQ_POLLIN) OnInbound();
    for (size_t i = 0; i < m_peers.size(); ++i) {
      PeerLink& p = *m_peers[i];
      if (items[4 + 2 * i + 1].revents & ZMQ_POLLIN) OnPeerChange(p, p.OnMonitor());
      if (items[4 + 2 * i].revents & ZMQ_POLLIN) OnPeerChange(p, p.OnSocket());
    }
    // After the link changes, so that packets for a peer that just came up find its link up.
    if (items[2].revents & ZMQ_POLLIN) CarryOutbox();
    if (items[1].revents & ZMQ_POLLIN) OnControl();
    const Clock::time_point now = Clock::now();
    const bool tick = now >= nextTick;
    if (tick) {
      m_forwarder->Tick(now);
      for (auto& p : m_peers) p->Tick(now);
      // Counted from now, so a late tick moves the following ones instead of bunching them: due at
      // 50 ms but run at 80, the next is due at 130.
      nextTick = now + kTick;
    }
    // Last in the round, so a message that arrived above reaches a waiting client without another
    // poll.
    if (!m_parked.empty()) AnswerParked(tick);
  }
}

void NodeDaemon::Shutdown() {
  // An explicit call and the destructor's may both happen; the second does nothing.
  if (m_bShutDown) return;
  m_bShutDown = true;
  LogInfo("node " + m_file.nodeName + " stopping");
  if (m_plugin) {
    m_plugin->Stop();
    // The withdrawal the component sent while stopping goes out before the
    // links close.
    CarryOutbox();
  }
  // The links this node sends on close first, flushing what they hold; the
  // peers see this node go (their links to its listening socket close)
  // only once that has had time to arrive, or they would drop the
  // withdrawal as coming from a neighbour already gone.
  for (auto& p : m_peers) p->Close(500);
  m_peers.clear();
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  m_listen.close();
  // Empty when BindControl gave up before making the socket, for instance because a running node
  // holds the path. Unlinking then would take away that node's endpoint.
  if (m_control) {
    m_control.close();
    unlink(m_controlPath.c_str());
  }
  m_plugin.reset();
  // Closing the context blocks until its sockets are closed, so it comes after all of them.
  m_ctx.close();
  LogInfo("node " + m_file.nodeName + " stopped");
}

}  // namespace busd
