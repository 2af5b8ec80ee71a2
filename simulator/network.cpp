/*
 * Simulates a network of plug-in nodes joined by links that can lose, corrupt, duplicate or hold
 * back packets. What a node sends is read into its outbox; a flush counts it and hands packets to
 * the bus, and DeliverDue later passes them to the receiver. In virtual time Step drives all this
 * in a fixed order, with the nodes stepped by one thread or a pool and the rest done by the
 * calling thread. In real time the nodes run themselves and RunFor plays the bus. Start comes
 * first; quiet steps are then checked for convergence.
 */
#include "simulator/network.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <thread>

#include "host_standin/bus_messages.h"
#include "host_standin/message.h"
#include "host_standin/mgr_request.h"
#include "runtime/clock.h"
#include "simulator/fake_time.h"
#include "simulator/node_setup.h"
#include "simulator/packet_buffers.h"

namespace sim {

namespace {

// Puts the smaller index in the high half, so a link is found from either end: (5, 2) and (2, 5)
// both give 0x0000000200000005.
uint64_t PairKey(int x, int y) {
  if (x > y) std::swap(x, y);
  return (static_cast<uint64_t>(static_cast<uint32_t>(x)) << 32) | static_cast<uint32_t>(y);
}

uint64_t WallNs() {
  return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::nanoseconds>(
                                   std::chrono::steady_clock::now().time_since_epoch())
                                   .count());
}

}  // namespace

// hardware_concurrency may return 0 when the count is unknown; that too gives one thread.
int DefaultThreads(size_t nodes) {
  return nodes >= 100 && std::thread::hardware_concurrency() >= 2 ? 2 : 1;
}

Network::Network(Scenario scenario, SimOptions options)
    : m_scenario(std::move(scenario)),
      m_options(std::move(options)),
      m_rng(m_options.seed ^ 0x6f7370662d73696dull) {
  const Topology& t = m_scenario.topo;
  const size_t n = t.nodes.size();
  m_nodes.resize(n);
  m_running.assign(n, false);
  m_muted.assign(n, false);
  m_posted.assign(n, false);
  m_rand.resize(n);
  m_outbox.resize(n);
  m_inbox.resize(n);
  m_stepNode = [this](size_t i) { StepNode(i); };
  m_nodeLinks.resize(n);
  for (size_t i = 0; i < n; ++i) m_byName.emplace(t.nodes[i].name, static_cast<int>(i));
  const size_t m = t.links.size();
  // m_linkUp is the link's own state; m_linkActive also needs both ends present, as IsLinkActive
  // works out.
  m_linkUp.assign(m, false);
  m_linkActive.assign(m, false);
  m_linkEpoch.assign(m, 0);
  m_linkFaults.resize(m);
  for (size_t l = 0; l < m; ++l) {
    // Both ends must name declared nodes, since the indices go straight into m_nodeLinks.
    int a = t.IndexOf(t.links[l].a.node), b = t.IndexOf(t.links[l].b.node);
    m_linkByPair.emplace(PairKey(a, b), static_cast<int>(l));
    m_nodeLinks[a].push_back(static_cast<int>(l));
    m_nodeLinks[b].push_back(static_cast<int>(l));
    m_linkFaults[l] = t.links[l].faults;
  }
  SortEvents(m_scenario.events);
}

Network::~Network() { Shutdown(); }

// Loads the nodes before any link comes up, so that both ends can take the neighbour events.
// Returns true at once if already started; if a node fails to load, the ones loaded so far are
// shut down again.
bool Network::Start(std::string* error) {
  if (m_started) return true;
  if (m_options.pluginPath.empty()) m_options.pluginPath = standin::DefaultPluginPath();
  if (m_options.realTime) {
    ClearDeterministicTime();
    orvek::UseVirtualClock(false);
  } else {
    // The clock is set before LoadNode, so the nodes already see time 0 while they start.
    orvek::UseVirtualClock(true);
    orvek::SetVirtualTime(0);
    SetDeterministicTime(m_options.seed);
  }
  // Without a pool the nodes are stepped in index order on the calling thread, which also keeps
  // echoed log lines in that order.
  if (!m_options.realTime && !m_options.echoLog && m_options.threads > 1) {
    m_pool = std::make_unique<StepPool>(m_options.threads);
  }
  m_nowMs = 0;
  // Set before loading, because Shutdown clears the deterministic time only when this is true and
  // the failure path below relies on that.
  m_started = true;
  for (size_t i = 0; i < m_nodes.size(); ++i) {
    if (!m_scenario.topo.nodes[i].RunsPlugin()) continue;
    if (!LoadNode(static_cast<int>(i), error)) {
      Shutdown();
      return false;
    }
  }
  Disturbed("start");
  for (size_t l = 0; l < m_linkUp.size(); ++l) {
    if (!m_scenario.topo.links[l].upAtStart) continue;
    m_linkUp[l] = true;
    if (IsLinkActive(static_cast<int>(l))) LinkActivated(static_cast<int>(l));
  }
  return true;
}

