// The control endpoint's requests: one JSON object in, one JSON object out
// (doc/daemon.md).
#pragma once

#include <chrono>
#include <cstddef>
#include <optional>

#include <nlohmann/json.hpp>

namespace busd {

class NodeDaemon;

// A recv that found nothing and may wait.
struct RecvWait {
  std::chrono::milliseconds timeout{0};
  size_t max = 100;
  bool countOnly = false;
};

// The reply, or nullopt with *wait set when the request is a recv that
// should wait for a message.
std::optional<nlohmann::json> HandleControl(NodeDaemon& node, const nlohmann::json& request,
                                            RecvWait* wait);
// The reply to a recv: up to `max` delivered messages, or only how many
// were taken.
nlohmann::json RecvReply(NodeDaemon& node, size_t max, bool countOnly);
// A reply as text; texts that are not UTF-8 are repaired, never refused.
std::string DumpReply(const nlohmann::json& reply);

}  // namespace busd
