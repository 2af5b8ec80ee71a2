// A link whose connections are cut again and again: every cut is a
// neighbour down and, once reconnected, up; nothing accumulates.
//
// A cut reaches each node in steps (its connection closes, it reconnects,
// the peer answers its hello, the plug-in's work thread takes the neighbour
// events), and the two nodes take them at their own pace: every check
// waits for a state the node reaches only once all of its steps are done,
// read from one report where the parts must agree.
#include "tests/daemon/bus_lab.h"
#include "tests/daemon/tcp_relay.h"

namespace busd_test {
namespace {

// Generous: a loaded machine running the sanitizer build reconnects in
// well under a second, and a wait ends as soon as its state is reached.
constexpr auto kSettle = 30s;

// The node's one peer link from its status report, with the names in the
// plug-in's neighbour table from the same report beside it; an empty
// object when the node did not answer.
json LinkStatus(BusLab& lab, size_t i) {
  const json status = lab.Ask(i, {{"op", "status"}});
  const json peers = status.value("peers", json::array());
  if (peers.size() != 1) return json::object();
  json link = peers[0];
  link["neighbours"] = json::array();
  for (const json& n : status.value("neighbours", json::array())) link["neighbours"].push_back(n.value("name", ""));
  return link;
}

// The link is up for the `ups`-th time or later, and the plug-in's table
// holds the peer and nothing else.
bool UpWithNeighbour(const json& link, uint64_t ups) {
  return link.value("state", "") == "up" && link.value("ups", uint64_t{0}) >= ups &&
         link.value("neighbours", json::array()) == json::array({link.value("name", "")});
}

// The plug-in's neighbours made and dropped, {-1, -1} without an answer.
std::pair<int64_t, int64_t> NeighbourEvents(BusLab& lab, size_t i) {
  const json reply = lab.Ask(i, {{"op", "mgmt"}, {"func", "recv"}});
  const json rows = reply.value("answer", json::object()).value("rows", json::array());
  if (!reply.value("ok", false) || rows.size() != 1) return {-1, -1};
  return {rows[0].value("CreateNbrTimes", int64_t{-1}), rows[0].value("DeleteNbrTimes", int64_t{-1})};
}

TEST(BusFlap, FiftyCutsLeaveOneNeighbourAndNoLeakedDescriptors) {
  // Both directions of the link pass through relays.
  TcpRelay toB;
  TcpRelay toA;
  BusLab lab(Shape(sim::Shape::kLine, 2));
  toB.RelayTo(lab.Port(1));
  toA.RelayTo(lab.Port(0));
  lab.RedirectPeer(0, 1, "tcp://127.0.0.1:" + std::to_string(toB.Port()));
  lab.RedirectPeer(1, 0, "tcp://127.0.0.1:" + std::to_string(toA.Port()));
  lab.StartAll();
  json last[2];
  auto upAgain = [&](size_t i, uint64_t ups) {
    return WaitUntil([&] { return UpWithNeighbour(last[i] = LinkStatus(lab, i), ups); }, kSettle, 20ms);
  };
  ASSERT_TRUE(upAgain(0, 1) && upAgain(1, 1)) << last[0].dump() << "\n" << last[1].dump() << "\n" << lab.Log(0);

  constexpr int kCuts = 50;
  size_t fdsAfterFirst[2] = {0, 0};
  for (int cut = 1; cut <= kCuts; ++cut) {
    // Counted from what each node showed just before, so that a reconnection
    // of its own (a heartbeat lost on a loaded machine) cannot stand in for
    // the one this cut causes.
    const uint64_t before[2] = {last[0].value("ups", uint64_t{0}), last[1].value("ups", uint64_t{0})};
    ASSERT_TRUE(toB.Cut() && toA.Cut()) << "cut " << cut;
    ASSERT_TRUE(upAgain(0, before[0] + 1) && upAgain(1, before[1] + 1))
        << "cut " << cut << "\n" << last[0].dump() << "\n" << last[1].dump() << "\n" << lab.Log(0);
    if (cut == 1)
      for (size_t i = 0; i < 2; ++i) fdsAfterFirst[i] = lab.OpenFds(i);
  }
  for (size_t i = 0; i < 2; ++i) {
    SCOPED_TRACE("node " + std::to_string(i));
    // Every up and down the link counted has reached the plug-in, and its
    // table holds the one peer: a lost or doubled neighbour event never
    // gets here.
    std::pair<int64_t, int64_t> events;
    json link;
    const bool settled = WaitUntil(
        [&] {
          link = LinkStatus(lab, i);
          events = NeighbourEvents(lab, i);
          return UpWithNeighbour(link, 1) && events.first == link.value("ups", int64_t{0}) &&
                 events.second == link.value("downs", int64_t{0});
        },
        kSettle, 20ms);
    EXPECT_TRUE(settled) << link.dump() << "; made " << events.first << ", dropped " << events.second;
    EXPECT_EQ(link.value("ups", uint64_t{0}), link.value("downs", uint64_t{0}) + 1) << link.dump();
    EXPECT_GE(link.value("downs", uint64_t{0}), static_cast<uint64_t>(kCuts)) << link.dump();
    EXPECT_LE(lab.OpenFds(i), fdsAfterFirst[i] + 2);
  }
  EXPECT_GE(toB.Accepted(), kCuts + 1);
  EXPECT_GE(toA.Accepted(), kCuts + 1);
  // The link still carries the protocol: both nodes route to each other.
  EXPECT_TRUE(WaitUntil([&] { return lab.FirstHop(0, lab.Node(1).name) == lab.Node(1).name; }, 20s));
  EXPECT_TRUE(WaitUntil([&] { return lab.FirstHop(1, lab.Node(0).name) == lab.Node(0).name; }, 20s));
}

}  // namespace
}  // namespace busd_test
