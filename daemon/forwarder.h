// Application messages, hop by hop: a message for this node (its name, or
// its application name) goes to the inbox; any other leaves through the
// first hop the plug-in's route query names, with its hop limit lowered.
// Every message that cannot go on is counted by reason. The destination
// sends receipts back to the source, which counts each message it sent as
// confirmed, or as unconfirmed when no receipt came in time.
//
// Thread safety: one thread (the daemon's).
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "daemon/frame.h"

namespace busd {

enum class Drop { kNoRoute, kHopLimit, kPeerDown, kQueueFull, kInboxFull, kCount };
const char* DropName(Drop reason);

// What handing a frame to a peer's connection gave.
enum class SendResult { kSent, kPeerDown, kQueueFull };

struct ForwardCounters {
  uint64_t sent = 0;       // originated here and handed on (or delivered here)
  uint64_t forwarded = 0;  // arrived and handed on
  uint64_t delivered = 0;  // put into the inbox
  uint64_t confirmed = 0;  // sent here, receipt received
  uint64_t unconfirmed = 0;  // sent here, no receipt in time
  std::array<uint64_t, static_cast<size_t>(Drop::kCount)> dropped{};
  uint64_t receiptsDropped = 0;
};

class Forwarder {
 public:
  using Clock = std::chrono::steady_clock;
  // First hop toward a destination: "" when there is none.
  using RouteFn = std::function<std::string(const std::string& dest)>;
  // Hands an encoded frame to a peer's connection.
  using SendFn = std::function<SendResult(const std::string& peer, std::string_view bytes)>;

  struct Options {
    size_t inboxLimit = 10000;
    size_t pendingLimit = 1u << 18;
    std::chrono::milliseconds confirmWithin{5000};
    size_t receiptBatch = 256;
  };

  Forwarder(std::string nodeName, std::string appName, RouteFn route, SendFn send,
            Options options);
  Forwarder(std::string nodeName, std::string appName, RouteFn route, SendFn send)
      : Forwarder(std::move(nodeName), std::move(appName), std::move(route), std::move(send),
                  Options{}) {}

  struct Outcome {
    bool ok = false;
    uint64_t id = 0;
    std::string via;  // the first hop, or "local"
    Drop drop = Drop::kNoRoute;
  };
  Outcome Send(const std::string& dst, const std::string& app, std::string payload,
               uint32_t hopLimit);
  void OnApp(AppMessage msg);
  void OnReceipt(const Frame& receipt);
  // Sends the batched receipts and counts overdue confirmations.
  void Tick(Clock::time_point now);

  // Up to `max` delivered messages, oldest first.
  std::vector<AppMessage> Take(size_t max);
  size_t InboxSize() const { return m_inbox.size(); }
  size_t Pending() const { return m_nPending; }
  const ForwardCounters& Counters() const { return m_counters; }
  bool IsLocal(const std::string& dst) const { return dst == m_name || dst == m_app; }

 private:
  // Hands on a message that is not for this node; the drop reason, or none.
  bool HandOn(AppMessage& msg, std::string* via, Drop* drop);
  // Records a message sent here (settled: refused, awaits nothing).
  void Record(uint64_t id, bool settled);
  void Deliver(AppMessage msg);
  void SendReceipts(const std::string& src, std::vector<uint64_t> ids);
  void Count(Drop reason) { ++m_counters.dropped[static_cast<size_t>(reason)]; }

  std::string m_name;
  std::string m_app;
  RouteFn m_route;
  SendFn m_send;
  Options m_options;
  uint64_t m_nextId = 1;
  ForwardCounters m_counters;
  std::deque<AppMessage> m_inbox;
  // Every id sent here from m_firstSent on, in order: when its receipt is
  // overdue, and whether it is settled (confirmed, or refused at once).
  struct Sent {
    Clock::time_point due;
    bool settled;
  };
  std::deque<Sent> m_sent;
  uint64_t m_firstSent = 1;
  size_t m_nPending = 0;
  std::map<std::string, std::vector<uint64_t>> m_receipts;  // by source
};

}  // namespace busd
