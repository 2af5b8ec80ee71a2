// A small bus for several loaded copies of the plug-in, under the virtual
// clock: nothing inside the plug-in is replaced.
//
//   - Each node is its own copy of libospf.so (standin::LoadedNode), named
//     "<app>#<id>", configured through its "plugin" → "args" node, started.
//   - A node's outgoing packet messages (field 30 = destination, field 8 =
//     the packet) are carried to the destination's PostMessage as a packet
//     from the sender, as the host's bus would. Registration messages are
//     dropped (under the virtual clock the register thread never runs).
//   - Neighbour events are posted as the host reports them (type 3: field
//     30 the peer, 100 position 2 the plug-in type it came through, 101 the
//     role, 103 up or down).
//   - Pass(): every node drains its queue into DealMessage and runs one
//     OSPFWork pass; then the packets sent in that pass are delivered, so a
//     packet takes one pass; then the virtual clock advances.
//   - A seeded generator drops, duplicates and reorders packets in flight;
//     LoseIf() loses chosen packets.
//   - A destination that is no node is a peer played by hand: what is sent
//     to it is kept (Unrouted) and it speaks through Inject().
//
// State is read through the management interface ("GetTopo", "GetRetransNum",
// "GetAgingLsaNum", "RecvPackets", "SendPackets") and the log service.
// Thread safety: one test thread; the virtual clock is process-wide.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <random>
#include <string>
#include <vector>

#include "host_standin/bus_messages.h"
#include "host_standin/loaded_node.h"
#include "host_standin/mgr_answer.h"
#include "host_standin/mgr_request.h"
#include "runtime/clock.h"
#include "tests/protocol/wire_build.h"

namespace prototest {

// One LSA row of a node's "GetTopo" report.
struct TopoRow {
  uint32_t seq = 0;
  uint32_t checksum = 0;
  uint32_t bin = 0;
  std::string parents;  // "a#1,b#1,"
  std::string subars;
};
using Topo = std::map<std::string, TopoRow>;

struct Sent {
  std::string from;
  std::string to;
  Bytes bytes;
};

struct BusFaults {
  double drop = 0;       // probability that a packet is lost
  double duplicate = 0;  // probability that a delivered packet arrives twice
  bool reorder = false;  // shuffle each pass's packets before delivery
};

class Bus {
 public:
  explicit Bus(uint32_t seed = 1) : m_rng(seed), m_bWasVirtual(orvek::IsVirtualClock()) {
    orvek::UseVirtualClock(true);
    orvek::SetVirtualTime(0);
  }
  ~Bus() {
    for (auto& f : m_inFlight) f.msg->Release();
    m_inFlight.clear();
    m_nodes.clear();  // shut down and unload every copy
    orvek::UseVirtualClock(m_bWasVirtual);
  }
  Bus(const Bus&) = delete;
  Bus& operator=(const Bus&) = delete;

  // Loads, brings up and starts "<app>#<id>" with these "args" settings.
  standin::LoadedNode& AddNode(const std::string& app, const std::string& id = "1",
                               const std::map<std::string, std::string>& args = {}) {
    const std::string name = app + "#" + id;
    m_order.push_back(name);
    return Load(app, id, args);
  }
  // The node comes back as a process that restarts does: its copy is
  // unloaded and a fresh one loaded and started, knowing nothing. Its
  // neighbours are told nothing; Connect it again.
  standin::LoadedNode& Restart(const std::string& name,
                               const std::map<std::string, std::string>& args = {}) {
    const size_t hash = name.find('#');
    m_nodes.erase(name);
    return Load(name.substr(0, hash), name.substr(hash + 1), args);
  }

  standin::LoadedNode& Node(const std::string& name) { return *m_nodes.at(name).node; }
  bool HasNode(const std::string& name) const { return m_nodes.count(name) != 0; }
  const std::vector<std::string>& Names() const { return m_order; }

  // `server` sees `client` as a client (role 1) and owes it the first DDP;
  // `client` sees `server` as a server (role 0).
  void Connect(const std::string& server, const std::string& client,
               const char* typeAtServer = "o2", const char* typeAtClient = "o2") {
    NeighbourUp(server, client, 1, typeAtServer);
    NeighbourUp(client, server, 0, typeAtClient);
  }
  void Disconnect(const std::string& a, const std::string& b) {
    NeighbourDown(a, b);
    NeighbourDown(b, a);
  }
  void NeighbourUp(const std::string& at, const std::string& peer, int role,
                   const char* type = "o2") {
    Node(at).Post(standin::MakeNeighbourEvent(peer.c_str(), type, role, false));
  }
  void NeighbourDown(const std::string& at, const std::string& peer) {
    Node(at).Post(standin::MakeNeighbourEvent(peer.c_str(), "o2", 0, true));
  }

