// `ospf-sim sweep`: its options on the command line, and what it runs.
#pragma once

#include <CLI/CLI.hpp>
#include <string>

#include "simulator/sweep.h"

namespace sim {

struct SweepCommand {
  SweepOptions options;
  std::string quiet = "120s";
  std::string runTimeout = "10m";
  uint64_t one = 0;   // the child's seed; 0: this is the parent
  std::string facts;  // the child's facts file
};

CLI::App* AddSweepCommand(CLI::App& app, SweepCommand* command);
// The exit status; the sweep prints to `out`. Throws
// std::invalid_argument for bad values.
int RunSweepCommand(SweepCommand& command, const char* argv0, std::FILE* out);

}  // namespace sim
