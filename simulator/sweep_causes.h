// Why two databases that the convergence check found apart may be apart
// within the protocol's rules: for every LSA one of the two nodes lacks or
// holds in an older instance, the rule that would have left it so, if any.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <utility>

namespace sim {

using Instance = std::pair<int32_t, int32_t>;  // sequence number, checksum as GetTopo gives them
using DatabaseRows = std::map<std::string, Instance>;

// Whether `x` is older than `y`, as the plug-in orders instances: by
// sequence number, then checksum.
bool Older(const Instance& x, const Instance& y);

extern const char* const kCauseRequests;   // the node gave its request up (4009)
extern const char* const kCauseUpdates;    // a node gave up sending it the update (4010)
extern const char* const kCauseAckByName;  // an acknowledgement taken for the newer instance's

// What the network says about one LSA and one node.
struct CauseFacts {
  std::function<bool(const std::string& node, const std::string& lsa)> gaveUpRequest;
  std::function<bool(const std::string& node, const std::string& lsa)> updateGivenUpTo;
  // Whether a neighbour of `node` holds the LSA in `newer`; empty where no
  // acknowledgement can come late or twice (no duplication, no reordering).
  std::function<bool(const std::string& node, const std::string& lsa, const Instance& newer)>
      neighbourHolds;
};

// The differences between x's and y's rows: "lacking" and "instances" (at
// most `listed` lines each, with the cause found), "all_given_up" (every
// one a given-up request), "all_explained" (every one has a cause) and
// "causes" (their names, sorted). An older instance held while a neighbour
// holds the newer one, with no give-up logged, is put down to an
// acknowledgement of an earlier send taken for the newer one's (the
// convergence check saw every list empty): the one rule left that clears a
// newer instance that was lost.
nlohmann::json ExplainDifferences(const std::string& x, const DatabaseRows& rx, const std::string& y,
                                  const DatabaseRows& ry, const CauseFacts& facts, size_t listed = 5);

// The figures line that says why each named cause is allowed.
std::string CauseReasons(const nlohmann::json& causes);

}  // namespace sim