  // A packet for `to` as if `from` had sent it.
  void Inject(const std::string& from, const std::string& to, const Bytes& bytes) {
    Node(to).Post(standin::MakePacketMessage(from.c_str(), bytes.data(),
                                             static_cast<int32_t>(bytes.size())));
  }

  void SetFaults(const BusFaults& faults) { m_faults = faults; }
  // Every packet between nodes for which `lose` holds is lost as it is sent.
  using LossRule = std::function<bool(const Sent&)>;
  void LoseIf(LossRule lose) { m_lose = std::move(lose); }
  int64_t Dropped() const { return m_nDropped; }
  int64_t Duplicated() const { return m_nDuplicated; }
  // A frozen node is not stepped, and packets to it are lost: a crash.
  void Freeze(const std::string& name, bool frozen = true) { m_nodes.at(name).frozen = frozen; }

  void Pass(uint32_t ms = 100) {
    for (const auto& name : m_order) {
      Entry& e = m_nodes.at(name);
      if (!e.frozen) e.node->Step();
    }
    Deliver();
    orvek::AdvanceVirtualTime(ms);
  }
  void Run(int passes, uint32_t ms = 100) {
    for (int i = 0; i < passes; ++i) Pass(ms);
  }
  // Runs passes until done() holds (tested after every `every` passes, so
  // what was posted before the call has been handled); false when maxPasses
  // went by first.
  bool RunUntil(const std::function<bool()>& done, int maxPasses, uint32_t ms = 100,
                int every = 10) {
    for (int i = 1; i <= maxPasses; ++i) {
      Pass(ms);
      if (i % every == 0 && done()) return true;
    }
    return done();
  }

  // Every packet sent to a destination that is no node, oldest first.
  const std::vector<Sent>& Unrouted() const { return m_unrouted; }
  void ClearUnrouted() { m_unrouted.clear(); }
  // Every packet sent between nodes while recording is on.
  void Record(bool on) { m_bRecord = on; }
  const std::vector<Sent>& Traffic() const { return m_traffic; }

  // --- Views through the management interface ---

  standin::MgrAnswer Call(const std::string& name, int32_t functionId) {
    standin::MgrAnswer answer;
    standin::MgrRequest request = standin::MgrRequest::ForFunction(functionId);
    Node(name).Manager()->CallFunc(&request, &answer);
    return answer;
  }
  Topo TopoOf(const std::string& name) {
    standin::MgrAnswer a = Call(name, 1);
    Topo out;
    const int cName = a.ColumnIndex("appname"), cSeq = a.ColumnIndex("sqo_no"),
              cSum = a.ColumnIndex("checknum"), cBin = a.ColumnIndex("age"),
              cPar = a.ColumnIndex("parent"), cSub = a.ColumnIndex("subar");
    for (size_t r = 0; r < a.RowCount(); ++r) {
      TopoRow row;
      row.seq = static_cast<uint32_t>(a.IntAt(r, cSeq));
      row.checksum = static_cast<uint32_t>(a.IntAt(r, cSum));
      row.bin = static_cast<uint32_t>(a.IntAt(r, cBin));
      row.parents = a.StringAt(r, cPar);
      row.subars = a.StringAt(r, cSub);
      out[a.StringAt(r, cName)] = row;
    }
    return out;
  }
  // Retransmission and request entries over all of a node's neighbours.
  std::pair<int32_t, int32_t> Backlog(const std::string& name) {
    standin::MgrAnswer a = Call(name, 7);
    return {a.IntAt(0, 0), a.IntAt(0, 1)};
  }
  int32_t AgedOut(const std::string& name) { return Call(name, 11).IntAt(0, 0); }
  // A counter of "RecvPackets" (9) or "SendPackets" (10) by its report key.
  int32_t Counter(const std::string& name, int32_t functionId, const std::string& key) {
    standin::MgrAnswer a = Call(name, functionId);
    const int c = a.ColumnIndex(key);
    return c < 0 ? -1 : a.IntAt(0, static_cast<size_t>(c));
  }
  // First hops towards `destination`, as the node answers a route query.
  std::vector<std::string> Route(const std::string& name, const std::string& destination) {
    TRouteEntry entries[8] = {};
    uint16_t count = 8;
    Node(name).Component()->QueryRoute(destination.c_str(), entries, &count);
    std::vector<std::string> out;
    for (uint16_t i = 0; i < count; ++i) out.emplace_back(entries[i].szName);
    return out;
  }