// Nodes go first, as they may still send while closing; the boxes and the bus are emptied after
// that. A second call finds no nodes and m_started false, so the destructor can follow an explicit
// Shutdown.
void Network::Shutdown() {
  for (size_t i = 0; i < m_nodes.size(); ++i) UnloadNode(static_cast<int>(i));
  for (std::vector<Outgoing>& box : m_outbox) box.clear();
  for (std::vector<InFlight>& box : m_inbox) box.clear();
  m_bus.Clear();
  if (m_started && !m_options.realTime) ClearDeterministicTime();
  m_started = false;
}

bool Network::LoadNode(int i, std::string* error) {
  std::string why;
  // Loading, stepping and unloading each open this scope on the node's own m_rand entry.
  NodeRandScope rand(&m_rand[i]);
  std::unique_ptr<standin::LoadedNode> node =
      standin::LoadedNode::Create(m_options.pluginPath, MakeNodeSetup(m_scenario.topo, i), &why);
  if (!node) {
    if (error) *error = m_scenario.topo.nodes[i].name + ": " + why;
    return false;
  }
  // Set before node->Start(), so that what the node sends while starting reaches its outbox. A
  // registration sent there waits for the next flush, when m_running is true and the confirmation
  // can be posted.
  node->Output().SetHandler(
      [this, i](IEsbMessage* msg, IKnown*) { return OnNodeOutput(i, msg); });
  if (m_options.echoLog) node->Log().SetEcho(&std::cerr);
  m_muted[i] = false;
  node->Start();
  m_nodes[i] = std::move(node);
  m_running[i] = true;
  // Makes the first pass a full Step, which also handles anything queued during the start.
  m_posted[i] = true;
  return true;
}

// m_running is cleared first, so nothing more is posted to the node while it closes. If the node
// is muted, the flush drops its messages but sends on what other nodes have waiting. If not, its
// last messages stay in the outbox for a later flush.
void Network::UnloadNode(int i) {
  if (!m_nodes[i]) return;
  NodeRandScope rand(&m_rand[i]);
  m_running[i] = false;
  m_nodes[i]->Shutdown();
  // Messages the node sent while shutting down are its own; in a crash
  // they never leave.
  if (m_muted[i]) FlushOutgoing();
  m_nodes[i].reset();
}

// Reads and releases the message on the sending thread, then queues the result. The node gets 0
// even for a packet that later proves undeliverable.
int32_t Network::OnNodeOutput(int from, IEsbMessage* msg) {
  // Virtual passes hand a node to one thread at a time, and flush after
  // the pass; in real time the node's own threads send while the bus runs.
  Outgoing out = ReadOutgoing(from, msg);
  if (m_options.realTime) {
    // FlushOutgoing swaps the outboxes under the same mutex.
    std::lock_guard<std::mutex> lock(m_outMutex);
    m_outbox[from].push_back(std::move(out));
  } else {
    m_outbox[from].push_back(std::move(out));
  }
  return 0;
}

