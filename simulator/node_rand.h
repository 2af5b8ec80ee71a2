// Deterministic rand() for the plug-in copies, one stream per node.
//
// The copies draw own-LSA checksums and refresh intervals from the C
// library's rand(), whose one process-wide state would tie every node's
// draws to the order in which all nodes run. The simulator executables
// define rand() and srand() themselves and export them (as time(), see
// fake_time.h): on a thread where a node's state is current, both use that
// state alone, so a node draws the same numbers however the nodes are
// spread over threads. Elsewhere they use one process-wide state, safe on
// any thread.
#pragma once

#include <cstdint>

namespace sim {

struct RandState {
  uint64_t value = 1;
};

// Makes `state` current on this thread for its lifetime (null: the
// process-wide one); the one current before comes back at the end.
class NodeRandScope {
 public:
  explicit NodeRandScope(RandState* state);
  ~NodeRandScope();
  NodeRandScope(const NodeRandScope&) = delete;
  NodeRandScope& operator=(const NodeRandScope&) = delete;

 private:
  RandState* m_pBefore;
};

}  // namespace sim
