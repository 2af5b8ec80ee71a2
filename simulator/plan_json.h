// The declared network as one JSON document, for tools that build the
// same network outside this process (the namespace lab): every node with
// the host configuration it gets, every link with what each end is told,
// the scripted events and the run's settings. Generated shapes arrive
// expanded, derived link types and name lists filled in.
//
// Layout (doc/json_layout.md): "format_version", "tool", "seed",
// "duration_s" (null: unset), "nodes" [{"name", "kind", "config" (null
// for a proxied node): {"name", "pub", "plugin"}}], "links" [{"a", "b",
// "a_sees", "b_sees", "a_type", "b_type", "up", "faults"}], "events"
// [{"at_s", "kind", "text", "node", "peer", "index", "value", "faults"}],
// "oracle_destinations" [names].
#pragma once

#include <cstddef>

#include <nlohmann/json.hpp>

#include "simulator/scenario.h"

namespace sim {

nlohmann::json FaultsJson(const FaultPlan& f);
// REQUIRES: sc.topo.Finish() succeeded (as the parser leaves it).
nlohmann::json PlanJson(const Scenario& sc, size_t maxDestinations);

}  // namespace sim
