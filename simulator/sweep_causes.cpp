/*
 * Looks for a cause behind each difference between two nodes' LSA tables, and turns the causes
 * found into the text a report prints. The comparison takes two maps from LSA name to instance and
 * asks the callbacks in CauseFacts about every mismatch; nothing is kept between calls. The cause
 * names leave in the JSON result as plain text and are matched by that text when the reasons are
 * written.
 */
#include "simulator/sweep_causes.h"

#include <set>

namespace sim {

const char* const kCauseRequests = "requests given up (log 4009)";
const char* const kCauseUpdates = "updates given up (log 4010)";
const char* const kCauseAckByName =
    "newer instance taken as acknowledged (acknowledgements name no instance)";

// Both fields arrive signed but compare unsigned, so a stored -1 counts as 4294967295 and is newer
// than 5. The checksum decides only between equal sequence numbers, by its low 16 bits.
bool Older(const Instance& x, const Instance& y) {
  const auto sx = static_cast<uint32_t>(x.first), sy = static_cast<uint32_t>(y.first);
  return sx != sy ? sx < sy : static_cast<uint16_t>(x.second) < static_cast<uint16_t>(y.second);
}

nlohmann::json ExplainDifferences(const std::string& x, const DatabaseRows& rx, const std::string& y,
                                  const DatabaseRows& ry, const CauseFacts& facts, size_t listed) {
  nlohmann::json lacking = nlohmann::json::array(), instances = nlohmann::json::array();
  std::set<std::string> causes;
  bool any = false, allGivenUp = true, allExplained = true;
  // Causes are compared by address here, so pass the constants themselves, or null for no cause.
  // Flags and causes are updated before the length check: with listed = 5 a sixth difference adds
  // no line but can still turn all_explained false.
  auto note = [&](nlohmann::json& list, const std::string& text, const char* cause) {
    any = true;
    allGivenUp = allGivenUp && cause == kCauseRequests;
    allExplained = allExplained && cause != nullptr;
    if (cause != nullptr) causes.insert(cause);
    if (list.size() >= listed) return;
    const char* tag = cause == kCauseRequests    ? " (given up, 4009)"
                      : cause == kCauseUpdates   ? " (update given up, 4010)"
                      : cause == kCauseAckByName ? " (taken as acknowledged)"
                                                 : "";
    list.push_back(text + tag);
  };
  auto lacks = [&](const std::string& who, const DatabaseRows& mine, const DatabaseRows& theirs) {
    for (const auto& [name, inst] : theirs) {
      if (mine.count(name) != 0) continue;
      const char* cause = facts.gaveUpRequest(who, name)     ? kCauseRequests
                          : facts.updateGivenUpTo(who, name) ? kCauseUpdates
                                                             : nullptr;
      note(lacking, who + " lacks " + name, cause);
    }
  };
  lacks(x, rx, ry);
  lacks(y, ry, rx);
  auto instance = [](const std::string& who, const Instance& i) {
    return who + " seq " + std::to_string(static_cast<uint32_t>(i.first)) + " checksum " +
           std::to_string(i.second);
  };
  // One pass over rx meets every LSA that both nodes hold; names missing on either side were
  // already noted by the two calls of lacks.
  for (const auto& [name, inst] : rx) {
    const auto o = ry.find(name);
    if (o == ry.end() || o->second == inst) continue;
    const bool xBehind = Older(inst, o->second);
    const std::string& behind = xBehind ? x : y;
    const Instance& newer = xBehind ? o->second : inst;
    const char* cause = nullptr;
    // A given-up request counts whichever node gave it up, while the other two causes are asked
    // only about the node that is behind. The last callback may be empty, and calling it then
    // would throw.
    if (facts.gaveUpRequest(x, name) || facts.gaveUpRequest(y, name)) cause = kCauseRequests;
    else if (facts.updateGivenUpTo(behind, name)) cause = kCauseUpdates;
    else if (facts.neighbourHolds && facts.neighbourHolds(behind, name, newer)) cause = kCauseAckByName;
    note(instances, name + ": " + instance(x, inst) + ", " + instance(y, o->second), cause);
  }
  // Without any difference both flags are false, so "all explained" is not claimed for equal
  // databases.
  return {{"lacking", lacking},
          {"instances", instances},
          {"all_given_up", any && allGivenUp},
          {"all_explained", any && allExplained},
          {"causes", causes}};
}

std::string CauseReasons(const nlohmann::json& causes) {
  std::string out;
  for (const auto& c : causes) {
    const std::string name = c.get<std::string>();
    // Any name other than the first two gets the acknowledgement text, so a new cause needs a
    // branch of its own.
    const char* why =
        name == kCauseRequests  ? "an LSA given up is not asked for again before the next refresh"
        : name == kCauseUpdates ? "an update given up after ten sends is not sent again before its "
                                  "originator's next change or refresh"
                                : "a duplicated or late acknowledgement of an earlier send cleared "
                                  "the newer instance, which was lost";
    out += (out.empty() ? "" : "; ") + std::string(why);
  }
  return out;
}

}  // namespace sim
