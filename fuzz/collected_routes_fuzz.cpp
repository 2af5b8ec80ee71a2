// libFuzzer target: arbitrary bytes as the routes another tool collected,
// checked against a small fixed network. Bad JSON or input that does not
// fit must be refused with an error, never crash or read out of bounds.
#include <cstddef>
#include <cstdint>
#include <string>

#include <nlohmann/json.hpp>

#include "simulator/collected_routes.h"

namespace {

sim::Topology Square() {
  sim::Topology t;
  for (const char* n : {"a#1", "b#1", "c#1", "d#1"}) {
    sim::NodeDecl s;
    s.name = n;
    t.nodes.push_back(s);
  }
  t.nodes.push_back({});
  t.nodes.back().name = "p#1";
  t.nodes.back().kind = sim::NodeKind::kProxied;
  const char* ends[][2] = {{"a#1", "b#1"}, {"b#1", "c#1"}, {"c#1", "d#1"}, {"d#1", "a#1"},
                           {"c#1", "p#1"}};
  for (const auto& e : ends) {
    sim::LinkDecl l;
    l.a.node = e[0];
    l.b.node = e[1];
    t.links.push_back(l);
  }
  if (!t.Finish().empty()) __builtin_trap();
  return t;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const sim::Topology topo = Square();
  nlohmann::json in = nlohmann::json::parse(data, data + size, nullptr, false);
  if (in.is_discarded()) return 0;
  std::string err;
  std::optional<sim::RouteCheck> rc = sim::CheckCollectedRoutes(topo, in, &err);
  if (rc.has_value() == !err.empty()) __builtin_trap();  // exactly one of a verdict or a reason
  if (rc && rc->ok + rc->wrongHop + rc->missing + rc->unexpected != rc->pairs) __builtin_trap();
  return 0;
}