// Several pool threads may be in here at once, so it looks things up in the network but changes
// nothing there. A message that is not a StandinMessage stays unreadable, and HandleOutgoing drops
// it uncounted.
Network::Outgoing Network::ReadOutgoing(int from, IEsbMessage* msg) const {
  Outgoing out;
  if (standin::StandinMessage* sm = standin::AsStandin(msg)) {
    out.readable = true;
    out.type = sm->Type();
    if (standin::StandinField* f = sm->Field(kTagPacket)) out.bytes = f->TakeRaw(TakePacketBuffer());
    // Read here, where the bytes were just written, not at the end of the pass.
    out.kind = Classify(out.type, out.bytes.data(), out.bytes.size());
    // The version is the packet's first byte; 0 stands for no bytes at all.
    out.version = out.bytes.empty() ? 0 : out.bytes[0];
    if (out.type == kMsgPacket) {
      standin::StandinField* f = sm->Field(kTagPeer);
      // The text belongs to the message, so it is used up before the Release below.
      const std::string_view dest = f != nullptr ? f->GetString(0) : "";
      auto it = m_byName.find(dest);
      out.to = it == m_byName.end() ? -1 : it->second;
      out.link = out.to < 0 ? -1 : LinkBetween(from, out.to);
      if (m_options.trace) out.dest = dest;
    }
  }
  msg->Release();
  return out;
}

void Network::FlushOutgoing() {
  // Node by node, each in the order it sent: the order one thread makes,
  // however many stepped the nodes.
  for (size_t i = 0; i < m_outbox.size(); ++i) {
    // Virtual passes are over when this runs: each outbox is read where it
    // is and keeps its storage for the node's next pass.
    std::vector<Outgoing>* box = &m_outbox[i];
    if (m_options.realTime) {
      std::lock_guard<std::mutex> lock(m_outMutex);
      // The lock is held just for the swap: m_batch was left empty, so the node goes on sending
      // into an empty vector while its batch is handled.
      m_batch.swap(m_outbox[i]);
      box = &m_batch;
    }
    for (Outgoing& out : *box) HandleOutgoing(static_cast<int>(i), out);
    box->clear();
  }
}

// Runs on the flushing thread in node order, so the draws from m_rng come in the same order
// however many threads stepped the nodes. A message is counted as sent before its route is
// checked; an undeliverable packet therefore appears in both counts.
void Network::HandleOutgoing(int from, Outgoing& out) {
  const Topology& t = m_scenario.topo;
  if (m_muted[from] || !out.readable) return;
  const int32_t type = out.type;
  const size_t len = out.bytes.size();
  const PacketKind kind = out.kind;
  m_stats.Sent(kind).Add(len);
  // Registrations count too: any readable message from an unmuted node keeps the step from being
  // quiet.
  ++m_sentThisStep;
  if (type == kMsgRegister) {
    if (m_options.confirmRegistration && m_running[from]) {
      m_nodes[from]->Post(standin::MakeRegisterConfirm());
      m_posted[from] = true;
      ++m_stats.events;
      m_digest.Add(m_nowMs, "bus", t.nodes[from].name, kMsgRegister, nullptr, 0);
    }
  } else if (type == kMsgPacket) {
    if (out.version == 1) m_stats.version1.Add(len);
    const int to = out.to;
    const int link = out.link;
    if (m_options.trace)
      TraceLine(t.nodes[from].name + " -> " + out.dest + " " + PacketKindName(kind) + " v" +
                std::to_string(out.version) + " " + std::to_string(len) + " B");
    // The order of the tests matters: an unknown peer has `to` and `link` at -1, and the first
    // test stops before either is used as an index.
    if (link < 0 || !m_linkActive[link] || !m_running[to]) {
      m_stats.undeliverable.Add(len);
      if (m_options.trace) TraceLine("  undeliverable");
      KeepPacketBuffer(std::move(out.bytes));
    } else {
      InFlight p;
      p.from = from;
      p.to = to;
      p.link = link;
      p.linkEpoch = m_linkEpoch[link];
      p.msgType = type;
      p.bytes = std::move(out.bytes);
      // Send reports what it did only through the statistics, so the counters are compared before
      // and after to trace it.
      const uint64_t lost = m_stats.lost.messages, corrupted = m_stats.corrupted.messages,
                     dups = m_stats.duplicated.messages, held = m_stats.reordered.messages;
      m_bus.Send(std::move(p), m_nowMs, m_linkFaults[link], m_options.stepMs, m_rng, m_stats);
      if (m_options.trace) {
        if (m_stats.lost.messages != lost) TraceLine("  lost");
        if (m_stats.corrupted.messages != corrupted) TraceLine("  corrupted");
        if (m_stats.duplicated.messages != dups) TraceLine("  duplicated");
        if (m_stats.reordered.messages != held) TraceLine("  held back");
      }
    }
  }
}

