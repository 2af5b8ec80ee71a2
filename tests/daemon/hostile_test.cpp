// What arrives from the network is not trusted: bad frames, impostors and a
// wrong node behind a peer's endpoint are refused, counted and logged, and
// the node carries on.
#include <zmq.hpp>

#include "daemon/frame.h"
#include "tests/daemon/bus_lab.h"

namespace busd_test {
namespace {

json Bad(BusLab& lab, size_t i) { return lab.Ask(i, {{"op", "status"}})["frames"]["bad"]; }

// The state of node i's link to its first peer, as its status gives it.
std::string FirstPeerState(BusLab& lab, size_t i) {
  json peers = lab.Ask(i, {{"op", "status"}}).value("peers", json::array());
  return peers.empty() ? "" : peers[0].value("state", "");
}

TEST(BusHostile, BadFramesAndImpostorsAreDroppedAndCounted) {
  BusLab lab(Shape(sim::Shape::kLine, 2));
  lab.StartAll();
  ASSERT_TRUE(WaitUntil([&] { return lab.FirstHop(0, lab.Node(1).name) == lab.Node(1).name; }, 30s));

  zmq::context_t ctx;
  zmq::socket_t raw(ctx, zmq::socket_type::dealer);
  raw.set(zmq::sockopt::linger, 0);
  raw.connect(lab.Node(0).listen);
  auto send = [&](const std::string& bytes) { raw.send(zmq::buffer(bytes), zmq::send_flags::none); };
  const std::string a = lab.Node(0).name;
  const std::string b = lab.Node(1).name;
  busd::Frame packet;
  packet.kind = busd::FrameKind::kPacket;
  packet.from = b;
  packet.fields = {{5, 0, int32_t{4}}};

  send(busd::EncodeFrame(packet));             // no hello on this connection yet
  send(std::string("\xc1 garbage", 9));        // not MessagePack
  send(std::string("\x93\x02\x02\xa1x", 5));   // version 2
  send(busd::EncodeFrame(busd::HelloFrame("stranger#1", a)));  // not a peer
  ASSERT_TRUE(WaitUntil([&] { return Bad(lab, 0).value("refused_hello", 0) == 1; }, 5s)) << Bad(lab, 0);
  zmq::message_t answer;
  ASSERT_TRUE(raw.recv(answer));
  busd::DecodeError error;
  std::optional<busd::Frame> refusal = busd::DecodeFrame(answer.to_string_view(), &error);
  ASSERT_TRUE(refusal);
  EXPECT_EQ(refusal->kind, busd::FrameKind::kRefuse);

  // Says hello as b, then speaks for someone else.
  send(busd::EncodeFrame(busd::HelloFrame(b, a)));
  packet.from = "other#1";
  send(busd::EncodeFrame(packet));
  ASSERT_TRUE(WaitUntil([&] { return Bad(lab, 0).value("wrong_sender", 0) == 1; }, 5s)) << Bad(lab, 0);
  const json bad = Bad(lab, 0);
  EXPECT_EQ(bad.value("unknown_sender", 0), 1) << bad;
  EXPECT_EQ(bad.value("malformed", 0), 1) << bad;
  EXPECT_EQ(bad.value("version", 0), 1) << bad;
  EXPECT_NE(lab.Log(0).find("frame dropped ("), std::string::npos);
  EXPECT_NE(lab.Log(0).find("hello from stranger#1 refused"), std::string::npos);

  // The real link is unharmed.
  raw.close();
  EXPECT_EQ(lab.FirstHop(0, b), b);
  EXPECT_TRUE(lab.Ask(1, {{"op", "status"}}).value("ok", false));
}

TEST(BusHostile, AWrongNodeBehindAPeersEndpointIsRefused) {
  BusLab lab(Shape(sim::Shape::kLine, 3));
  // n0 expects n1 at n2's endpoint.
  lab.RedirectPeer(0, 1, lab.Node(2).listen);
  lab.StartAll();
  ASSERT_TRUE(WaitUntil([&] { return FirstPeerState(lab, 0) == "refused"; }, 10s)) << lab.Log(0);
  EXPECT_NE(lab.Log(0).find("refused us"), std::string::npos) << lab.Log(0);
  EXPECT_NE(lab.Log(2).find("refused"), std::string::npos) << lab.Log(2);
  json nbr = lab.Ask(0, {{"op", "mgmt"}, {"func", "nbr"}});
  EXPECT_TRUE(nbr["answer"]["rows"].empty()) << nbr.dump();
}

TEST(BusHello, AnUnansweredHelloIsSaidAgain) {
  BusLab lab(Shape(sim::Shape::kLine, 2));
  // The test stands in for n1 at its endpoint and lets the first hello go.
  zmq::context_t ctx;
  zmq::socket_t fake(ctx, zmq::socket_type::router);
  fake.set(zmq::sockopt::linger, 0);
  fake.set(zmq::sockopt::rcvtimeo, 5000);
  fake.bind(lab.Node(1).listen);
  lab.Start(0);
  auto hello = [&](zmq::message_t* id) {
    zmq::message_t body;
    if (!fake.recv(*id) || !fake.recv(body)) return false;
    busd::DecodeError error;
    std::optional<busd::Frame> f = busd::DecodeFrame(body.to_string_view(), &error);
    return f && f->kind == busd::FrameKind::kHello && f->to == lab.Node(1).name;
  };
  zmq::message_t id;
  ASSERT_TRUE(hello(&id));  // not answered
  ASSERT_TRUE(hello(&id));
  const std::string welcome = busd::EncodeFrame(busd::WelcomeFrame(lab.Node(1).name));
  fake.send(id, zmq::send_flags::sndmore);
  fake.send(zmq::buffer(welcome), zmq::send_flags::none);
  EXPECT_TRUE(WaitUntil([&] { return FirstPeerState(lab, 0) == "up"; }, 5s)) << lab.Log(0);
}

}  // namespace
}  // namespace busd_test
