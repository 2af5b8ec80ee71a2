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

namespace sim {

namespace {

constexpr int32_t kGaveUp = 4009;  // a request given up after its retries
constexpr int32_t kGetTopo = 1;    // the database: name, sequence, checksum
constexpr size_t kMaxListed = 5;
constexpr size_t kMaxDestinations = 200;

// Every LSA the running nodes' logs say they gave up, by node.
std::map<std::string, std::set<std::string>> GivenUpByNode(Network& net) {
  std::map<std::string, std::set<std::string>> out;
  for (int i = 0; i < static_cast<int>(net.topo().nodes.size()); ++i) {
    if (!net.IsRunning(i) || net.Node(i) == nullptr) continue;
    for (const standin::LogRecord& r : net.Node(i)->Log().WithCode(kGaveUp))
      if (r.text2) out[net.topo().nodes[i].name].insert(*r.text2);
  }
  return out;
}

// name -> (sequence, checksum) of a running node's database.
std::map<std::string, std::pair<int32_t, int32_t>> Database(Network& net, int node) {
  std::map<std::string, std::pair<int32_t, int32_t>> rows;
  standin::MgrAnswer a;
  if (net.CallManagement(node, kGetTopo, &a) != 0) return rows;
  for (size_t r = 0; r < a.RowCount(); ++r) rows[a.StringAt(r, 0)] = {a.IntAt(r, 1), a.IntAt(r, 2)};
  return rows;
}

// The two nodes the convergence check compared last ("X holds ... where Y
// holds ..." or "X holds N LSA(s), Y M"): what each lacks of the other's
// database, which instances differ, and whether the log of the node
// without the current copy says it gave that LSA up.
nlohmann::json Differences(Network& net, const std::string& why) {
  nlohmann::json d = nlohmann::json::object();
  const size_t sp = why.find(' ');
  size_t at = why.find(" where ");
  if (at != std::string::npos) at += 7;
  else if ((at = why.find(", ")) != std::string::npos) at += 2;
  if (sp == std::string::npos || at == std::string::npos || why.compare(sp, 7, " holds ") != 0) return d;
  const std::string x = why.substr(0, sp), y = why.substr(at, why.find(' ', at) - at);
  const int xi = net.topo().IndexOf(x), yi = net.topo().IndexOf(y);
  if (xi < 0 || yi < 0) return d;
  const auto rx = Database(net, xi), ry = Database(net, yi);
  const auto gaveUp = GivenUpByNode(net);
  auto gave = [&](const std::string& who, const std::string& name) {
    const auto g = gaveUp.find(who);
    return g != gaveUp.end() && g->second.count(name) != 0;
  };
  nlohmann::json lacking = nlohmann::json::array(), instances = nlohmann::json::array();
  bool any = false, allGivenUp = true;
  auto note = [&](nlohmann::json& list, const std::string& text, bool given) {
    any = true;
    allGivenUp = allGivenUp && given;
    if (list.size() < kMaxListed) list.push_back(text + (given ? " (given up, 4009)" : ""));
  };
  auto lacks = [&](const std::string& who, const auto& mine, const auto& theirs) {
    for (const auto& [name, inst] : theirs)
      if (mine.count(name) == 0) note(lacking, who + " lacks " + name, gave(who, name));
  };
  lacks(x, rx, ry);
  lacks(y, ry, rx);
  auto instance = [](const std::string& who, const std::pair<int32_t, int32_t>& i) {
    return who + " seq " + std::to_string(static_cast<uint32_t>(i.first)) + " checksum " +
           std::to_string(i.second);
  };
  for (const auto& [name, inst] : rx) {
    auto o = ry.find(name);
    if (o == ry.end() || o->second == inst) continue;
    note(instances, name + ": " + instance(x, inst) + ", " + instance(y, o->second),
         gave(x, name) || gave(y, name));
  }
  d["lacking"] = lacking;
  d["instances"] = instances;
  d["all_given_up"] = any && allGivenUp;
  return d;
}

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
  return j.dump(2, ' ', false, nlohmann::json::error_handler_t::replace);
}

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

std::string EndText(int status) {
  if (WIFSIGNALED(status)) return "killed by signal " + std::to_string(WTERMSIG(status));
  return "exit status " + std::to_string(WEXITSTATUS(status));
}

bool EndedNormally(const ChildRun& r) { return WIFEXITED(r.status) && WEXITSTATUS(r.status) == 0; }

// Why a run that did not settle, or routes wrongly, may have done so
// within the rules: the cause's name and its figures; no name when
// nothing explains it.
std::pair<std::string, std::string> AllowedCause(const SweepPlan& plan, const nlohmann::json& f) {
  const uint64_t corrupted = f.value("corrupted", uint64_t{0});
  if (plan.faults.corrupt > 0 && corrupted > 0)
    return {"corrupted LSAs installed", std::to_string(corrupted) +
                                            " corrupted packets delivered; LSAs carry no integrity check"};
  // Only when every LSA that differs between the two nodes compared is one
  // that a node of the two gave up.
  const nlohmann::json& d = f.contains("differences") ? f["differences"] : nlohmann::json::object();
  if (d.value("all_given_up", false))
    return {"requests given up (log 4009)",
            std::to_string(f["gave_up"].value("count", uint64_t{0})) +
                " given up; an LSA given up is not asked for again before the next refresh"};
  return {"", ""};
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

nlohmann::json RunSweepSeed(const SweepPlan& plan) {
  SimOptions o;
  o.seed = plan.seed;
  Scenario sc = BuildSweepScenario(plan);
  o.threads = DefaultThreads(sc.topo.nodes.size());
  Network net(std::move(sc), o);
  nlohmann::json f;
  std::string err;
  if (!net.Start(&err)) {
    f["error"] = err;
    return f;
  }
  net.RunFor(plan.durationMs);
  const bool converged = !net.episodes().empty() && net.episodes().back().convergedMs.has_value();
  f["seed"] = plan.seed;
  f["digest"] = net.digest().Hex();
  f["messages"] = net.digest().Count();
  f["converged"] = converged;
  if (!converged) {
    const std::string why = net.CheckConverged().why;
    f["difference"] = why;
    f["differences"] = Differences(net, why);
  }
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

int RunSweepChild(uint64_t seed, const SweepLimits& limits, const std::string& factsPath) {
  const nlohmann::json f = RunSweepSeed(MakeSweepPlan(seed, limits));
  std::ofstream out(factsPath);
  out << Dump(f) << "\n";
  return out ? 0 : 1;
}

SweepVerdict JudgeSweepRuns(const SweepPlan& plan, const ChildRun& first, const ChildRun& rerun) {
  SweepVerdict v;
  nlohmann::json f[2];
  const ChildRun* runs[2] = {&first, &rerun};
  for (int k = 0; k < 2; ++k) {
    const ChildRun& r = *runs[k];
    const char* which = k == 0 ? "run" : "rerun";
    if (EndedNormally(r)) {
      f[k] = nlohmann::json::parse(r.factsText, nullptr, false);
      if (!f[k].is_discarded() && f[k].contains("digest")) continue;
    }
    v.outcome = SweepOutcome::kCrash;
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
  const auto [cause, figures] = AllowedCause(plan, facts);
  v.explained = !cause.empty();
  v.cause = v.explained ? cause : "unexplained";
  if (v.explained) v.details.insert(v.details.begin(), figures);
  return v;
}

}  // namespace sim
