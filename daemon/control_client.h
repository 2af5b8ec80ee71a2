// A client of a node's control endpoint: one JSON request, one JSON reply,
// every wait bounded.
//
// Thread safety: one thread per client.
#pragma once

#include <optional>
#include <string>

#include <nlohmann/json.hpp>
#include <zmq.hpp>

namespace busd {

class ControlClient {
 public:
  explicit ControlClient(std::string endpoint);
  ControlClient(const ControlClient&) = delete;
  ControlClient& operator=(const ControlClient&) = delete;

  // The reply, or nullopt with *error when none came within timeoutMs or it
  // was not JSON. After a timeout the next request starts afresh.
  std::optional<nlohmann::json> Request(const nlohmann::json& request, int timeoutMs,
                                        std::string* error);
  const std::string& Endpoint() const { return m_endpoint; }

 private:
  void Connect();

  std::string m_endpoint;
  zmq::context_t m_ctx{1};
  zmq::socket_t m_socket;
};

}  // namespace busd