void Network::DeliverDue() {
  const Topology& t = m_scenario.topo;
  InFlight p;
  while (m_bus.PopDue(m_nowMs, &p)) {
    // The epoch catches a link that went down and came back while the packet was under way: sent
    // in epoch 0, due in epoch 1, it is dropped although the link is active again.
    if (p.linkEpoch != m_linkEpoch[p.link] || !m_running[p.to]) {
      m_stats.undeliverable.Add(p.bytes.size());
      KeepPacketBuffer(std::move(p.bytes));
      continue;
    }
    const std::string& from = t.nodes[p.from].name;
    // Recorded as packets leave the bus, on one thread, so the digest does not depend on which
    // thread steps the receiver.
    m_digest.Add(m_nowMs, from, t.nodes[p.to].name, p.msgType, p.bytes.data(), p.bytes.size());
    m_stats.delivered.Add(p.bytes.size());
    m_posted[p.to] = true;
    if (m_options.realTime) {
      if (standin::StandinMessage* msg = standin::MakePacketMessage(from.c_str(), p.bytes))
        m_nodes[p.to]->Post(msg);
    } else {
      // Made and posted by the thread that steps the node: after whatever
      // the bus posted before, as if posted here.
      m_inbox[p.to].push_back(std::move(p));
    }
  }
}

// Posts in the order the packets came off the bus. The buffer is given back even when no message
// could be made.
void Network::PostDelivered(size_t i) {
  const Topology& t = m_scenario.topo;
  standin::LoadedNode* node = m_nodes[i].get();
  for (InFlight& p : m_inbox[i]) {
    standin::StandinMessage* msg = standin::MakePacketMessage(t.nodes[p.from].name.c_str(), p.bytes);
    KeepPacketBuffer(std::move(p.bytes));
    if (msg) node->Post(msg);
  }
  m_inbox[i].clear();
}

// `node` must be one of the link's ends: whatever is not end a is taken for end b.
const LinkEnd& Network::EndAt(int link, int node) const {
  const LinkDecl& l = m_scenario.topo.links[link];
  return l.a.node == m_scenario.topo.nodes[node].name ? l.a : l.b;
}

int Network::LinkBetween(int x, int y) const {
  auto it = m_linkByPair.find(PairKey(x, y));
  return it == m_linkByPair.end() ? -1 : it->second;
}

// A node that runs no plug-in counts as present though it is never running. Its link can thus be
// active while packets sent to it are undeliverable.
bool Network::IsLinkActive(int link) const {
  const Topology& t = m_scenario.topo;
  auto present = [&](const std::string& name) {
    int i = t.IndexOf(name);
    return m_running[i] || !t.nodes[i].RunsPlugin();
  };
  return m_linkUp[link] && present(t.links[link].a.node) && present(t.links[link].b.node);
}

// Type and role come from the receiver's own end, as the two ends of a link may differ. The event
// goes into the digest as text, in the form name|type|role number|up or down.
void Network::PostNeighbour(int to, int peer, int link, bool down) {
  if (!m_running[to]) return;
  const LinkEnd& end = EndAt(link, to);
  const std::string& name = m_scenario.topo.nodes[peer].name;
  standin::StandinMessage* msg = standin::MakeNeighbourEvent(
      name.c_str(), end.type.c_str(), static_cast<int32_t>(end.sees), down);
  if (!msg) return;
  std::string text = name + "|" + end.type + "|" + std::to_string(static_cast<int>(end.sees)) +
                     (down ? "|down" : "|up");
  m_digest.Add(m_nowMs, "bus", m_scenario.topo.nodes[to].name, kMsgNeighbour,
               reinterpret_cast<const uint8_t*>(text.data()), text.size());
  ++m_stats.events;
  if (m_options.trace)
    TraceLine("bus -> " + m_scenario.topo.nodes[to].name + " neighbour " + (down ? "down " : "up ") +
              name + " via " + end.type + " as " + (end.sees == Role::kClient ? "client" : "server"));
  m_nodes[to]->Post(msg);
  m_posted[to] = true;
}

void Network::TraceLine(const std::string& text) {
  char stamp[32];
  // Milliseconds are shown as seconds with one decimal: 12345 prints as 12.3.
  std::snprintf(stamp, sizeof stamp, "%10.1f ", static_cast<double>(m_nowMs) / 1000.0);
  *m_options.trace << stamp << text << "\n";
}

