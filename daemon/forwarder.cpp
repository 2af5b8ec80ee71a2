/*
 * Moves messages between the peers, the inbox and a window of ids sent from here. Send and OnApp
 * share HandOn for messages bound elsewhere and Deliver for local ones. Deliver collects receipt
 * ids by source; a full batch or Tick passes them to OnReceipt, which settles them in m_sent or
 * sends them one hop on, so a message to this node itself is confirmed by the same path. Tick must
 * run regularly, or partial batches stay unsent and overdue entries stay pending.
 */
#include "daemon/forwarder.h"

namespace busd {

const char* DropName(Drop reason) {
  switch (reason) {
    case Drop::kNoRoute: return "no_route";
    case Drop::kHopLimit: return "hop_limit";
    case Drop::kPeerDown: return "peer_down";
    case Drop::kQueueFull: return "queue_full";
    case Drop::kInboxFull: return "inbox_full";
    case Drop::kCount: break;
  }
  return "?";
}

Forwarder::Forwarder(std::string nodeName, std::string appName, RouteFn route, SendFn send,
                     Options options)
    : m_name(std::move(nodeName)),
      m_app(std::move(appName)),
      m_route(std::move(route)),
      m_send(std::move(send)),
      m_options(options) {}

Forwarder::Outcome Forwarder::Send(const std::string& dst, const std::string& app,
                                   std::string payload, uint32_t hopLimit) {
  Outcome out;
  // The id is used up even if the message is refused, and each path below calls Record once.
  // m_sent therefore holds consecutive ids, which lets OnReceipt find an entry by subtraction.
  AppMessage msg{m_name, m_nextId++, dst, app, hopLimit, std::move(payload)};
  out.id = msg.id;
  if (m_nPending >= m_options.pendingLimit) {
    out.drop = Drop::kQueueFull;
    Count(out.drop);
    Record(out.id, true);
    return out;
  }
  if (IsLocal(dst)) {
    out.via = "local";
  } else if (!HandOn(msg, &out.via, &out.drop)) {
    Record(out.id, true);
    return out;
  }
  out.ok = true;
  ++m_counters.sent;
  // Must come before Deliver, which may complete a receipt batch and look this id up at once.
  Record(out.id, false);
  if (out.via == "local") Deliver(std::move(msg));
  return out;
}

void Forwarder::Record(uint64_t id, bool settled) {
  if (m_sent.empty()) m_firstSent = id;
  m_sent.push_back({Clock::now() + m_options.confirmWithin, settled});
  if (!settled) ++m_nPending;
}

bool Forwarder::HandOn(AppMessage& msg, std::string* via, Drop* drop) {
  if (msg.hopsLeft == 0) {
    *drop = Drop::kHopLimit;
    Count(*drop);
    return false;
  }
  --msg.hopsLeft;
  const std::string hop = m_route(msg.dst);
  if (hop.empty()) {
    *drop = Drop::kNoRoute;
    Count(*drop);
    return false;
  }
  // The encoded bytes lie in a per-thread buffer that the next EncodeAppFrame call overwrites, so
  // m_send must not keep the view.
  switch (m_send(hop, EncodeAppFrame(m_name, msg))) {
    case SendResult::kSent:
      *via = hop;
      return true;
    case SendResult::kPeerDown:
      *drop = Drop::kPeerDown;
      break;
    case SendResult::kQueueFull:
      *drop = Drop::kQueueFull;
      break;
  }
  Count(*drop);
  return false;
}

void Forwarder::OnApp(AppMessage msg) {
  if (IsLocal(msg.dst)) {
    Deliver(std::move(msg));
    return;
  }
  std::string via;
  Drop drop;
  if (HandOn(msg, &via, &drop)) ++m_counters.forwarded;
}

void Forwarder::Deliver(AppMessage msg) {
  // A message refused here gets no receipt, so its source will count it as unconfirmed.
  if (m_inbox.size() >= m_options.inboxLimit) {
    Count(Drop::kInboxFull);
    return;
  }
  ++m_counters.delivered;
  std::vector<uint64_t>& batch = m_receipts[msg.src];
  batch.push_back(msg.id);
  // Keep receiptBatch at or below kMaxReceiptIds, since DecodeFrame refuses a longer list.
  if (batch.size() >= m_options.receiptBatch) {
    std::vector<uint64_t> ids;
    ids.swap(batch);
    SendReceipts(msg.src, std::move(ids));
  }
  m_inbox.push_back(std::move(msg));
}

void Forwarder::SendReceipts(const std::string& src, std::vector<uint64_t> ids) {
  Frame receipt;
  receipt.kind = FrameKind::kReceipt;
  receipt.from = m_name;
  receipt.to = src;
  receipt.hopsLeft = 32;
  receipt.ids = std::move(ids);
  OnReceipt(receipt);
}

void Forwarder::OnReceipt(const Frame& receipt) {
  if (receipt.to == m_name) {
    for (uint64_t id : receipt.ids) {
      // With m_firstSent 10 and three entries, ids 10 to 12 are found. 9 has already left the
      // window, and 13 gives 3, which is not below the size.
      if (id < m_firstSent || id - m_firstSent >= m_sent.size()) continue;
      Sent& s = m_sent[id - m_firstSent];
      // A repeated receipt would otherwise lower m_nPending twice.
      if (s.settled) continue;
      s.settled = true;
      --m_nPending;
      ++m_counters.confirmed;
    }
    return;
  }
  if (receipt.hopsLeft == 0) {
    ++m_counters.receiptsDropped;
    return;
  }
  Frame next = receipt;
  next.from = m_name;
  --next.hopsLeft;
  const std::string hop = m_route(receipt.to);
  if (hop.empty() || m_send(hop, EncodeFrame(next)) != SendResult::kSent) ++m_counters.receiptsDropped;
}

void Forwarder::Tick(Clock::time_point now) {
  for (auto& [src, ids] : m_receipts) {
    if (ids.empty()) continue;
    std::vector<uint64_t> batch;
    batch.swap(ids);
    SendReceipts(src, std::move(batch));
  }
  std::erase_if(m_receipts, [](const auto& entry) { return entry.second.empty(); });
  // Due times never fall along the deque, so the loop may stop at the first open entry that is not
  // overdue. Settled entries behind it wait their turn.
  while (!m_sent.empty() && (m_sent.front().settled || m_sent.front().due <= now)) {
    if (!m_sent.front().settled) {
      --m_nPending;
      ++m_counters.unconfirmed;
    }
    m_sent.pop_front();
    ++m_firstSent;
  }
}

std::vector<AppMessage> Forwarder::Take(size_t max) {
  std::vector<AppMessage> out;
  while (!m_inbox.empty() && out.size() < max) {
    out.push_back(std::move(m_inbox.front()));
    m_inbox.pop_front();
  }
  return out;
}

}  // namespace busd
