// One run of the seed sweep, drawn from its seed: a generated network, the
// faults on every link, a script of flaps, stops, crashes and restarts
// while the faults last, then a quiet period without faults.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "simulator/faults.h"
#include "simulator/generators.h"
#include "simulator/scenario.h"

namespace sim {

struct SweepLimits {
  int minNodes = 5;
  int maxNodes = 60;
  double maxFault = 0.3;     // loss, duplication, reordering, corruption
  bool corruption = true;    // false: no seed corrupts packets
  uint64_t quietMs = 120000;  // after the faults stop
  bool operator==(const SweepLimits&) const = default;
};

struct SweepPlan {
  uint64_t seed = 0;
  GenParams gen;
  FaultPlan faults;             // on every link until faultsEndMs
  std::vector<std::string> events;  // in the command-line form
  uint64_t faultsEndMs = 0;
  uint64_t durationMs = 0;
};

SweepPlan MakeSweepPlan(uint64_t seed, const SweepLimits& limits);

// The scenario the plan describes, as `ospf-sim run` with RunArgsFor's
// arguments would build it.
Scenario BuildSweepScenario(const SweepPlan& plan);

// Arguments after "ospf-sim" that make `ospf-sim run` do the same run.
std::vector<std::string> RunArgsFor(const SweepPlan& plan);

// Arguments as a shell would need them: quoted where they hold spaces.
std::string ShellJoin(const std::vector<std::string>& args);

}  // namespace sim