void Network::LinkActivated(int link) {
  const Topology& t = m_scenario.topo;
  int a = t.IndexOf(t.links[link].a.node), b = t.IndexOf(t.links[link].b.node);
  m_linkActive[link] = true;
  PostNeighbour(a, b, link, false);
  PostNeighbour(b, a, link, false);
}

// `gone` is the end that has left and gets no event; an index that is neither end means both are
// told.
void Network::LinkDeactivated(int link, int gone) {
  const Topology& t = m_scenario.topo;
  int a = t.IndexOf(t.links[link].a.node), b = t.IndexOf(t.links[link].b.node);
  m_linkActive[link] = false;
  ++m_linkEpoch[link];  // what is in flight on it is lost
  if (a != gone) PostNeighbour(a, b, link, true);
  if (b != gone) PostNeighbour(b, a, link, true);
}

// Looks only at the latest episode, and only until it has converged; the time stored is that of
// the first check that passes.
void Network::AfterStep(bool quiet) {
  if (!quiet) {
    m_wasQuiet = false;
    return;
  }
  if (m_episodes.empty() || m_episodes.back().convergedMs) return;
  // The first quiet step after traffic is always checked; while the
  // network stays quiet and unsettled, a large one is checked at most once
  // a second of network time (a check reads every database).
  const uint64_t spacing = m_nodes.size() > 100 ? 1000 : 0;
  // With more than 100 nodes, a check that fails at 5000 ms is repeated at 6000 if all stays
  // quiet. Traffic in between clears m_wasQuiet, and the next quiet step is checked without
  // waiting.
  if (m_wasQuiet && m_nowMs - m_lastCheckMs < spacing) return;
  m_wasQuiet = true;
  m_lastCheckMs = m_nowMs;
  if (CheckConverged().converged) m_episodes.back().convergedMs = m_nowMs;
}

// Packets from the inbox are posted before the pass, so the node handles them in the step in which
// they fell due.
void Network::StepNode(size_t i) {
  if (!m_running[i]) return;
  NodeRandScope rand(&m_rand[i]);
  if (!m_inbox[i].empty()) PostDelivered(i);
  // Only the bus posts into a running node's queue: when it posted
  // nothing, the queue is empty and the pass is OSPFWork alone.
  if (m_posted[i]) {
    m_nodes[i]->Step();
    m_posted[i] = false;
  } else {
    m_nodes[i]->Component()->OSPFWork();
  }
}

// Events come before deliveries, so a link or node they take down is already gone when due packets
// are checked. What the nodes send is flushed after the pass and reaches others in a later step.
void Network::Step() {
  RunDueEvents();
  DeliverDue();
  m_sentThisStep = 0;
  if (m_pool) {
    m_pool->Run(m_nodes.size(), m_stepNode);
  } else {
    for (size_t i = 0; i < m_nodes.size(); ++i) StepNode(i);
  }
  FlushOutgoing();
  ++m_steps;
  // Quiet means nothing sent, nothing in flight and nothing in m_pending. The check comes before
  // the clock moves on, so convergence carries this step's own time.
  AfterStep(m_sentThisStep == 0 && m_bus.InFlightCount() == 0 && m_pending.empty());
  m_nowMs += m_options.stepMs;
  // The virtual clock has 32 bits and wraps after about 49.7 days of network time; m_nowMs does
  // not.
  orvek::SetVirtualTime(static_cast<uint32_t>(m_nowMs));
  Progress();
}

// Virtual time moves in whole steps and may pass the end: with stepMs 10, RunFor(25) from 0 takes
// three steps and stops at 30.
void Network::RunFor(uint64_t ms) {
  if (!m_started) return;
  const uint64_t end = m_nowMs + ms;
  if (!m_options.realTime) {
    while (m_nowMs < end) Step();
    return;
  }
  // Real time: the nodes run themselves; this loop is the bus.
  const uint64_t begin = m_nowMs;
  // Moved back by the time already simulated, so m_nowMs carries on from `begin` and the pause
  // between two calls is not counted.
  const uint64_t t0 = WallNs() - begin * 1000000ull;
  uint64_t nextCheck = m_nowMs + 100;
  m_sentThisStep = 0;
  while (m_nowMs < end) {
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
    m_nowMs = (WallNs() - t0) / 1000000ull;
    RunDueEvents();
    FlushOutgoing();
    DeliverDue();
    // A window of at least 100 ms takes the place of a step here: it is quiet if nothing was sent
    // since the last check.
    if (m_nowMs >= nextCheck) {
      ++m_steps;
      AfterStep(m_sentThisStep == 0 && m_bus.InFlightCount() == 0 && m_pending.empty());
      m_sentThisStep = 0;
      nextCheck = m_nowMs + 100;
      Progress();
    }
  }
}

