// The simulator's scale benchmark, with its own report (not a timed test):
//
//   sim_scale                 1,000 nodes, average degree 4: cold start to
//                             convergence, then one hour of network time
//   sim_scale 10,30,100,300   how convergence and work grow with size
//
// The report goes to standard error (the plug-in copies write their console
// lines to standard output). Peak memory is the process's (getrusage), so
// run one size per process when memory is what you are after.
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "simulator/bench.h"

int main(int argc, char** argv) {
  std::string err;
  if (argc < 2) {
    sim::BenchSpec plan;
    plan.progress = std::getenv("SIM_SCALE_PROGRESS") != nullptr;
    sim::BenchResult r = sim::RunBench(plan, &err);
    if (!err.empty()) {
      std::fprintf(stderr, "sim_scale: %s\n", err.c_str());
      return 1;
    }
    std::fputs(sim::RenderBench(r).c_str(), stderr);
    return r.convergedMs ? 0 : 2;
  }
  std::vector<sim::BenchResult> rows;
  std::stringstream list(argv[1]);
  for (std::string item; std::getline(list, item, ',');) {
    sim::BenchSpec plan;
    plan.nodes = std::atoi(item.c_str());
    plan.soakMs = 0;
    rows.push_back(sim::RunBench(plan, &err));
    if (!err.empty()) {
      std::fprintf(stderr, "sim_scale: %s\n", err.c_str());
      return 1;
    }
  }
  std::fputs(sim::RenderScaleTable(rows).c_str(), stderr);
  return 0;
}
