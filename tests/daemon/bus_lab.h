// The daemon's local networks for tests: a failure to set one up fails the
// test; the network ends its processes and removes its files when it goes,
// also when the test failed.
#pragma once

#include <signal.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "daemon/local_network.h"
#include "simulator/generators.h"

namespace busd_test {

using nlohmann::json;
using namespace std::chrono_literals;
using busd::WaitUntil;

inline int FreePort() { return busd::FreeLoopbackPort(); }
inline std::string MakeTempDir() { return busd::MakeTempDir("busd-test"); }

class BusLab : public busd::LocalNetwork {
 public:
  explicit BusLab(sim::Topology topo) : LocalNetwork(std::move(topo), OSPF_BUSD_PATH) {
    EXPECT_EQ(Problem(), "");
  }
  void Start(size_t i) { ASSERT_TRUE(LocalNetwork::Start(i)); }
  void StartAll() { ASSERT_TRUE(LocalNetwork::StartAll()); }
  void Signal(size_t i, int sig) { EXPECT_TRUE(LocalNetwork::Signal(i, sig)); }
  void RedirectPeer(size_t i, size_t j, const std::string& endpoint) {
    ASSERT_TRUE(LocalNetwork::RedirectPeer(i, j, endpoint));
  }
};

inline sim::Topology Shape(sim::Shape shape, int nodes) {
  sim::GenParams params;
  params.shape = shape;
  params.nodes = nodes;
  return sim::Generate(params);
}

}  // namespace busd_test