// Advances in small slices to stop soon after convergence. If the latest episode has already
// converged, its time is returned without running; at the limit the result is empty.
std::optional<uint64_t> Network::RunUntilConverged(uint64_t limitMs) {
  const uint64_t end = m_nowMs + limitMs;
  while (m_started && m_nowMs < end) {
    if (!m_episodes.empty() && m_episodes.back().convergedMs) break;
    RunFor(m_options.realTime ? 100 : m_options.stepMs);
  }
  if (m_episodes.empty()) return std::nullopt;
  return m_episodes.back().convergedMs;
}

void Network::Progress() {
  if (m_options.onStep) m_options.onStep(*this);
}

// Returns an empty list for an index out of range or a node that is not running. `count` goes in
// as the room available and comes back as the number of entries.
std::vector<std::pair<std::string, uint8_t>> Network::QueryRoute(int node, const std::string& dest,
                                                                 uint16_t capacity) {
  std::vector<std::pair<std::string, uint8_t>> out;
  if (node < 0 || static_cast<size_t>(node) >= m_nodes.size() || !m_running[node]) return out;
  std::vector<TRouteEntry> entries(capacity);
  uint16_t count = capacity;
  m_nodes[node]->Component()->QueryRoute(dest.c_str(), entries.data(), &count);
  if (count > capacity) count = capacity;  // never trust more than we gave
  for (uint16_t k = 0; k < count; ++k) {
    const TRouteEntry& e = entries[k];
    // A name that fills szName has no terminator, so the length is bounded by the array.
    out.emplace_back(std::string(e.szName, strnlen(e.szName, sizeof e.szName)), e.byFlag);
  }
  return out;
}

// A stopped node still gives one row per destination, each with no routes.
std::vector<RouteRow> Network::RouteTable(int node, uint16_t capacity) {
  std::vector<RouteRow> rows;
  const Topology& t = m_scenario.topo;
  for (size_t d = 0; d < t.nodes.size(); ++d) {
    if (static_cast<int>(d) == node) continue;
    rows.push_back({t.nodes[d].name, QueryRoute(node, t.nodes[d].name, capacity)});
  }
  return rows;
}

// 0xFFFFFFFF means there was no running node or manager to ask; otherwise the result is CallFunc's
// own.
uint32_t Network::CallManagement(int node, int32_t functionId, standin::MgrAnswer* out) {
  if (node < 0 || static_cast<size_t>(node) >= m_nodes.size() || !m_running[node] ||
      !m_nodes[node]->Manager())
    return 0xFFFFFFFFu;
  standin::MgrRequest req = standin::MgrRequest::ForFunction(functionId);
  return m_nodes[node]->Manager()->CallFunc(&req, out);
}

// Function 0 lists the functions a node offers. Columns are found by name, so their order does not
// matter; a failed call or a missing column gives an empty list.
std::vector<std::pair<int32_t, std::string>> Network::Functions(int node) {
  std::vector<std::pair<int32_t, std::string>> out;
  standin::MgrAnswer list;
  if (CallManagement(node, 0, &list) != 0) return out;
  int idCol = list.ColumnIndex("function_id"), nameCol = list.ColumnIndex("function_name");
  if (idCol < 0 || nameCol < 0) return out;
  for (size_t r = 0; r < list.RowCount(); ++r)
    out.emplace_back(list.IntAt(r, static_cast<size_t>(idCol)),
                     list.StringAt(r, static_cast<size_t>(nameCol)));
  return out;
}

// Asks the node for its list on each call and takes the first match. An empty result can mean an
// unknown name or a failed query.
std::optional<int32_t> Network::FunctionId(int node, const std::string& name) {
  for (const auto& [id, fn] : Functions(node))
    if (fn == name) return id;
  return std::nullopt;
}

}  // namespace sim
