// A link whose connections are cut again and again: every cut is a
// neighbour down and, once reconnected, up; nothing accumulates.
#include "tests/daemon/bus_lab.h"
#include "tests/daemon/tcp_relay.h"

namespace busd_test {
namespace {

json PeerStatus(BusLab& lab, size_t i) {
  json status = lab.Ask(i, {{"op", "status"}});
  return status.value("peers", json::array()).empty() ? json::object() : status["peers"][0];
}

int NeighbourCount(BusLab& lab, size_t i) {
  json reply = lab.Ask(i, {{"op", "mgmt"}, {"func", "nbr"}});
  return reply.value("ok", false) ? static_cast<int>(reply["answer"]["rows"].size()) : -1;
}

TEST(BusFlap, FiftyCutsLeaveOneNeighbourAndNoLeakedDescriptors) {
  BusLab lab(Shape(sim::Shape::kLine, 2));
  // Both directions of the link pass through relays.
  TcpRelay toB(lab.Port(1));
  TcpRelay toA(lab.Port(0));
  lab.RedirectPeer(0, 1, "tcp://127.0.0.1:" + std::to_string(toB.Port()));
  lab.RedirectPeer(1, 0, "tcp://127.0.0.1:" + std::to_string(toA.Port()));
  lab.StartAll();
  auto upAgain = [&](size_t i, uint64_t ups) {
    return WaitUntil(
        [&] {
          json p = PeerStatus(lab, i);
          return p.value("state", "") == "up" && p.value("ups", 0u) >= ups;
        },
        10s, 20ms);
  };
  ASSERT_TRUE(upAgain(0, 1) && upAgain(1, 1)) << lab.Log(0);

  constexpr int kCuts = 50;
  size_t fdsAfterFirst[2] = {0, 0};
  for (int cut = 1; cut <= kCuts; ++cut) {
    toB.Cut();
    toA.Cut();
    ASSERT_TRUE(upAgain(0, static_cast<uint64_t>(cut) + 1) && upAgain(1, static_cast<uint64_t>(cut) + 1))
        << "cut " << cut << "\n" << lab.Log(0);
    if (cut == 1)
      for (size_t i = 0; i < 2; ++i) fdsAfterFirst[i] = lab.OpenFds(i);
  }
  for (size_t i = 0; i < 2; ++i) {
    SCOPED_TRACE("node " + std::to_string(i));
    const json p = PeerStatus(lab, i);
    EXPECT_EQ(p["ups"].get<uint64_t>(), p["downs"].get<uint64_t>() + 1) << p.dump();
    EXPECT_GE(p["downs"].get<uint64_t>(), static_cast<uint64_t>(kCuts));
    EXPECT_EQ(NeighbourCount(lab, i), 1);
    EXPECT_LE(lab.OpenFds(i), fdsAfterFirst[i] + 2);
  }
  EXPECT_GE(toB.Accepted(), kCuts + 1);
  // The link still carries the protocol: both nodes route to each other.
  EXPECT_TRUE(WaitUntil([&] { return lab.FirstHop(0, lab.Node(1).name) == lab.Node(1).name; }, 20s));
}

}  // namespace
}  // namespace busd_test
