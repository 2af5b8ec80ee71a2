// The seed sweep: the runs it draws, the verdict on a pair of runs, and the
// commands it prints, which must give the very run they name.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <set>
#include <sstream>

#include "simulator/events.h"
#include "simulator/sweep.h"
#include "simulator/sweep_causes.h"
#include "tests/support/run_command.h"

namespace sim {
namespace {

// The exit code sits in the second byte, so Exited(1) is 256. A bare signal number in the low
// bits, such as SIGSEGV, reads instead as death by that signal.
int Exited(int code) { return code << 8; }  // a waitpid status for exit(code)

// Replays a plan's events on what is up: the plan must leave every node
// running and every link up once the faults end, and name only what exists.
void ExpectEverythingBackAtTheEnd(const SweepPlan& p) {
  const Scenario sc = BuildSweepScenario(p);
  // Holds stopped nodes by name and downed links as "node peer". The space keeps the two sorts of
  // key apart.
  std::set<std::string> down;
  bool faultsEnd = false;
  for (const Event& e : sc.events) {
    EXPECT_LE(e.atMs, p.faultsEndMs) << p.seed;
    // The key depends on the order of the ends, so a link-up must name them in the same order as
    // its link-down to clear the entry.
    const std::string link = e.node + " " + e.peer;
    switch (e.kind) {
      case EventKind::kLinkDown:
      case EventKind::kLinkUp: {
        const int a = sc.topo.IndexOf(e.node), b = sc.topo.IndexOf(e.peer);
        // ASSERT leaves only this helper; the calling test goes on with its next seed.
        ASSERT_TRUE(a >= 0 && b >= 0) << p.seed << ": " << link;
        // A set, not a count: two downs of the same link are undone by one up.
        if (e.kind == EventKind::kLinkDown) down.insert(link);
        else down.erase(link);
        break;
      }
      // A graceful stop and a crash count alike here: either way the node needs a later start.
      case EventKind::kStop:
      case EventKind::kCrash:
        ASSERT_GE(sc.topo.IndexOf(e.node), 0) << p.seed;
        // Only a node that runs the plug-in may be stopped. The index was checked by the ASSERT
        // above, so the lookup stays in range.
        EXPECT_TRUE(sc.topo.nodes[sc.topo.IndexOf(e.node)].RunsPlugin()) << p.seed;
        down.insert(e.node);
        break;
      case EventKind::kStart: down.erase(e.node); break;
      case EventKind::kFaults:
        // The only change of fault rates a plan may hold is the one that ends them, at exactly the
        // planned time. Non-negative rates add up to 0 only when each of them is 0.
        EXPECT_EQ(e.atMs, p.faultsEndMs);
        EXPECT_EQ(e.faults.loss + e.faults.duplicate + e.faults.reorder + e.faults.corrupt, 0.0);
        faultsEnd = true;
        break;
      // A new kind of event in the plans fails here until this replay knows how to undo it.
      default: ADD_FAILURE() << p.seed << ": unexpected event"; break;
    }
  }
  EXPECT_TRUE(faultsEnd) << p.seed;
  // The message is built only when the check fails, so begin() is not dereferenced on an empty
  // set.
  EXPECT_TRUE(down.empty()) << p.seed << ": still down at the end: " << *down.begin();
}

// Checks each plan on its own, then the spread over 300 seeds, because a generator stuck on one
// shape or one event kind would still pass every check on a single plan.
TEST(SweepPlan, SeedsDrawVariedRunsWithinTheLimitsThatEndWithEverythingBack) {
  SweepLimits limits;
  std::set<Shape> shapes;
  std::map<std::string, int> kinds;
  int corrupting = 0;
  for (uint64_t seed = 1; seed <= 300; ++seed) {
    const SweepPlan p = MakeSweepPlan(seed, limits);
    // The plan is drawn twice from the same seed. Its arguments must match, or a printed seed
    // could not bring a failing run back.
    EXPECT_EQ(RunArgsFor(p), RunArgsFor(MakeSweepPlan(seed, limits))) << seed;
    EXPECT_GE(p.gen.nodes, limits.minNodes);
    EXPECT_LE(p.gen.nodes, limits.maxNodes);
    for (double f : {p.faults.loss, p.faults.duplicate, p.faults.reorder, p.faults.corrupt}) {
      EXPECT_GE(f, 0.0);
      EXPECT_LE(f, limits.maxFault);
    }
    // The quiet time after the last fault is what gives the network room to settle before it is
    // judged.
    EXPECT_EQ(p.durationMs, p.faultsEndMs + limits.quietMs);
    ExpectEverythingBackAtTheEnd(p);
    shapes.insert(p.gen.shape);
    corrupting += p.faults.corrupt > 0;
    // Takes four letters after the first space as the kind: "5s link-down n0#1 n2#1" gives "link",
    // so ups and downs share a count, while crash and start become "cras" and "star".
    for (const std::string& e : p.events) ++kinds[e.substr(e.find(' ') + 1, 4)];
  }
  EXPECT_EQ(shapes.size(), 6u);
  // Corruption must appear in more than a fifth and less than four fifths of the 300 plans, so
  // that both sorts of run are covered.
  EXPECT_GT(corrupting, 60);
  EXPECT_LT(corrupting, 240);
  // Looking up a kind that was never drawn inserts a 0, which then fails the comparison.
  for (const char* k : {"link", "stop", "cras", "star"}) EXPECT_GT(kinds[k], 30) << k;

  // The second round narrows the limits to show that they bind: no corruption, a single possible
  // size and a lower ceiling on faults.
  limits.corruption = false;
  limits.maxNodes = limits.minNodes = 12;
  limits.maxFault = 0.1;
  for (uint64_t seed = 1; seed <= 50; ++seed) {
    const SweepPlan p = MakeSweepPlan(seed, limits);
    EXPECT_EQ(p.faults.corrupt, 0.0);
    EXPECT_EQ(p.gen.nodes, 12);
    EXPECT_LE(p.faults.loss, 0.1);
  }
}

// givenUp: whether every LSA that differs is one a node gave up.
nlohmann::json Facts(bool converged, bool routesPassed, uint64_t corrupted, uint64_t gaveUp,
                     bool givenUp = false, const std::string& digest = "00ab") {
  // Builds the report that a child run prints. The route numbers agree with each other: of 20
  // pairs, either 20 are right, or 17 are right and 3 missing. Empty lists are spelled
  // json::array(), because bare braces would not make an array.
  return {{"digest", digest},
          {"converged", converged},
          {"difference", "n1#1 holds 3 LSA(s), n0#1 4"},
          {"differences", {{"all_given_up", givenUp},
                           {"lacking", {"n1#1 lacks n5#1"}},
                           {"instances", nlohmann::json::array()}}},
          {"routes", {{"pairs", 20}, {"ok", routesPassed ? 20 : 17}, {"passed", routesPassed},
                      {"wrong_hop", 0}, {"missing", routesPassed ? 0 : 3}, {"unexpected", 0},
                      {"failures", nlohmann::json::array()}}},
          {"corrupted", corrupted},
          {"gave_up", {{"count", gaveUp}, {"first", nlohmann::json::array()}}}};
}

// A child that exited with 0 and printed its facts. The middle field is its error text, empty
// here.
ChildRun Ran(const nlohmann::json& facts) { return {Exited(0), "", facts.dump()}; }

// Not converged; every difference has a cause, not all of them requests.
nlohmann::json WithCauses() {
  nlohmann::json f = Facts(false, false, 0, 1);
  // all_given_up stays false, so the verdict has to take its explanation from the listed causes.
  f["differences"]["all_explained"] = true;
  // The order matters: the expected cause text joins the two with "; " in this order.
  f["differences"]["causes"] = {kCauseAckByName, kCauseUpdates};
  return f;
}

TEST(SweepVerdict, NamesWhatFailedAndWhetherTheRulesAllowIt) {
  SweepPlan clean, corrupting;
  corrupting.faults.corrupt = 0.2;
  // A sanitizer report: a non-zero exit, error text of two lines and no facts.
  const ChildRun asan{Exited(1), "==7==ERROR: AddressSanitizer: heap-use-after-free\nmore\n", ""};
  // The rows show what comes first. A crash in either run decides the outcome, and the cause says
  // whether it was the run or the rerun. Output that does not parse, such as "{", is a crash even
  // with exit status 0. Differing digests are reported although both runs passed.
  const struct {
    const char* what;
    // A reference to one of the two plans above, which outlive the table.
    const SweepPlan& plan;
    ChildRun run, rerun;
    SweepOutcome outcome;
    bool explained;
    std::string cause;
  } cases[] = {
      {"clean pass", clean, Ran(Facts(true, true, 0, 0)), Ran(Facts(true, true, 0, 0)),
       SweepOutcome::kPass, false, ""},
      {"killed", clean, {SIGSEGV, "", ""}, Ran(Facts(true, true, 0, 0)), SweepOutcome::kCrash,
       false, "run: killed by signal 11"},
      {"hung", clean, {SIGKILL, "", "", true}, Ran(Facts(true, true, 0, 0)), SweepOutcome::kCrash,
       false, "run: still running at its time limit"},
      {"sanitizer in the rerun", clean, Ran(Facts(true, true, 0, 0)), asan, SweepOutcome::kCrash,
       false, "rerun: exit status 1"},
      {"no facts", clean, {Exited(0), "", "{"}, Ran(Facts(true, true, 0, 0)),
       SweepOutcome::kCrash, false, "run: exit status 0"},
      {"digests differ", clean, Ran(Facts(true, true, 0, 0)),
       Ran(Facts(true, true, 0, 0, false, "00ac")), SweepOutcome::kDigest, false,
       "trace digest 00ab then 00ac"},
      {"not converged, corrupted", corrupting, Ran(Facts(false, false, 9, 2)),
       Ran(Facts(false, false, 9, 2)), SweepOutcome::kNotConverged, true,
       "corrupted LSAs installed"},
      {"not converged, what differs was given up", clean, Ran(Facts(false, false, 0, 2, true)),
       Ran(Facts(false, false, 0, 2, true)), SweepOutcome::kNotConverged, true,
       "requests given up (log 4009)"},
      // Requests given up elsewhere do not explain this difference.
      {"not converged, other LSAs given up", clean, Ran(Facts(false, false, 0, 2)),
       Ran(Facts(false, false, 0, 2)), SweepOutcome::kNotConverged, false, "unexplained"},
      {"not converged, no cause", clean, Ran(Facts(false, false, 0, 0)),
       Ran(Facts(false, false, 0, 0)), SweepOutcome::kNotConverged, false, "unexplained"},
      {"not converged, every difference has a cause", clean, Ran(WithCauses()),
       Ran(WithCauses()), SweepOutcome::kNotConverged, true,
       std::string(kCauseAckByName) + "; " + kCauseUpdates},
      // Corruption planned but none delivered explains nothing.
      {"routes wrong, nothing corrupted", corrupting, Ran(Facts(true, false, 0, 0)),
       Ran(Facts(true, false, 0, 0)), SweepOutcome::kRoutes, false, "unexplained"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const SweepVerdict v = JudgeSweepRuns(c.plan, c.run, c.rerun);
    EXPECT_EQ(v.outcome, c.outcome);
    EXPECT_EQ(v.explained, c.explained);
    EXPECT_EQ(v.cause, c.cause);
  }
  // Of the two lines of error text, only the first is kept as a detail.
  const SweepVerdict v = JudgeSweepRuns(clean, Ran(Facts(true, true, 0, 0)), asan);
  ASSERT_EQ(v.details.size(), 1u);
  EXPECT_EQ(v.details[0], "==7==ERROR: AddressSanitizer: heap-use-after-free");
  // A run that did not converge must say what differs. The lines are searched for, so their
  // position among the details is left open.
  const SweepVerdict n = JudgeSweepRuns(clean, Ran(Facts(false, false, 0, 0)), Ran(Facts(false, false, 0, 0)));
  EXPECT_NE(std::find(n.details.begin(), n.details.end(), "n1#1 lacks n5#1"), n.details.end());
  EXPECT_NE(std::find(n.details.begin(), n.details.end(), "first difference: n1#1 holds 3 LSA(s), n0#1 4"),
            n.details.end());
}

// Each LSA that keeps two databases apart gets the rule that allows it, and
// the difference counts as explained only when every one has one.
TEST(SweepCauses, EachDifferenceGetsTheRuleThatLeftItSo) {
  // x is the first database passed to ExplainDifferences and y the second. The rows put either one
  // behind, to show that the cause is sought for the node that lags, whichever side it is on.
  const std::string x = "n1#1", y = "n0#1";
  struct Case {
    const char* what;
    DatabaseRows rx, ry;
    std::set<std::string> requestsGivenUp, updatesGivenUp;  // by the node named in `behind`
    bool lateAcks;            // duplication or reordering in the run
    // When empty, it matches no node, so no neighbour is reported as holding the newer instance.
    std::string holderOf;     // the node whose neighbour holds `newer`
    // Both are false for equal databases: with no difference there is nothing to explain.
    bool explained, allRequests;
    std::vector<std::string> causes;
  };
  // The values are sequence number, then checksum. The older instance has the higher checksum (900
  // against 100), so a comparison that looked at checksums first would pick the wrong one. The
  // checksum decides only between equal numbers, as with {4, 99} against {4, 100}.
  const Instance older{3, 900}, newer{4, 100};
  const Case cases[] = {
      {"lacking, its request given up", {}, {{"l#1", newer}}, {x}, {}, true, "", true, true,
       {kCauseRequests}},
      {"lacking, the update to it given up", {}, {{"l#1", newer}}, {}, {x}, true, "", true, false,
       {kCauseUpdates}},
      {"lacking, nothing logged", {}, {{"l#1", newer}}, {}, {}, true, x, false, false, {}},
      {"older, the update to it given up", {{"l#1", older}}, {{"l#1", newer}}, {}, {x}, false, "",
       true, false, {kCauseUpdates}},
      {"older, a neighbour holds the newer", {{"l#1", older}}, {{"l#1", newer}}, {}, {}, true, x,
       true, false, {kCauseAckByName}},
      {"older, but no acknowledgement could come late", {{"l#1", older}}, {{"l#1", newer}}, {}, {},
       false, x, false, false, {}},
      {"older, only the other node's neighbour holds the newer", {{"l#1", older}},
       {{"l#1", newer}}, {}, {}, true, y, false, false, {}},
      {"the other node is behind", {{"l#1", newer}}, {{"l#1", older}}, {}, {}, true, y, true, false,
       {kCauseAckByName}},
      {"same number, lower checksum is behind", {{"l#1", {4, 99}}}, {{"l#1", newer}}, {}, {}, true,
       x, true, false, {kCauseAckByName}},
      {"one explained, one not", {{"l#1", older}, {"m#1", older}}, {{"l#1", newer}, {"m#1", newer}},
       {}, {}, true, "", false, false, {}},
      {"equal databases", {{"l#1", newer}}, {{"l#1", newer}}, {}, {}, true, x, false, false, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CauseFacts facts;
    // Answers by node alone and ignores the LSA name, so a listed node counts as having given up
    // its request for any LSA.
    facts.gaveUpRequest = [&](const std::string& who, const std::string&) {
      return c.requestsGivenUp.count(who) != 0;
    };
    facts.updateGivenUpTo = [&](const std::string& who, const std::string&) {
      return c.updatesGivenUp.count(who) != 0;
    };
    // In a run without duplication or reordering the callback stays unset, which rules out the
    // late acknowledgement as a cause.
    if (c.lateAcks)
      facts.neighbourHolds = [&](const std::string& who, const std::string&, const Instance& inst) {
        // Only the newer instance counts: a neighbour that holds the older one could not have
        // acknowledged the newer.
        return who == c.holderOf && inst == newer;
      };
    const nlohmann::json d = ExplainDifferences(x, c.rx, y, c.ry, facts);
    EXPECT_EQ(d["all_explained"], c.explained);
    EXPECT_EQ(d["all_given_up"], c.allRequests);
    // Compares whole lists, so an extra cause or another order fails too.
    EXPECT_EQ(d["causes"].get<std::vector<std::string>>(), c.causes);
  }
  // Lines name the cause found.
  CauseFacts none{[](auto&, auto&) { return false; }, [](auto&, auto&) { return true; }, {}};
  // No request was given up but every update was, so the line must name the update and its log
  // number.
  const nlohmann::json d = ExplainDifferences(x, {}, y, {{"l#1", newer}}, none);
  EXPECT_EQ(d["lacking"], nlohmann::json::array({"n1#1 lacks l#1 (update given up, 4010)"}));
}

// Built by the same build, beside the plug-in; bounded, standard error too.
std::string Sim(const std::string& args, int* status) {
  // The simulator is found relative to the plug-in, so the test needs no installed tools or search
  // path.
  const auto sim = std::filesystem::path(OSPF_PLUGIN_PATH).parent_path() / "simulator" / "ospf-sim";
  // The arguments reach the shell as they are, so callers must quote them first, as ShellJoin
  // does. With input from /dev/null the child cannot wait for a terminal.
  return ospf_test::RunCommand("timeout 120 " + sim.string() + " " + args + " 2>&1 </dev/null", status);
}

// The printed `ospf-sim run` command makes the run the sweep judged, and
// the sweep itself runs its children and sums them up.
TEST(SweepCommand, PrintedRunIsTheSweepsRunAndTheSweepSumsUp) {
  SweepLimits limits;
  limits.maxNodes = 10;
  limits.quietMs = 30000;
  const SweepPlan plan = MakeSweepPlan(7, limits);
  // Without events the comparison would not show that they survive the trip through the command
  // line.
  ASSERT_FALSE(plan.events.empty());
  const std::string json = (std::filesystem::temp_directory_path() / "sweep_test.json").string();
  int status = 0;
  // The exit status is not checked here; the report file is what counts.
  Sim(ShellJoin(RunArgsFor(plan)) + " --json " + json, &status);
  std::ifstream in(json);
  // With exceptions off, a missing or broken file gives a discarded value, which the is_object
  // check below turns into a plain test failure.
  const nlohmann::json report = nlohmann::json::parse(in, nullptr, false);
  // Removed before the ASSERT, so that a failed check leaves no file behind.
  std::filesystem::remove(json);
  ASSERT_TRUE(report.is_object());
  // Equal trace digests tie the printed command to the run that the sweep makes from the same
  // plan.
  EXPECT_EQ(report["trace_digest"], RunSweepSeed(plan)["digest"]);

  // Three seeds from 5 are 5, 6 and 7, the ones looked for below. Two jobs may finish out of
  // order, so each line is searched for on its own.
  const std::string out = Sim("sweep --seeds 3 --first 5 --jobs 2 --max-nodes 10 --quiet 30s --verbose", &status);
  // Accepts any normal exit; the summary text below decides what the sweep found.
  EXPECT_GE(status, 0) << out;
  EXPECT_NE(out.find("sweep: 3 seeds from 5 in"), std::string::npos) << out;
  EXPECT_NE(out.find(", 0 crashed, 0 digests differ"), std::string::npos) << out;
  for (const char* seed : {"seed 5: ", "seed 6: ", "seed 7: "}) EXPECT_NE(out.find(seed), std::string::npos) << out;
}

// Seeds that once did not settle: a node gave up its requests after lost
// packets (log 4009) and, with no new exchange, went on lacking an LSA
// (seed 28: n27#1 without n7#1) or holding an older instance (seed 400:
// n43#1 with n21#1's previous checksum) until the next refresh.
TEST(SweepSeeds, GivenUpRequestsNoLongerLeaveDatabasesApart) {
  SweepLimits limits;
  // Corruption is off because it could keep databases apart for a reason of its own.
  limits.corruption = false;
  for (uint64_t seed : {28, 400}) {
    // A seed stands for its plan only together with these limits and the way plans are drawn.
    // After a change to either, these seeds may no longer reach the case they are kept for.
    const nlohmann::json f = RunSweepSeed(MakeSweepPlan(seed, limits));
    // value() reads a missing key as false, so a report without a verdict fails.
    EXPECT_TRUE(f.value("converged", false)) << seed << ": " << f.value("difference", "");
    EXPECT_TRUE(f["routes"].value("passed", false)) << seed;
  }
}

}  // namespace
}  // namespace sim
