// The scale benchmark: a random network (average degree 4 unless told),
// cold start to convergence, then a stretch of network time (refreshes,
// aging), with wall time, CPU time and peak memory.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "cli/progress.h"

namespace sim {

struct BenchPlan {
  int nodes = 1000;
  int degree = 4;
  uint64_t seed = 1;
  uint64_t convergeLimitMs = 3600000;  // give up waiting for convergence after this
  uint64_t soakMs = 3600000;           // then run this much longer
  size_t routeDestinations = 32;       // oracle sample after convergence
  cli::ProgressMode progress = cli::ProgressMode::kOff;
  int threads = 0;  // 0: BenchThreads(nodes)
};

struct BenchResult {
  BenchPlan plan;
  size_t links = 0;
  int threads = 1;
  std::optional<uint64_t> convergedMs;
  bool convergedAfterSoak = false;
  double startWallMs = 0, startCpuMs = 0;  // cold start to convergence
  double soakWallMs = 0, soakCpuMs = 0;
  long peakRssKb = 0;
  uint64_t packetsToConverge = 0, bytesToConverge = 0;
  uint64_t packetsTotal = 0, bytesTotal = 0;
  uint64_t routePairs = 0, routeOk = 0;
  std::string digest;
};

// The benchmark measures the machine: as many of its cores as the network
// keeps busy, one per 125 nodes.
int BenchThreads(size_t nodes);

// REQUIRES: no other Network is running in the process.
BenchResult RunBench(const BenchPlan& plan, std::string* error);
std::string RenderBench(const BenchResult& r);
// One result in the tools' JSON layout (doc/json_layout.md), without the
// document's own keys.
nlohmann::json BenchJson(const BenchResult& r);
// Markdown: one row per result.
std::string RenderScaleTable(const std::vector<BenchResult>& rows);

}  // namespace sim
