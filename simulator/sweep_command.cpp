/*
 * Declares the options of the sweep subcommand and turns the parsed values into either a whole
 * sweep or one child's run. Parsing writes straight into the caller's SweepCommand, so that object
 * must outlive the parse, and the run step must come after it. Durations stay text until the run
 * step converts and checks them. The same subcommand serves parent and child: a nonzero seed in
 * --one selects the child's side.
 */
#include "simulator/sweep_command.h"

#include <unistd.h>

#include <climits>
#include <cstdio>
#include <stdexcept>

#include "simulator/events.h"

namespace sim {

namespace {

// The children run this very program.
std::string SelfPath(const char* argv0) {
  char buf[PATH_MAX];
  // One byte is held back because readlink writes no terminator; the zero is added below.
  const ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
  if (n <= 0) return argv0;
  buf[n] = 0;
  return buf;
}

}  // namespace

CLI::App* AddSweepCommand(CLI::App& app, SweepCommand* c) {
  SweepOptions& o = c->options;
  SweepLimits& l = o.limits;
  CLI::App* s = app.add_subcommand(
      "sweep", "run many generated seeds with faults, each twice in a child process, and judge them");
  s->add_option("--seeds", o.seeds, "number of seeds")->check(CLI::Range(uint64_t{1}, uint64_t{1000000}));
  // The upper bound leaves room for first + seeds, at most 1000000 more, without overflowing 64
  // bits.
  s->add_option("--first", o.first, "first seed")->check(CLI::Range(uint64_t{1}, UINT64_MAX / 2));
  s->add_option("--jobs", o.jobs, "children at once (default: one per core)")->check(CLI::Range(1, 1024));
  s->add_option("--min-nodes", l.minNodes, "smallest network")->check(CLI::Range(2, 1000));
  s->add_option("--max-nodes", l.maxNodes, "largest network")->check(CLI::Range(2, 1000));
  s->add_option("--max-fault", l.maxFault, "highest loss, duplication, reordering and corruption")
      ->check(CLI::Range(0.0, 1.0));
  // The lambda refers to the limits inside the caller's object, not to a local, so it stays valid
  // after this function returns.
  s->add_flag("--no-corruption", [&l](int64_t) { l.corruption = false; }, "no seed corrupts packets");
  s->add_option("--quiet", c->quiet, "network time without faults at the end of every run");
  s->add_flag("--gate-convergence", o.gateConvergence,
              "fail also on runs that did not converge or route wrongly for no known cause");
  s->add_flag("--verbose", o.verbose, "a line for every seed");
  s->add_option("--run-timeout", c->runTimeout, "a run still going after this much wall time is a hang");
  // An empty group hides the option from the help text.
  s->add_option("--one", c->one, "(internal) run this seed alone and write its facts")
      ->group("");
  s->add_option("--facts", c->facts, "(internal) where --one writes")->group("");
  return s;
}

int RunSweepCommand(SweepCommand& c, const char* argv0, std::FILE* out) {
  SweepOptions& o = c.options;
  std::optional<uint64_t> quiet = ParseDuration(c.quiet);
  if (!quiet || *quiet > 24ull * 3600 * 1000) throw std::invalid_argument("bad --quiet '" + c.quiet + "'");
  o.limits.quietMs = *quiet;
  std::optional<uint64_t> limit = ParseDuration(c.runTimeout);
  // The lower bound keeps the division below from giving a timeout of zero; a limit of 1500 ms
  // becomes 1 s.
  if (!limit || *limit < 1000 || *limit > 24ull * 3600 * 1000)
    throw std::invalid_argument("bad --run-timeout '" + c.runTimeout + "'");
  o.runTimeout = std::chrono::seconds(*limit / 1000);
  if (o.limits.minNodes > o.limits.maxNodes)
    throw std::invalid_argument("--min-nodes is above --max-nodes");
  // The limits are set and checked before this branch, so a child builds its plan under the limits
  // it was passed.
  if (c.one != 0) {
    if (c.facts.empty()) throw std::invalid_argument("--one needs --facts");
    return RunSweepChild(c.one, o.limits, c.facts);
  }
  if (o.seeds == 0) throw std::invalid_argument("sweep needs --seeds");
  o.self = SelfPath(argv0);
  return RunSweep(o, out);
}

}  // namespace sim
