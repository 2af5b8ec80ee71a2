// The sweep's parent: children for every seed's run and rerun, as many at
// once as there are jobs, then the failing seeds and a summary.
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "simulator/sweep.h"

// POSIX leaves this declaration to the program; Spawn uses it to hand the parent's environment to
// the children.
extern char** environ;

namespace sim {

namespace {

namespace fs = std::filesystem;

struct Job {
  uint64_t seed;
  int attempt;  // 0 the run, 1 the rerun
};

// A file that cannot be opened gives an empty string, which is how a child that wrote no facts
// shows up.
std::string ReadAll(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// Seed and attempt together make the name unique, so children running at once never share a file:
// seed 7's rerun writes its errors to seed-7-1.err.
std::string Name(const Job& j, const char* ext) {
  return "seed-" + std::to_string(j.seed) + "-" + std::to_string(j.attempt) + ext;
}

// The child's standard output (the plug-in copies' console lines) goes
// nowhere, its standard error into a file of the run.
pid_t Spawn(const SweepOptions& o, const Job& j, const fs::path& dir) {
  // The limits must reach the child unchanged, because the parent judges its run against a plan it
  // builds itself.
  std::vector<std::string> args = SweepArgsFor(j.seed, o);
  args.insert(args.begin(), o.self);
  args.insert(args.end(), {"--one", std::to_string(j.seed), "--facts", (dir / Name(j, ".json")).string()});
  std::vector<char*> argv;
  // These pointers lead into the strings of args, which must not change or go away before
  // posix_spawn returns.
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_addopen(&fa, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  const std::string err = (dir / Name(j, ".err")).string();
  posix_spawn_file_actions_addopen(&fa, STDERR_FILENO, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  pid_t pid = -1;
  const int rc = posix_spawn(&pid, o.self.c_str(), &fa, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&fa);
  // posix_spawn returns the error number instead of setting errno.
  if (rc != 0) throw std::runtime_error("cannot start " + o.self + ": " + std::strerror(rc));
  return pid;
}

struct Tallies {
  uint64_t pass = 0, crash = 0, digest = 0;
  std::map<std::string, uint64_t> explained;  // by cause, convergence and routes together
  uint64_t unexplainedConvergence = 0, unexplainedRoutes = 0;
};

}  // namespace

// Only limits that differ from the defaults are written, which keeps the printed command short.
// Leaving out --quiet relies on the default quietMs being the same time as the default text in
// SweepCommand; change both together.
std::vector<std::string> SweepArgsFor(uint64_t seed, const SweepOptions& o) {
  std::vector<std::string> a = {"sweep", "--first", std::to_string(seed), "--seeds", "1"};
  const SweepLimits d;
  const SweepLimits& l = o.limits;
  if (l.minNodes != d.minNodes) a.insert(a.end(), {"--min-nodes", std::to_string(l.minNodes)});
  if (l.maxNodes != d.maxNodes) a.insert(a.end(), {"--max-nodes", std::to_string(l.maxNodes)});
  if (l.maxFault != d.maxFault) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.2f", l.maxFault);
    a.insert(a.end(), {"--max-fault", buf});
  }
  if (!l.corruption) a.push_back("--no-corruption");
  // Milliseconds carry the value over exactly: 90500 becomes "90500ms".
  if (l.quietMs != d.quietMs) a.insert(a.end(), {"--quiet", std::to_string(l.quietMs) + "ms"});
  return a;
}

// Works in two phases. The first starts children up to the job limit, reaps them and stores each
// result under its seed and attempt; the second judges the stored pairs. Nothing is printed about
// a seed before all children have ended.
int RunSweep(const SweepOptions& o, std::FILE* out) {
  const auto started = std::chrono::steady_clock::now();
  // mkdtemp writes the final name over the X's, so this must be a writable array.
  char tmpl[] = "/tmp/ospf-sweep-XXXXXX";
  if (mkdtemp(tmpl) == nullptr) throw std::runtime_error("cannot make a temporary directory");
  const fs::path dir = tmpl;
  const long cores = sysconf(_SC_NPROCESSORS_ONLN);
  const int jobs = o.jobs > 0 ? o.jobs : static_cast<int>(cores > 0 ? cores : 1);

  std::vector<Job> queue;
  for (uint64_t s = o.first; s < o.first + o.seeds; ++s) queue.insert(queue.end(), {{s, 0}, {s, 1}});
  struct Running {
    Job job;
    std::chrono::steady_clock::time_point deadline;
  };
  std::map<pid_t, Running> running;
  // Ordered by seed, so the report comes out in seed order whatever order the children end in. An
  // attempt that never ran keeps the default ChildRun, with empty facts.
  std::map<uint64_t, ChildRun[2]> done;
  std::string spawnError;
  size_t next = 0;
  // Goes on until the queue is used up and the last child is reaped. With 4 jobs, seeds 1 and 2
  // with their reruns can all run side by side.
  while (next < queue.size() || !running.empty()) {
    while (next < queue.size() && static_cast<int>(running.size()) < jobs) {
      try {
        const pid_t pid = Spawn(o, queue[next], dir);
        running[pid] = {queue[next], std::chrono::steady_clock::now() + o.runTimeout};
        ++next;
      } catch (const std::runtime_error& e) {
        spawnError = e.what();  // the children already started still end here
        // Skipping the rest of the queue stops new starts, while the loop still waits for the
        // running children.
        next = queue.size();
      }
    }
    int status = 0;
    // WNOHANG returns 0 while children run but none has ended, which leaves time to check
    // deadlines. An error such as having no child left, as after a failed first start, ends the
    // loop.
    const pid_t pid = waitpid(-1, &status, WNOHANG);
    if (pid < 0 && errno != EINTR) break;
    if (pid <= 0) {
      // A run past its time is stopped and reported; the others go on.
      const auto now = std::chrono::steady_clock::now();
      for (const auto& [p, r] : running)
        if (now > r.deadline && !done[r.job.seed][r.job.attempt].timedOut) {
          done[r.job.seed][r.job.attempt].timedOut = true;
          kill(p, SIGKILL);
        }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
      continue;
    }
    auto it = running.find(pid);
    if (it == running.end()) continue;
    const Job j = it->second.job;
    running.erase(it);
    ChildRun& r = done[j.seed][j.attempt];
    r.status = status;
    r.stderrText = ReadAll(dir / Name(j, ".err"));
    r.factsText = ReadAll(dir / Name(j, ".json"));
  }
  std::error_code ignored;
  // All output is in memory by now; failing to remove the directory does not change the result.
  fs::remove_all(dir, ignored);

  Tallies t;
  bool failed = false;
  for (const auto& [seed, runs] : done) {
    // The plan is worked out again from the seed, since a child hands back only facts.
    const SweepPlan plan = MakeSweepPlan(seed, o.limits);
    const SweepVerdict v = JudgeSweepRuns(plan, runs[0], runs[1]);
    switch (v.outcome) {
      case SweepOutcome::kPass: ++t.pass; break;
      case SweepOutcome::kCrash: ++t.crash; break;
      case SweepOutcome::kDigest: ++t.digest; break;
      case SweepOutcome::kNotConverged:
      case SweepOutcome::kRoutes:
        if (v.explained) ++t.explained[v.cause];
        else if (v.outcome == SweepOutcome::kNotConverged) ++t.unexplainedConvergence;
        else ++t.unexplainedRoutes;
        break;
    }
    // Crashes and digest differences fail the sweep at all times. Convergence and route failures
    // do so only with gateConvergence set and no known cause.
    const bool gated = v.outcome == SweepOutcome::kCrash || v.outcome == SweepOutcome::kDigest ||
                       (o.gateConvergence && v.outcome != SweepOutcome::kPass && !v.explained);
    failed = failed || gated;
    if (v.outcome == SweepOutcome::kPass && !o.verbose) continue;
    std::fprintf(out, "seed %llu: %s%s%s\n", static_cast<unsigned long long>(seed),
                 SweepOutcomeName(v.outcome), v.cause.empty() ? "" : ", ", v.cause.c_str());
    for (const std::string& d : v.details) std::fprintf(out, "  %s\n", d.c_str());
    if (v.outcome == SweepOutcome::kPass) continue;
    // The first command repeats the seed as a sweep of one, rerun included; the second spells out
    // the generated network and events as arguments of an ordinary run.
    std::fprintf(out, "  reproduce: ospf-sim %s\n", ShellJoin(SweepArgsFor(seed, o)).c_str());
    std::fprintf(out, "  same run:  ospf-sim %s\n", ShellJoin(RunArgsFor(plan)).c_str());
  }
  const double secs =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  std::fprintf(out, "sweep: %zu seeds from %llu in %.1f s on %d jobs: %llu passed, %llu crashed, "
               "%llu digests differ, %llu not converged and %llu routes wrong without a known cause\n",
               done.size(), static_cast<unsigned long long>(o.first), secs, jobs,
               static_cast<unsigned long long>(t.pass), static_cast<unsigned long long>(t.crash),
               static_cast<unsigned long long>(t.digest),
               static_cast<unsigned long long>(t.unexplainedConvergence),
               static_cast<unsigned long long>(t.unexplainedRoutes));
  for (const auto& [cause, n] : t.explained)
    std::fprintf(out, "  not converged or routes wrong, allowed by the rules: %llu (%s)\n",
                 static_cast<unsigned long long>(n), cause.c_str());
  if (!spawnError.empty()) std::fprintf(out, "sweep: %s\n", spawnError.c_str());
  // A seed counts as done once either attempt has an entry, so the size alone would miss a rerun
  // that could not be started; the spawn error covers that.
  if (done.size() != o.seeds || !spawnError.empty()) failed = true;
  return failed ? 1 : 0;
}

}  // namespace sim
