// Helpers for the end-to-end scenarios: start a network, read a node's
// database through its management functions.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>

#include "host_standin/mgr_answer.h"
#include "simulator/generators.h"
#include "simulator/network.h"
#include "simulator/oracle.h"
#include "simulator/scenario.h"

namespace sim::testing {

// A failed start only records a test failure: the network is still returned, so the calling test
// runs on with it. The caller owns the network.
inline std::unique_ptr<Network> StartNetwork(Scenario sc, uint64_t seed = 1, bool realTime = false,
                                             int threads = 1) {
  SimOptions o;
  o.seed = seed;
  o.realTime = realTime;
  o.threads = threads;
  auto net = std::make_unique<Network>(std::move(sc), o);
  std::string err;
  EXPECT_TRUE(net->Start(&err)) << err;
  return net;
}

// Sets only the shape, node count and degree; the other generator parameters and the rest of the
// scenario keep their defaults.
inline Scenario Shaped(Shape shape, int nodes, int degree = 0) {
  GenParams g;
  g.shape = shape;
  g.nodes = nodes;
  g.degree = degree;
  Scenario sc;
  sc.topo = Generate(g);
  return sc;
}

// The sequence number of `lsa` in `viewer`'s database, when it is there.
inline std::optional<uint32_t> LsaSeq(Network& net, const std::string& viewer, const std::string& lsa) {
  // Function 1 answers with one row per LSA, the name in column 0 and the sequence number in
  // column 1. An empty result covers both an LSA that is absent and a call that failed.
  standin::MgrAnswer a;
  if (net.CallManagement(net.topo().IndexOf(viewer), 1, &a) != 0) return std::nullopt;
  for (size_t r = 0; r < a.RowCount(); ++r)
    if (a.StringAt(r, 0) == lsa) return static_cast<uint32_t>(a.IntAt(r, 1));
  return std::nullopt;
}

// One named counter of a node's report (function id), by column name.
inline int32_t Counter(Network& net, const std::string& node, int32_t function, const std::string& column) {
  // Reads row 0 only. An unknown column fails the test, and it also returns -1, as an answer
  // without rows does, so that no cell is read that is not there.
  standin::MgrAnswer a;
  EXPECT_EQ(net.CallManagement(net.topo().IndexOf(node), function, &a), 0u);
  int c = a.ColumnIndex(column);
  EXPECT_GE(c, 0) << column;
  return c < 0 || a.RowCount() == 0 ? -1 : a.IntAt(0, static_cast<size_t>(c));
}

// Each name makes its own management call to function 9, so the five values are read one after
// another, not from one answer.
inline int32_t BadPackets(Network& net, const std::string& node) {
  int32_t sum = 0;
  for (const char* k : {"recv_badddp_packets", "recv_badddpack_packets", "recv_badlsr_packets",
                        "recv_badlsu_packets", "recv_badlsack_packets"})
    sum += Counter(net, node, 9, k);
  return sum;
}

// The text guards against an empty failure list, since indexing an empty vector is undefined.
inline void ExpectRoutesOk(Network& net) {
  RouteCheck rc = CheckRoutes(net, 1000, 1);
  EXPECT_TRUE(rc.Passed()) << rc.ok << " of " << rc.pairs << " pairs; first: "
                           << (rc.failures.empty() ? "" : rc.failures[0]);
}

}  // namespace sim::testing
