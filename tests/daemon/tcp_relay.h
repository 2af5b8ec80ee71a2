// A TCP relay on 127.0.0.1 between a node and the endpoint of its peer, for
// tests that cut the connection: Cut() closes every relayed connection at
// once, as a network that drops them would; new ones are relayed again.
// Cut() returns once they are closed, so that a connection a test sees
// afterwards is a new one and two cuts never merge into one.
//
// The relay listens from its construction on, so a test makes it before
// the ports its nodes will bind are handed out: the kernel then never gives
// the relay a port a node is about to bind.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

namespace busd_test {

class TcpRelay {
 public:
  TcpRelay() {
    m_listen = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr = Loopback(0);
    socklen_t len = sizeof addr;
    bind(m_listen, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    listen(m_listen, 16);
    getsockname(m_listen, reinterpret_cast<sockaddr*>(&addr), &len);
    m_port = ntohs(addr.sin_port);
    if (pipe(m_wake) != 0) m_wake[0] = m_wake[1] = -1;
    m_thread = std::thread([this] { Serve(); });
  }
  ~TcpRelay() {
    m_stop.store(true);
    Wake();
    m_thread.join();
    for (auto& [a, b] : m_pairs) {
      close(a);
      close(b);
    }
    close(m_listen);
    close(m_wake[0]);
    close(m_wake[1]);
  }
  TcpRelay(const TcpRelay&) = delete;
  TcpRelay& operator=(const TcpRelay&) = delete;

  int Port() const { return m_port; }
  // Where connections go from now on; until set, they are refused.
  void RelayTo(int targetPort) { m_target.store(targetPort); }
  // False when the relay thread did not get to it within `timeout`.
  bool Cut(std::chrono::milliseconds timeout = std::chrono::seconds(10)) {
    std::unique_lock<std::mutex> lock(m_cutMutex);
    const uint64_t want = ++m_cutsAsked;
    Wake();
    return m_cutDone.wait_for(lock, timeout, [&] { return m_cutsDone >= want; });
  }
  int Accepted() const { return m_accepted.load(); }

 private:
  static sockaddr_in Loopback(int port) {
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = htons(static_cast<uint16_t>(port));
    return addr;
  }
  void Wake() {
    char c = 0;
    [[maybe_unused]] ssize_t n = write(m_wake[1], &c, 1);
  }
  // Closes every relayed connection when a cut is waiting, and tells Cut().
  bool CutAsked() {
    std::lock_guard<std::mutex> lock(m_cutMutex);
    if (m_cutsDone == m_cutsAsked) return false;
    for (auto& [a, b] : m_pairs) {
      close(a);
      close(b);
    }
    m_pairs.clear();
    m_cutsDone = m_cutsAsked;
    m_cutDone.notify_all();
    return true;
  }
  void Serve() {
    char buf[65536];
    while (!m_stop.load()) {
      std::vector<pollfd> fds = {{m_listen, POLLIN, 0}, {m_wake[0], POLLIN, 0}};
      for (auto& [a, b] : m_pairs) {
        fds.push_back({a, POLLIN, 0});
        fds.push_back({b, POLLIN, 0});
      }
      if (poll(fds.data(), fds.size(), 200) < 0) continue;
      if (fds[1].revents & POLLIN) {
        char drain[64];
        [[maybe_unused]] ssize_t n = read(m_wake[0], drain, sizeof drain);
      }
      if (CutAsked()) continue;
      std::vector<size_t> dead;
      for (size_t p = 0; p < m_pairs.size(); ++p) {
        for (int side = 0; side < 2; ++side) {
          const pollfd& f = fds[2 + 2 * p + static_cast<size_t>(side)];
          if (!(f.revents & (POLLIN | POLLHUP | POLLERR))) continue;
          const int from = side ? m_pairs[p].second : m_pairs[p].first;
          const int to = side ? m_pairs[p].first : m_pairs[p].second;
          const ssize_t n = read(from, buf, sizeof buf);
          if (n <= 0 || send(to, buf, static_cast<size_t>(n), MSG_NOSIGNAL) != n) {
            dead.push_back(p);
            break;
          }
        }
      }
      for (auto it = dead.rbegin(); it != dead.rend(); ++it) {
        close(m_pairs[*it].first);
        close(m_pairs[*it].second);
        m_pairs.erase(m_pairs.begin() + static_cast<long>(*it));
      }
      if (fds[0].revents & POLLIN) {
        const int client = accept4(m_listen, nullptr, nullptr, SOCK_CLOEXEC);
        if (client < 0) continue;
        const int target = m_target.load();
        const int server = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in addr = Loopback(target);
        if (target == 0 || connect(server, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
          close(client);
          close(server);
          continue;
        }
        m_pairs.emplace_back(client, server);
        m_accepted.fetch_add(1);
      }
    }
  }

  std::atomic<int> m_target{0};
  int m_listen = -1;
  int m_port = 0;
  int m_wake[2] = {-1, -1};
  std::atomic<bool> m_stop{false};
  std::mutex m_cutMutex;
  std::condition_variable m_cutDone;
  uint64_t m_cutsAsked = 0;  // under m_cutMutex
  uint64_t m_cutsDone = 0;   // under m_cutMutex
  std::atomic<int> m_accepted{0};
  std::vector<std::pair<int, int>> m_pairs;  // the relay thread's alone
  std::thread m_thread;
};

}  // namespace busd_test