  // Every node of `members` holds every member's LSA with the sequence
  // number and checksum its originator holds, and every retransmission and
  // request list is empty. Why not, in *why.
  bool Converged(const std::vector<std::string>& members, std::string* why = nullptr) {
    std::map<std::string, Topo> topo;
    for (const auto& n : members) topo[n] = TopoOf(n);
    for (const auto& origin : members) {
      auto own = topo[origin].find(origin);
      if (own == topo[origin].end()) return Fail(why, origin + " lacks its own LSA");
      for (const auto& n : members) {
        auto it = topo[n].find(origin);
        if (it == topo[n].end()) return Fail(why, n + " lacks " + origin);
        if (it->second.seq != own->second.seq || it->second.checksum != own->second.checksum) {
          return Fail(why, n + " holds " + origin + " seq " + std::to_string(it->second.seq) +
                               ", the originator " + std::to_string(own->second.seq));
        }
      }
    }
    for (const auto& n : members) {
      auto [retrans, requests] = Backlog(n);
      if (retrans != 0 || requests != 0) {
        return Fail(why, n + " backlog " + std::to_string(retrans) + "/" +
                             std::to_string(requests));
      }
    }
    return true;
  }
  bool Converged() { return Converged(m_order); }

 private:
  struct Entry {
    std::unique_ptr<standin::LoadedNode> node;
    bool frozen = false;
  };
  struct Flight {
    std::string from;
    std::string to;
    IEsbMessage* msg;
  };

  standin::LoadedNode& Load(const std::string& app, const std::string& id,
                            const std::map<std::string, std::string>& args) {
    standin::NodeSetup setup = standin::NodeSetup::Named(app, id);
    for (const auto& [k, v] : args) setup.plugin->Child("args").SetAttr(k, v);
    std::string error;
    auto node = standin::LoadedNode::Create(OSPF_PLUGIN_PATH, std::move(setup), &error);
    EXPECT_NE(node, nullptr) << error;
    if (!node) std::abort();
    const std::string name = app + "#" + id;
    node->Output().SetHandler(
        [this, name](IEsbMessage* msg, IKnown*) { return Carry(name, msg); });
    node->Start();
    standin::LoadedNode& ref = *node;
    m_nodes[name] = Entry{std::move(node), false};
    return ref;
  }

  static bool Fail(std::string* why, const std::string& text) {
    if (why) *why = text;
    return false;
  }

  // The output handler of node `from`: takes every message it sends.
  int32_t Carry(const std::string& from, IEsbMessage* msg) {
    const int32_t type = msg->GetItem(kTagType)->GetInt(0);
    if (type == kMsgPacket) {
      const std::string to = msg->GetItem(kTagPeer)->GetString(0);
      int32_t len = 0;
      const void* raw = msg->GetItem(kTagPacket)->GetRaw(&len, 0);
      const auto* p = static_cast<const uint8_t*>(raw);
      Bytes bytes(p, p + (len > 0 ? len : 0));
      if (!HasNode(to)) {
        m_unrouted.push_back({from, to, bytes});
      } else {
        if (m_bRecord) m_traffic.push_back({from, to, bytes});
        if (m_lose && m_lose(Sent{from, to, bytes})) {
          ++m_nDropped;
          msg->Release();
          return 0;
        }
        IEsbMessage* carried =
            standin::MakePacketMessage(from.c_str(), bytes.data(), static_cast<int32_t>(bytes.size()));
        if (carried) m_inFlight.push_back({from, to, carried});
      }
    }
    msg->Release();
    return 0;
  }

  void Deliver() {
    std::vector<Flight> batch;
    batch.swap(m_inFlight);
    if (m_faults.reorder) std::shuffle(batch.begin(), batch.end(), m_rng);
    std::uniform_real_distribution<double> coin(0.0, 1.0);
    for (Flight& f : batch) {
      Entry& dest = m_nodes.at(f.to);
      const bool lost = dest.frozen || m_nodes.at(f.from).frozen ||
                        (m_faults.drop > 0 && coin(m_rng) < m_faults.drop);
      if (lost) {
        ++m_nDropped;
        f.msg->Release();
        continue;
      }
      if (m_faults.duplicate > 0 && coin(m_rng) < m_faults.duplicate) {
        if (auto* copy = standin::AsStandin(f.msg)->Clone()) {
          ++m_nDuplicated;
          dest.node->Post(copy);
        }
      }
      dest.node->Post(f.msg);
    }
  }

  std::mt19937 m_rng;
  bool m_bWasVirtual;
  BusFaults m_faults;
  LossRule m_lose;
  std::map<std::string, Entry> m_nodes;
  std::vector<std::string> m_order;
  std::vector<Flight> m_inFlight;
  std::vector<Sent> m_unrouted;
  std::vector<Sent> m_traffic;
  bool m_bRecord = false;
  int64_t m_nDropped = 0;
  int64_t m_nDuplicated = 0;
};

// Packets of one kind in a list of sent packets.
inline std::vector<Parsed> PacketsOf(const std::vector<Sent>& sent, const std::string& from,
                                     const std::string& to, uint8_t type) {
  std::vector<Parsed> out;
  for (const auto& s : sent) {
    if (s.from != from || s.to != to) continue;
    Parsed p = ParsePacket(s.bytes);
    if (p.ok && p.type == type) out.push_back(p);
  }
  return out;
}

}  // namespace prototest
