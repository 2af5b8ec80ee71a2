/*
 * Sends JSON requests over a ZeroMQ REQ socket that allows one request at a time, and replaces the
 * socket whenever an exchange breaks off.
 */
#include "daemon/control_client.h"

namespace busd {

ControlClient::ControlClient(std::string endpoint) : m_endpoint(std::move(endpoint)) { Connect(); }

void ControlClient::Connect() {
  m_socket = zmq::socket_t(m_ctx, zmq::socket_type::req);
  // Closing the socket then discards an unsent request, so neither Connect's replacement nor the
  // context's end blocks on an unreachable node.
  m_socket.set(zmq::sockopt::linger, 0);
  m_socket.connect(m_endpoint);
}

std::optional<nlohmann::json> ControlClient::Request(const nlohmann::json& request, int timeoutMs,
                                                     std::string* error) {
  try {
    m_socket.send(zmq::buffer(request.dump()), zmq::send_flags::none);
    zmq::pollitem_t item{m_socket.handle(), 0, ZMQ_POLLIN, 0};
    zmq::poll(&item, 1, std::chrono::milliseconds(timeoutMs));
    zmq::message_t reply;
    if (!(item.revents & ZMQ_POLLIN) || !m_socket.recv(reply, zmq::recv_flags::dontwait)) {
      *error = "no answer from " + m_endpoint + " within " + std::to_string(timeoutMs) + " ms";
      Connect();  // a REQ socket that got no reply cannot send again
      return std::nullopt;
    }
    nlohmann::json doc = nlohmann::json::parse(reply.to_string_view(), nullptr, false);
    if (doc.is_discarded()) {
      *error = "the answer from " + m_endpoint + " is not JSON";
      // No Connect here: the reply did arrive, so the REQ socket may send again.
      return std::nullopt;
    }
    return doc;
  } catch (const zmq::error_t& e) {
    *error = m_endpoint + ": " + e.what();
    Connect();
    return std::nullopt;
  }
}

}  // namespace busd
