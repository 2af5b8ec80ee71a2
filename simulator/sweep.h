// The seed sweep: many generated runs, each in a child process and run
// twice, judged on what must hold after the faults stop.
//
// Every seed runs as `ospf-sim sweep --one SEED` in a child of its own, so
// that a crash or a sanitizer report ends that run only and is reported
// with its seed. A run passes when it ends normally, its rerun gives the
// same trace digest, the network converged in the quiet period and every
// route lies on a shortest path. A run that fails the last two for a
// reason the protocol allows is reported with that reason and counted
// apart from the unexplained ones: corrupted packets were delivered (LSAs
// carry no integrity check), or every LSA that differs between the two
// databases compared last has a cause the rules allow (sweep_causes.h): a
// request given up (log 4009), an update given up (log 4010), or an
// acknowledgement of an earlier send taken for a newer instance's.
#pragma once

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "simulator/sweep_plan.h"

namespace sim {

// What one run of a plan showed, as the child reports it.
nlohmann::json RunSweepSeed(const SweepPlan& plan);

enum class SweepOutcome {
  kPass,
  kCrash,          // abnormal end, sanitizer report, no facts, a hang
  kDigest,         // the rerun went otherwise
  kNotConverged,
  kRoutes,         // converged, but a route off the shortest paths
};
const char* SweepOutcomeName(SweepOutcome outcome);

struct ChildRun {
  int status = 0;          // as waitpid gives it
  std::string stderrText;  // what the child wrote there
  std::string factsText;   // its facts file, empty when none
  bool timedOut = false;   // stopped for running past its time
};

struct SweepVerdict {
  SweepOutcome outcome = SweepOutcome::kPass;
  bool explained = false;  // a cause the protocol allows
  std::string cause;       // the cause's name; "unexplained"; empty for a pass
  std::vector<std::string> details;
};

// REQUIRES: both runs are of the same plan.
SweepVerdict JudgeSweepRuns(const SweepPlan& plan, const ChildRun& first, const ChildRun& rerun);

struct SweepOptions {
  uint64_t first = 1;
  uint64_t seeds = 0;
  int jobs = 0;                   // 0: one per core
  bool gateConvergence = false;   // unexplained convergence and route failures fail the sweep
  bool verbose = false;           // a line for every seed, not only the failing ones
  std::chrono::seconds runTimeout{600};  // a run still going then is stopped: a hang
  SweepLimits limits;
  std::string self;               // this program, for the children
};

// Arguments after "ospf-sim" that repeat `seed` alone under these limits.
std::vector<std::string> SweepArgsFor(uint64_t seed, const SweepOptions& options);

// Runs the sweep, prints every failing seed and a summary to `out`; 0 when
// nothing gated failed, 1 otherwise.
int RunSweep(const SweepOptions& options, std::FILE* out);

// The child's side: runs one seed, writes its facts to `factsPath`; 0.
int RunSweepChild(uint64_t seed, const SweepLimits& limits, const std::string& factsPath);

}  // namespace sim
