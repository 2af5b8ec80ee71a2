// Forwarding decisions with a scripted route table and connections.
#include <gtest/gtest.h>

#include <map>

#include "daemon/forwarder.h"

namespace busd {
namespace {

// Scripted surroundings for a Forwarder. The callbacks from Make hold a pointer to this object and
// read the maps at each call, so a Net must outlive its Forwarder and stay where it is; the tests
// declare it first for that reason.
struct Net {
  std::map<std::string, std::string> routes;      // destination -> first hop
  std::map<std::string, SendResult> links;        // peer -> what sending gives
  std::vector<std::pair<std::string, Frame>> sent;

  Forwarder Make(Forwarder::Options options = {}) {
    return Forwarder(
        "me#1", "me",
        [this](const std::string& dest) {
          auto it = routes.find(dest);
          // An empty first hop is how the route callback says there is no route.
          return it == routes.end() ? std::string() : it->second;
        },
        [this](const std::string& peer, std::string_view bytes) {
          auto it = links.find(peer);
          // A peer missing from links counts as down, so a test gets kPeerDown by leaving the peer
          // out.
          const SendResult r = it == links.end() ? SendResult::kPeerDown : it->second;
          DecodeError error;
          // Decoded before the result is looked at, so even a frame whose sending is refused must
          // be well formed; only frames that went out are recorded.
          std::optional<Frame> f = DecodeFrame(bytes, &error);
          EXPECT_TRUE(f) << DecodeErrorName(error);
          if (r == SendResult::kSent && f) sent.emplace_back(peer, *f);
          return r;
        },
        options);
  }
};

uint64_t Dropped(const Forwarder& f, Drop reason) { return f.Counters().dropped[static_cast<size_t>(reason)]; }

TEST(Forwarder, SendsByTheFirstHopAndCountsEveryRefusal) {
  Net net;
  net.routes = {{"far#1", "b#1"}, {"svc", "c#1"}, {"gone#1", "d#1"}, {"busy#1", "e#1"}};
  net.links = {{"b#1", SendResult::kSent}, {"c#1", SendResult::kSent}, {"e#1", SendResult::kQueueFull}};
  Forwarder f = net.Make();

  Forwarder::Outcome out = f.Send("far#1", "chat", "hi", 4);
  EXPECT_TRUE(out.ok);
  EXPECT_EQ(out.via, "b#1");
  ASSERT_EQ(net.sent.size(), 1u);
  // The message was sent with 4 hops and leaves with 3: the first hop is already paid for.
  EXPECT_EQ(net.sent[0].second.app, (AppMessage{"me#1", out.id, "far#1", "chat", 3, "hi"}));
  EXPECT_EQ(f.Send("svc", "", "", 4).via, "c#1");  // an application name is routed too

  const struct {
    const char* dst;
    uint32_t hops;
    // Each row fails for one reason: nowhere#1 has no route, d#1 is not in links, e#1 has a full
    // queue, and far#1 has a working route but no hops to spend.
    Drop drop;
  } refusals[] = {{"nowhere#1", 4, Drop::kNoRoute},
                  {"gone#1", 4, Drop::kPeerDown},
                  {"busy#1", 4, Drop::kQueueFull},
                  {"far#1", 0, Drop::kHopLimit}};
  for (const auto& r : refusals) {
    SCOPED_TRACE(r.dst);
    // The counters run on through the whole test, so each row checks the increase, not the total.
    const uint64_t before = Dropped(f, r.drop);
    Forwarder::Outcome o = f.Send(r.dst, "", "", r.hops);
    EXPECT_FALSE(o.ok);
    EXPECT_EQ(o.drop, r.drop);
    EXPECT_EQ(Dropped(f, r.drop), before + 1);
  }
  EXPECT_EQ(f.Counters().sent, 2u);
  // The messages to far#1 and svc, which were sent and have had no receipt.
  EXPECT_EQ(f.Pending(), 2u);  // refused messages await no receipt
}

TEST(Forwarder, DeliversLocallyAndConfirmsThroughReceipts) {
  Net net;
  net.routes = {{"src#1", "b#1"}};
  net.links = {{"b#1", SendResult::kSent}};
  Forwarder::Options options;
  options.inboxLimit = 2;
  Forwarder f = net.Make(options);

  // Sent to itself, by node name and by application name.
  EXPECT_EQ(f.Send("me#1", "a", "1", 4).via, "local");
  // The bare application name "me" is local as well, although no route for it is scripted.
  EXPECT_EQ(f.Send("me", "a", "2", 4).via, "local");
  // The confirmations are looked at only after a Tick, also for messages a node sends to itself.
  f.Tick(Forwarder::Clock::now());
  EXPECT_EQ(f.Counters().confirmed, 2u);
  EXPECT_EQ(f.Pending(), 0u);

  // From elsewhere; the inbox takes two, the third is counted, not receipted.
  f.Take(10);
  // The inbox was just emptied and holds two: ids 10 and 11 fit, 12 finds it full.
  for (uint64_t id : {10, 11, 12}) f.OnApp(AppMessage{"src#1", id, "me#1", "a", 5, ""});
  EXPECT_EQ(f.Counters().delivered, 4u);  // the two sent to itself, and two of these
  EXPECT_EQ(Dropped(f, Drop::kInboxFull), 1u);
  f.Tick(Forwarder::Clock::now());
  ASSERT_EQ(net.sent.size(), 1u);
  EXPECT_EQ(net.sent[0].first, "b#1");
  EXPECT_EQ(net.sent[0].second.kind, FrameKind::kReceipt);
  EXPECT_EQ(net.sent[0].second.to, "src#1");
  // One frame confirms both messages. Id 12 must be absent, or its sender would count a dropped
  // message as delivered.
  EXPECT_EQ(net.sent[0].second.ids, (std::vector<uint64_t>{10, 11}));
  std::vector<AppMessage> got = f.Take(10);
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[0].id, 10u);
  EXPECT_EQ(got[1].id, 11u);
}

TEST(Forwarder, PassesMessagesAndReceiptsOnAndCountsTheUnconfirmed) {
  Net net;
  net.routes = {{"far#1", "b#1"}, {"src#1", "b#1"}};
  net.links = {{"b#1", SendResult::kSent}};
  Forwarder::Options options;
  // With no time allowed, a Tick one millisecond ahead finds the message overdue and the test need
  // not sleep.
  options.confirmWithin = std::chrono::milliseconds(0);
  Forwarder f = net.Make(options);

  f.OnApp(AppMessage{"src#1", 1, "far#1", "", 3, "x"});
  // Arrives with 0 hops left, so it cannot go on; the one before arrives with 3 and leaves with 2.
  f.OnApp(AppMessage{"src#1", 2, "far#1", "", 0, "x"});
  EXPECT_EQ(f.Counters().forwarded, 1u);
  EXPECT_EQ(Dropped(f, Drop::kHopLimit), 1u);
  ASSERT_EQ(net.sent.size(), 1u);
  EXPECT_EQ(net.sent[0].second.app.hopsLeft, 2u);
  // The frame names the node that passes it on, not src#1, where the message began.
  EXPECT_EQ(net.sent[0].second.from, "me#1");

  Frame receipt;
  receipt.kind = FrameKind::kReceipt;
  receipt.from = "far#1";
  receipt.to = "src#1";
  receipt.ids = {1};
  // Receipts spend hops as messages do: 2 becomes 1, and with 0 the receipt is dropped under a
  // counter of its own.
  receipt.hopsLeft = 2;
  f.OnReceipt(receipt);
  ASSERT_EQ(net.sent.size(), 2u);
  EXPECT_EQ(net.sent[1].second.hopsLeft, 1u);
  receipt.hopsLeft = 0;
  f.OnReceipt(receipt);
  EXPECT_EQ(f.Counters().receiptsDropped, 1u);

  // No receipt in time: unconfirmed, and a late one changes nothing.
  const uint64_t id = f.Send("far#1", "", "", 4).id;
  // The time is an argument, so the deadline passes by handing in a later one.
  f.Tick(Forwarder::Clock::now() + std::chrono::milliseconds(1));
  EXPECT_EQ(f.Counters().unconfirmed, 1u);
  receipt.to = "me#1";
  receipt.ids = {id};
  f.OnReceipt(receipt);
  EXPECT_EQ(f.Counters().confirmed, 0u);
}

}  // namespace
}  // namespace busd
