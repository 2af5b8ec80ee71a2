// Corrupted LSAs in the nodes' databases. The protocol carries no
// integrity check (the checksum only tags an instance), so a packet whose
// corrupted bytes pass the frame checks can install a wrong LSA; a run
// that then does not settle, or routes wrongly, has met the protocol's
// nature rather than a fault of the plug-in.
#pragma once

#include <cstdint>
#include <set>
#include <string>
#include <vector>

namespace sim {

class Network;

// One LSA as "GetTopo" lists it.
struct LsaRow {
  std::string name;
  uint32_t seq = 0;
  int32_t checksum = 0;
  std::string parents, subArs;  // its links
};

struct NodeDatabase {
  std::string node;  // the running node that holds it
  std::vector<LsaRow> rows;
};

// What only corruption explains, in words (at most `limit`): an LSA whose
// name no declared node has; or an instance of a running node's LSA that
// is not what that node holds though it is not older: the same sequence
// number with other contents, or a higher one (the flush at the wrap,
// 0xFFFFFFFF, aside). A stale copy has a lower number and is not named;
// nor are the instances of a node that was started again during the run
// (a fresh copy begins anew and briefly differs from its old instances).
std::vector<std::string> FindCorruptedLsas(const std::vector<NodeDatabase>& dbs,
                                           const std::set<std::string>& declared,
                                           const std::set<std::string>& restarted = {},
                                           size_t limit = 5);
// The same over the running normal nodes of a network.
std::vector<std::string> FindCorruptedLsas(Network& net, size_t limit = 5);

}  // namespace sim
