// One seed's run and the verdict on its two runs.
#include "simulator/sweep.h"

#include <sys/wait.h>

#include <fstream>
#include <map>
#include <set>
#include <sstream>

#include "host_standin/mgr_answer.h"
#include "simulator/network.h"
#include "simulator/oracle.h"
#include "simulator/sweep_causes.h"

namespace sim {

namespace {

constexpr int32_t kGaveUp = 4009;  // a request given up after its retries
constexpr int32_t kUpdateGivenUp = 4010;  // an update given up after ten sends
constexpr int32_t kGetTopo = 1;    // the database: name, sequence, checksum
// Limits the listed examples, not the counts beside them.
constexpr size_t kMaxListed = 5;
constexpr size_t kMaxDestinations = 200;

// (node, LSA) for every record of `code` in the running nodes' logs that
// names an LSA: the node that logged it, or with `toNeighbour` the
// neighbour the record names.
std::set<std::pair<std::string, std::string>> Logged(Network& net, int32_t code, bool toNeighbour) {
  // Being a set, it merges repeated records of one LSA by one node, and lets Differences look up a
  // pair directly.
  std::set<std::pair<std::string, std::string>> out;
  for (int i = 0; i < static_cast<int>(net.topo().nodes.size()); ++i) {
    // A node that is not running or has no object has no log to read, so what it logged earlier is
    // not counted.
    if (!net.IsRunning(i) || net.Node(i) == nullptr) continue;
    for (const standin::LogRecord& r : net.Node(i)->Log().WithCode(code)) {
      if (!r.text2 || (toNeighbour && !r.text1)) continue;
      out.insert({toNeighbour ? *r.text1 : net.topo().nodes[i].name, *r.text2});
    }
  }
  return out;
}

// name -> instance of a running node's database.
DatabaseRows Database(Network& net, int node) {
  DatabaseRows rows;
  standin::MgrAnswer a;
  // A failed call gives an empty map, which callers cannot tell from an empty database.
  if (net.CallManagement(node, kGetTopo, &a) != 0) return rows;
  for (size_t r = 0; r < a.RowCount(); ++r) rows[a.StringAt(r, 0)] = {a.IntAt(r, 1), a.IntAt(r, 2)};
  return rows;
}

// Whether a neighbour of `node` over an active link holds `name` in `inst`.
bool NeighbourHolds(Network& net, int node, const std::string& name, const Instance& inst) {
  const Topology& t = net.topo();
  for (size_t l = 0; l < t.links.size(); ++l) {
    if (!net.IsLinkActive(static_cast<int>(l))) continue;
    const int a = t.IndexOf(t.links[l].a.node), b = t.IndexOf(t.links[l].b.node);
    // Picks the far end of the link, or -1 if this link does not touch the node at all.
    const int other = a == node ? b : b == node ? a : -1;
    // Only running nodes of the normal kind are asked for their database.
    if (other < 0 || !net.IsRunning(other) || t.nodes[other].kind != NodeKind::kNormal) continue;
    const auto rows = Database(net, other);
    const auto it = rows.find(name);
    if (it != rows.end() && it->second == inst) return true;
  }
  return false;
}

// The two nodes the convergence check compared last ("X holds ... where Y
// holds ..." or "X holds N LSA(s), Y M") and what tells their databases
// apart, with the causes the nodes' logs and their neighbours show.
nlohmann::json Differences(Network& net, const SweepPlan& plan, const std::string& why) {
  // Recovers the two node names from the wording of the convergence check, so a change to that
  // wording must be matched here. In "n1 holds 5 LSA(s), n2 4" the first space ends x = "n1", and
  // y = "n2" runs from behind the ", " to the next space. A text of another form, or a name the
  // topology lacks, gives an empty object, which AllowedCause treats as unexplained.
  const size_t sp = why.find(' ');
  size_t at = why.find(" where ");
  // Steps over the seven characters of " where " to the start of the second name; the ", " form
  // below needs two.
  if (at != std::string::npos) at += 7;
  else if ((at = why.find(", ")) != std::string::npos) at += 2;
  if (sp == std::string::npos || at == std::string::npos || why.compare(sp, 7, " holds ") != 0)
    return nlohmann::json::object();
  const std::string x = why.substr(0, sp), y = why.substr(at, why.find(' ', at) - at);
  const int xi = net.topo().IndexOf(x), yi = net.topo().IndexOf(y);
  if (xi < 0 || yi < 0) return nlohmann::json::object();
  // Both sets are collected once, since the lambdas below may be called for many LSAs. They are
  // captured by reference and so must outlive the call to ExplainDifferences.
  const auto gaveUp = Logged(net, kGaveUp, false);
  const auto updatesGivenUp = Logged(net, kUpdateGivenUp, true);
  CauseFacts facts;
  facts.gaveUpRequest = [&](const std::string& who, const std::string& name) {
    return gaveUp.count({who, name}) != 0;
  };
  facts.updateGivenUpTo = [&](const std::string& who, const std::string& name) {
    return updatesGivenUp.count({who, name}) != 0;
  };
  // The neighbours are consulted only if the plan duplicates or reorders packets; in other runs
  // this member is left unset.
  if (plan.faults.duplicate > 0 || plan.faults.reorder > 0)
    facts.neighbourHolds = [&](const std::string& who, const std::string& name, const Instance& newer) {
      return NeighbourHolds(net, net.topo().IndexOf(who), name, newer);
    };
  return ExplainDifferences(x, Database(net, xi), y, Database(net, yi), facts, kMaxListed);
}

// Counts every matching record but lists the first few only. Unlike Logged it does not merge
// repeats, so an LSA given up twice by one node counts twice.
nlohmann::json GaveUp(Network& net) {
  nlohmann::json list = nlohmann::json::array();
  uint64_t count = 0;
  for (int i = 0; i < static_cast<int>(net.topo().nodes.size()); ++i) {
    if (!net.IsRunning(i) || net.Node(i) == nullptr) continue;
    for (const standin::LogRecord& r : net.Node(i)->Log().WithCode(kGaveUp)) {
      ++count;
      if (list.size() < kMaxListed)
        list.push_back(net.topo().nodes[i].name + " gave up " + r.text2.value_or("?") + " from " +
                       r.text1.value_or("?"));
    }
  }
  return {{"count", count}, {"first", list}};
}

// Names are bytes: a corrupted one is written with replacements, never lost.
std::string Dump(const nlohmann::json& j) {
  // Without the replace handler dump throws on bytes that are not valid UTF-8.
  return j.dump(2, ' ', false, nlohmann::json::error_handler_t::replace);
}

// Returns the first lines that look like a report, not simply the first ones: a line without any
// of the marker words is skipped and does not use up the limit.
std::string FirstLines(const std::string& text, size_t lines) {
  std::istringstream in(text);
  std::string out, line;
  while (lines > 0 && std::getline(in, line)) {
    if (line.find("ERROR") == std::string::npos && line.find("runtime error") == std::string::npos &&
        line.find("terminate") == std::string::npos && line.find("ospf-sim") == std::string::npos)
      continue;
    out += (out.empty() ? "" : "\n") + line;
    --lines;
  }
  return out;
}

// The exit status has a meaning only for a process that exited, so a signal is tested for first.
std::string EndText(int status) {
  if (WIFSIGNALED(status)) return "killed by signal " + std::to_string(WTERMSIG(status));
  return "exit status " + std::to_string(WEXITSTATUS(status));
}

bool EndedNormally(const ChildRun& r) { return WIFEXITED(r.status) && WEXITSTATUS(r.status) == 0; }

// Why a run that did not settle, or routes wrongly, may have done so
// within the rules: the cause's name and its figures; no name when
// nothing explains it.
std::pair<std::string, std::string> AllowedCause(const SweepPlan& plan, const nlohmann::json& f) {
  // Corruption is tried first and needs both the fault in the plan and at least one corrupted
  // packet in the facts. It is also the only cause that can explain wrong routes in a converged
  // run, because RunSweepSeed records "differences" only when the run did not converge.
  const uint64_t corrupted = f.value("corrupted", uint64_t{0});
  if (plan.faults.corrupt > 0 && corrupted > 0)
    return {"corrupted LSAs installed", std::to_string(corrupted) +
                                            " corrupted packets delivered; LSAs carry no integrity check"};
  // Only when every LSA that differs between the two nodes compared is one
  // that a node of the two gave up.
  const nlohmann::json& d = f.contains("differences") ? f["differences"] : nlohmann::json::object();
  if (d.value("all_given_up", false))
    return {kCauseRequests,
            std::to_string(f["gave_up"].value("count", uint64_t{0})) +
                " given up; an LSA given up is not asked for again before the next refresh"};
  // Every difference has one of the allowed causes: the cause is their list.
  if (!d.value("all_explained", false)) return {"", ""};
  std::string cause;
  for (const auto& c : d["causes"]) cause += (cause.empty() ? "" : "; ") + c.get<std::string>();
  return {cause, CauseReasons(d["causes"])};
}

}  // namespace

const char* SweepOutcomeName(SweepOutcome outcome) {
  switch (outcome) {
    case SweepOutcome::kPass: return "pass";
    case SweepOutcome::kCrash: return "CRASH";
    case SweepOutcome::kDigest: return "DIGEST DIFFERS";
    case SweepOutcome::kNotConverged: return "NOT CONVERGED";
    case SweepOutcome::kRoutes: return "ROUTES WRONG";
  }
  return "?";
}

// Runs one seed and gathers what JudgeSweepRuns needs into a JSON object. The keys written here
// are the ones looked up there, so the two must change together.
nlohmann::json RunSweepSeed(const SweepPlan& plan) {
  SimOptions o;
  o.seed = plan.seed;
  Scenario sc = BuildSweepScenario(plan);
  // Taken before the scenario is moved into the network on the next line, after which sc.topo can
  // no longer be relied on.
  o.threads = DefaultThreads(sc.topo.nodes.size());
  Network net(std::move(sc), o);
  nlohmann::json f;
  std::string err;
  if (!net.Start(&err)) {
    // Facts without a digest mark a run that never started; JudgeSweepRuns reports it as a crash
    // and appends this error.
    f["error"] = err;
    return f;
  }
  net.RunFor(plan.durationMs);
  // Only the last episode counts: a network that settled earlier and was disturbed again without
  // settling is not converged.
  const bool converged = !net.episodes().empty() && net.episodes().back().convergedMs.has_value();
  f["seed"] = plan.seed;
  f["digest"] = net.digest().Hex();
  f["messages"] = net.digest().Count();
  f["converged"] = converged;
  if (!converged) {
    const std::string why = net.CheckConverged().why;
    f["difference"] = why;
    f["differences"] = Differences(net, plan, why);
  }
  // The destination limit and the seed are both fixed for a plan, so a rerun checks routes with
  // the same arguments.
  const RouteCheck rc = CheckRoutes(net, kMaxDestinations, plan.seed);
  f["routes"] = {{"pairs", rc.pairs},       {"ok", rc.ok},           {"passed", rc.Passed()},
                 {"wrong_hop", rc.wrongHop}, {"missing", rc.missing}, {"unexpected", rc.unexpected},
                 {"failures", std::vector<std::string>(
                                  rc.failures.begin(),
                                  rc.failures.begin() +
                                      static_cast<long>(std::min(rc.failures.size(), size_t{3})))}};
  f["corrupted"] = net.stats().corrupted.messages;
  f["gave_up"] = GaveUp(net);
  return f;
}

// A network that fails to start still returns 0 here, as its facts were written; it is the missing
// digest in them that gives the failure away.
int RunSweepChild(uint64_t seed, const SweepLimits& limits, const std::string& factsPath) {
  const nlohmann::json f = RunSweepSeed(MakeSweepPlan(seed, limits));
  std::ofstream out(factsPath);
  out << Dump(f) << "\n";
  return out ? 0 : 1;
}

// Judges in a fixed order, each step relying on the one before: both runs must have ended with
// usable facts, their digests must agree, and only then are convergence and routes looked at. A
// run that did not converge is reported as such even if its routes are wrong too, since those may
// merely follow from it. A verdict that passes is returned without a cause or details.
SweepVerdict JudgeSweepRuns(const SweepPlan& plan, const ChildRun& first, const ChildRun& rerun) {
  SweepVerdict v;
  nlohmann::json f[2];
  const ChildRun* runs[2] = {&first, &rerun};
  for (int k = 0; k < 2; ++k) {
    const ChildRun& r = *runs[k];
    const char* which = k == 0 ? "run" : "rerun";
    if (EndedNormally(r)) {
      // With exceptions turned off, broken JSON gives a discarded value, which the next test
      // rejects.
      f[k] = nlohmann::json::parse(r.factsText, nullptr, false);
      if (!f[k].is_discarded() && f[k].contains("digest")) continue;
    }
    v.outcome = SweepOutcome::kCrash;
    // Also reached by a run that exited with 0 but left no digest: the cause then reads "run: exit
    // status 0", followed by the error from the facts if there is one.
    v.cause = std::string(which) + ": " + (r.timedOut ? "still running at its time limit" : EndText(r.status)) +
              (f[k].is_object() && f[k].contains("error") ? ", " + f[k].value("error", "") : "");
    const std::string report = FirstLines(r.stderrText, 4);
    if (!report.empty()) v.details.push_back(report);
    return v;
  }
  if (f[0]["digest"] != f[1]["digest"]) {
    v.outcome = SweepOutcome::kDigest;
    v.cause = "trace digest " + f[0].value("digest", "") + " then " + f[1].value("digest", "");
    return v;
  }
  // The digests are equal, so the first run's facts are taken to speak for both.
  const nlohmann::json& facts = f[0];
  const nlohmann::json& routes = facts["routes"];
  if (!facts.value("converged", false)) {
    v.outcome = SweepOutcome::kNotConverged;
    v.details.push_back("first difference: " + facts.value("difference", ""));
  } else if (!routes.value("passed", false)) {
    v.outcome = SweepOutcome::kRoutes;
  } else {
    return v;
  }
  // Added for both remaining outcomes, so a run that did not converge shows how far its routes
  // were right.
  v.details.push_back("routes: " + std::to_string(routes.value("ok", 0)) + " of " +
                      std::to_string(routes.value("pairs", 0)) + " on a shortest path (wrong " +
                      std::to_string(routes.value("wrong_hop", 0)) + ", missing " +
                      std::to_string(routes.value("missing", 0)) + ", unexpected " +
                      std::to_string(routes.value("unexpected", 0)) + ")");
  for (const auto& line : routes["failures"]) v.details.push_back("  " + line.get<std::string>());
  if (facts.contains("differences")) {
    for (const auto& line : facts["differences"].value("lacking", nlohmann::json::array()))
      v.details.push_back(line.get<std::string>());
    for (const auto& line : facts["differences"].value("instances", nlohmann::json::array()))
      v.details.push_back("different instances of " + line.get<std::string>());
  }
  for (const auto& line : facts["gave_up"]["first"]) v.details.push_back(line.get<std::string>());
  // An explanation does not turn the outcome into a pass; it sets the flag and the cause beside
  // it.
  const auto [cause, figures] = AllowedCause(plan, facts);
  v.explained = !cause.empty();
  v.cause = v.explained ? cause : "unexplained";
  // The figures go to the front, ahead of the details collected above, so that they follow
  // directly on the cause.
  if (v.explained) v.details.insert(v.details.begin(), figures);
  return v;
}

}  // namespace sim
