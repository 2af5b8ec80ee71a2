// Scripted events, the bus's own delayed neighbour-downs, and the
// episodes they start.
#include "host_standin/bus_messages.h"
#include "simulator/network.h"

namespace sim {

// Takes node i out of the network: a graceful stop gets its last messages onto the bus, a crash is
// muted, and then both are marked as gone, have their links' downs scheduled and are unloaded. It
// does nothing for a node that is not running, so a node cannot go twice.
void Network::NodeGone(int i, bool graceful) {
  if (!m_running[i]) return;
  standin::LoadedNode* node = m_nodes[i].get();
  if (graceful) {
    NodeRandScope rand(&m_rand[i]);
    node->Stop();  // posts the withdrawal into the node's own queue
    // Under the virtual clock no work thread takes it: hand it over here,
    // as the work loop would in its last passes.
    if (!m_options.realTime) node->DrainQueue();
    FlushOutgoing();
  } else {
    // Set before the unload below, so that anything the copy sends while it is being torn down is
    // dropped.
    m_muted[i] = true;
  }
  // The links stay in m_linkActive for now. With detectMs at 1000, a node that goes at 5000 leaves
  // entries due at 6000, and RunDueEvents or a restart takes them from there.
  m_running[i] = false;
  // The bus notices the node is gone a little later; a graceful stop's
  // withdrawal is on its way to the peers before they are told.
  for (int l : m_nodeLinks[i])
    if (m_linkActive[l]) m_pending.push_back({m_nowMs + m_options.detectMs, i, l});
  UnloadNode(i);
}

// Each break leaves only the switch, so an ignored or failed event is still recorded with its
// remark and still counts as a disturbance.
void Network::Apply(const Event& e) {
  const Topology& t = m_scenario.topo;
  std::string text = std::string(EventKindName(e.kind)) + (e.node.empty() ? "" : " " + e.node) +
                     (e.peer.empty() ? "" : " " + e.peer);
  auto node = [&](const std::string& name) { return t.IndexOf(name); };
  auto plugin = [&](int i) { return i >= 0 && t.nodes[i].RunsPlugin(); };
  switch (e.kind) {
    case EventKind::kLinkDown:
    case EventKind::kLinkUp: {
      int a = node(e.node), b = node(e.peer);
      int l = (a < 0 || b < 0) ? -1 : LinkBetween(a, b);
      if (l < 0) {
        text += " (no such link: ignored)";
        break;
      }
      if (e.kind == EventKind::kLinkDown) {
        m_linkUp[l] = false;
        if (m_linkActive[l]) LinkDeactivated(l, -1);
      } else {
        m_linkUp[l] = true;
        // A link declared up while one end is absent only has its flag set here; the kStart case
        // activates it once that end runs.
        if (!m_linkActive[l] && IsLinkActive(l)) LinkActivated(l);
      }
      break;
    }
    case EventKind::kStop:
    case EventKind::kCrash: {
      int i = node(e.node);
      if (!plugin(i) || !m_running[i]) {
        text += " (not running: ignored)";
        break;
      }
      NodeGone(i, e.kind == EventKind::kStop);
      break;
    }
    case EventKind::kStart: {
      int i = node(e.node);
      if (!plugin(i) || m_running[i]) {
        text += " (already running or no plug-in: ignored)";
        break;
      }
      // Peers still believing in the old copy hear of its end first.
      for (auto it = m_pending.begin(); it != m_pending.end();) {
        // A restart within detectMs finds the old downs still waiting. Left in place, the link
        // would still count as active, so the new copy would get no LinkActivated below, and the
        // late down would then cut the link under it.
        if (it->node == i) {
          if (m_linkActive[it->link]) LinkDeactivated(it->link, i);
          it = m_pending.erase(it);
        } else {
          ++it;
        }
      }
      std::string why;
      if (!LoadNode(i, &why)) {
        text += " (failed: " + why + ")";
        break;
      }
      for (int l : m_nodeLinks[i])
        if (!m_linkActive[l] && IsLinkActive(l)) LinkActivated(l);
      break;
    }
    case EventKind::kGroupFlag: {
      int i = node(e.node);
      text += " " + std::to_string(e.index) + " " + std::to_string(e.value);
      if (!plugin(i) || !m_running[i]) {
        text += " (not running: ignored)";
        break;
      }
      if (standin::StandinMessage* msg = standin::MakeGroupFlag(e.index, e.value)) {
        std::string d = std::to_string(e.index) + "=" + std::to_string(e.value);
        // The digest takes the flag as text, so index 3 with value 1 goes in as "3=1".
        m_digest.Add(m_nowMs, "bus", t.nodes[i].name, kMsgGroupFlag,
                     reinterpret_cast<const uint8_t*>(d.data()), d.size());
        ++m_stats.events;
        m_nodes[i]->Post(msg);
        m_posted[i] = true;
      }
      break;
    }
    case EventKind::kFaults: {
      if (e.node.empty()) {
        // An event without a node sets the plan of every link; the plan replaces the earlier one
        // as a whole.
        std::fill(m_linkFaults.begin(), m_linkFaults.end(), e.faults);
        text += " *";
      } else {
        int a = node(e.node), b = node(e.peer);
        int l = (a < 0 || b < 0) ? -1 : LinkBetween(a, b);
        if (l < 0) {
          text += " (no such link: ignored)";
          break;
        }
        m_linkFaults[l] = e.faults;
      }
      break;
    }
  }
  m_executed.push_back({m_nowMs, text});
  Disturbed(text);
}

// Delayed downs run before scripted events, so a down scheduled by an event of this call waits for
// the next call even when detectMs is 0. The event loop stops at the first event not yet due,
// which relies on the scenario's events being ordered by time.
void Network::RunDueEvents() {
  for (size_t k = 0; k < m_pending.size();) {
    if (m_pending[k].atMs <= m_nowMs) {
      // Copied because the erase moves the later entries down; k stays put to look at the one that
      // takes this place.
      Pending p = m_pending[k];
      m_pending.erase(m_pending.begin() + static_cast<long>(k));
      if (m_linkActive[p.link]) LinkDeactivated(p.link, p.node);
    } else {
      ++k;
    }
  }
  while (m_nextEvent < m_scenario.events.size() &&
         m_scenario.events[m_nextEvent].atMs <= m_nowMs)
    Apply(m_scenario.events[m_nextEvent++]);
}

// Keeps at most one episode open. If a link down at 2000 is followed by a stop at 2500 before
// convergence, the episode keeps 2000 as its start and the stop is appended to its cause.
void Network::Disturbed(const std::string& cause) {
  if (!m_episodes.empty() && !m_episodes.back().convergedMs) {
    m_episodes.back().cause += "; " + cause;
    return;
  }
  m_episodes.push_back({m_nowMs, cause, std::nullopt});
}

}  // namespace sim
