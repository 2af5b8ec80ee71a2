#include "simulator/collected_routes.h"

#include <map>
#include <utility>
#include <vector>

namespace sim {

namespace {

// The member, or null when absent (a const json's operator[] must not be
// asked for a key it lacks).
const nlohmann::json& Member(const nlohmann::json& in, const char* key) {
  static const nlohmann::json kAbsent;
  auto it = in.find(key);
  return it == in.end() ? kAbsent : *it;
}

bool NodeList(const Topology& t, const nlohmann::json& in, const char* key,
              std::vector<int>* out, std::string* error) {
  const nlohmann::json& list = Member(in, key);
  if (!list.is_array()) {
    *error = std::string("\"") + key + "\" must be a list of node names";
    return false;
  }
  for (const nlohmann::json& item : list) {
    int i = item.is_string() ? t.IndexOf(item.get<std::string>()) : -1;
    if (i < 0) {
      *error = std::string("\"") + key + "\": no declared node " + item.dump();
      return false;
    }
    out->push_back(i);
  }
  return true;
}

}  // namespace

std::optional<RouteCheck> CheckCollectedRoutes(const Topology& t, const nlohmann::json& in,
                                               std::string* error) {
  if (!in.is_object()) {
    *error = "the collected routes must be one JSON object";
    return std::nullopt;
  }
  std::vector<int> up;
  if (!NodeList(t, in, "running", &up, error)) return std::nullopt;
  std::vector<bool> running(t.nodes.size(), false);
  for (int i : up) running[i] = true;

  const nlohmann::json& flags = Member(in, "links_active");
  if (!flags.is_array() || flags.size() != t.links.size()) {
    *error = "\"links_active\" must hold one true/false per declared link (" +
             std::to_string(t.links.size()) + ")";
    return std::nullopt;
  }
  std::vector<bool> active;
  for (const nlohmann::json& f : flags) {
    if (!f.is_boolean()) {
      *error = "\"links_active\" holds " + f.dump() + ", not true or false";
      return std::nullopt;
    }
    active.push_back(f.get<bool>());
  }

  std::vector<int> dests;
  if (in.contains("destinations")) {
    if (!NodeList(t, in, "destinations", &dests, error)) return std::nullopt;
  } else {
    for (size_t i = 0; i < t.nodes.size(); ++i) dests.push_back(static_cast<int>(i));
  }

  const nlohmann::json& routes = Member(in, "routes");
  if (!routes.is_object()) {
    *error = "\"routes\" must map each source to its destinations' first hops";
    return std::nullopt;
  }
  // Read every answer first, so that a malformed one is an error rather
  // than a route failure.
  std::map<std::pair<int, std::string>, RouteAnswer> answers;
  for (const auto& [source, byDest] : routes.items()) {
    int s = t.IndexOf(source);
    if (s < 0 || !byDest.is_object()) {
      *error = "\"routes\": \"" + source + "\" is no declared node with a map of destinations";
      return std::nullopt;
    }
    for (const auto& [dest, hops] : byDest.items()) {
      RouteAnswer answer;
      bool ok = hops.is_array();
      for (const nlohmann::json& h : ok ? hops : nlohmann::json::array()) {
        if (!h.is_array() || h.size() != 2 || !h[0].is_string() || !h[1].is_number_unsigned() ||
            h[1].get<uint64_t>() > 255) {
          ok = false;
          break;
        }
        answer.emplace_back(h[0].get<std::string>(), static_cast<uint8_t>(h[1].get<uint64_t>()));
      }
      if (!ok) {
        *error = "\"routes\": " + source + " -> " + dest + " must be a list of [first hop, flag]";
        return std::nullopt;
      }
      answers[{s, dest}] = std::move(answer);
    }
  }
  return CheckRoutes(t, running, active, dests, [&](int s, const std::string& d) {
    auto it = answers.find({s, d});
    return it == answers.end() ? RouteAnswer{} : it->second;
  });
}

}  // namespace sim
