// ospf-sim: run a network of plug-in copies on the simulated bus.
//
//   ospf-sim run --example                    the built-in example
//   ospf-sim run net.yaml --json out.json     a topology file
//   ospf-sim run --shape grid --nodes 25 --svg grid.svg --spt n0#1
//   ospf-sim bench --nodes 1000               the scale benchmark
//   ospf-sim check net.yaml                   parse only
//   ospf-sim plan net.yaml                    the declared network as JSON
//   ospf-sim oracle net.yaml --collected r.json   check routes gathered elsewhere
//   ospf-sim sweep --seeds 200                many faulty seeds, judged

#include <CLI/CLI.hpp>
#include <nlohmann/json.hpp>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>

#include "cli/console.h"
#include "cli/functions.h"
#include "cli/json_doc.h"
#include "cli/progress.h"
#include "simulator/bench.h"
#include "simulator/builtin_example.h"
#include "simulator/collected_routes.h"
#include "simulator/option_checks.h"
#include "simulator/corruption.h"
#include "simulator/generators.h"
#include "simulator/malloc_tuning.h"
#include "simulator/network.h"
#include "simulator/oracle.h"
#include "simulator/pictures.h"
#include "simulator/plan_json.h"
#include "simulator/report.h"
#include "simulator/route_view.h"
#include "simulator/scenario.h"
#include "simulator/sweep_command.h"

namespace {

// Exit statuses, as the help text lists them.
constexpr int kExitOk = 0;
constexpr int kExitFailed = 1;        // the run failed: load error, wrong routes, unwritable output
constexpr int kExitUsage = 2;         // bad options or input, refused before anything ran
constexpr int kExitNotConverged = 3;  // the network did not settle within the run

constexpr const char* kExitHelp =
    "Exit status: 0 converged and routes on shortest paths; 1 the run failed (a node did not "
    "load, routes wrong, output not written); 2 bad options or input, refused before running; "
    "3 the network did not converge.";

// Bad options or input: refused before anything runs.
class UsageError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The result's stream: standard output, while the plug-in copies' console
// lines (their printf) go elsewhere.
FILE* g_out = stdout;

// Writes to g_out instead of stdout, because main replaces g_out with the stream that
// DivertConsole returns before copies are loaded.
void Print(const std::string& text) { cli::Emit(g_out, text); }

bool WriteFile(const std::string& path, const std::string& text) {
  if (path == "-") {
    Print(text);
    return true;
  }
  std::ofstream f(path);
  f << text;
  return static_cast<bool>(f);
}

// The options of the run command as the parser leaves them. main binds the options to these
// fields, so the initial values are the command line's defaults. Durations stay text, with empty
// meaning not given; their form is checked while parsing, and Run converts them.
struct RunArgs {
  std::string file;
  bool example = false;
  std::string shape;
  int nodes = 8;
  int degree = 0;
  uint64_t genSeed = 1;
  int v1 = 0;
  int proxied = 0;
  uint64_t seed = 0;
  // Zero is a valid seed, so the value alone cannot tell "--seed 0" from no option.
  bool seedGiven = false;
  std::string duration;
  bool untilConverged = false;
  std::vector<std::string> events;
  double loss = 0, duplicate = 0, reorder = 0, corrupt = 0;
  std::string delay, jitter;
  std::string json, dot, svg, png, spt, layout;  // layout empty: DefaultLayout
  std::string eventPictures;
  bool drawLarge = false;
  std::vector<std::string> routes;
  std::vector<std::string> reports;
  std::string format = "text";
  bool noRouteCheck = false;
  size_t maxDests = 200;
  bool quiet = false, realTime = false, log = false, noConfirm = false;
  bool contractColumns = false;
  int threads = 0;  // 0: as DefaultThreads chooses
  std::string plugin, console, trace;
  bool pluginConsole = false;
  std::string detect = "1s";
};

// Shared by run, plan and oracle: exactly one of the two sources must be given. LoadFrom comes
// here only when at least one is present.
sim::Scenario LoadFileOrExample(const std::string& file, bool example) {
  if (example && !file.empty()) throw UsageError("give a topology file or --example, not both");
  if (example) return sim::ParseScenario(sim::BuiltinExampleYaml());
  if (file.empty()) throw UsageError("give a topology file or --example");
  return sim::LoadScenario(file);
}

// Builds the scenario in layers: the network first, then the command line's events added to those
// of the file, then the command line's faults. Events must come after the network, since
// CheckEvent looks at the topology.
sim::Scenario LoadFrom(const RunArgs& a) {
  sim::Scenario sc;
  if (a.example || !a.file.empty()) {
    sc = LoadFileOrExample(a.file, a.example);
  } else {
    sim::GenParams g;
    std::optional<sim::Shape> shape = sim::ParseShape(a.shape.empty() ? "ring" : a.shape);
    if (!shape) throw UsageError("unknown shape '" + a.shape + "'");
    g.shape = *shape;
    g.nodes = a.nodes;
    g.degree = a.degree;
    g.seed = a.genSeed;
    g.v1 = a.v1;
    g.proxied = a.proxied;
    // A size or count that Generate refuses is bad input, so it is turned into the error that ends
    // with status 2 instead of 1.
    try {
      sc.topo = sim::Generate(g);
    } catch (const std::invalid_argument& e) {
      throw UsageError(e.what());
    }
  }
  for (const std::string& text : a.events) {
    sim::Event e = sim::ParseEventText(text);
    std::string err = sim::CheckEvent(sc.topo, e);
    if (!err.empty()) throw UsageError("--event '" + text + "': " + err);
    sc.events.push_back(e);
  }
  // Run takes the time of the last event from the end of this list. A file event at 50s followed
  // by --event at 30s would otherwise make 30s look like the last.
  sim::SortEvents(sc.events);
  // Command-line faults apply to every link.
  sim::FaultPlan f;
  // A zero counts as not given, so "--loss 0" leaves the faults declared in the file as they are.
  bool any = a.loss > 0 || a.duplicate > 0 || a.reorder > 0 || a.corrupt > 0 || !a.delay.empty() ||
             !a.jitter.empty();
  if (any) {
    f.loss = a.loss;
    f.duplicate = a.duplicate;
    f.reorder = a.reorder;
    f.corrupt = a.corrupt;
    std::string err;
    if (!a.delay.empty() && !sim::ApplyFaultSetting("delay", a.delay, &f, &err)) throw UsageError(err);
    if (!a.jitter.empty() && !sim::ApplyFaultSetting("jitter", a.jitter, &f, &err))
      throw UsageError(err);
    std::string bad = f.Check();
    if (!bad.empty()) throw UsageError(bad);
    // Replaces a link's whole plan instead of merging: with --loss 0.1, a delay that the file
    // declares for the link is gone too.
    for (sim::LinkDecl& l : sc.topo.links) l.faults = f;
  }
  return sc;
}

// A node that an option names; plugin: it must run the plug-in.
int NodeIndex(const sim::Topology& topo, const std::string& option, const std::string& name,
              bool plugin) {
  // Run calls this before the network starts, mostly for the refusal: a misspelt name ends the
  // command before time is spent on a run.
  int i = topo.IndexOf(name);
  if (i < 0) throw UsageError(option + ": no node named '" + name + "'");
  if (plugin && !topo.nodes[i].RunsPlugin())
    throw UsageError(option + ": node '" + name + "' runs no plug-in");
  return i;
}

// A network given twice would run only one of them, silently.
void CheckSources(const RunArgs& a, const CLI::App& run) {
  if (a.example && !a.file.empty()) throw UsageError("give a topology file or --example, not both");
  if (!a.example && a.file.empty()) return;
  // Asks whether the option was given, not whether its value differs from the default, so "--nodes
  // 8" beside a file is refused as well.
  for (const char* opt : {"--shape", "--nodes", "--degree", "--gen-seed", "--v1", "--proxied"})
    if (run.count(opt))
      throw UsageError(std::string(opt) + " generates a network; " +
                       (a.example ? "--example" : "the topology file") + " already declares one");
}

// Output files are opened before the run, so that a run is never lost
// for want of a place to put its results.
void CheckWritable(const std::string& option, const std::string& path) {
  if (path.empty() || path == "-") return;
  // Append mode creates a missing file but keeps the contents of an existing one, so a run that is
  // refused afterwards has not wiped an earlier result.
  std::ofstream f(path, std::ios::app);
  if (!f) throw UsageError(option + ": cannot write '" + path + "'");
}

// A function named as ospf-mgmt takes it (cli/functions.h), which the node
// must list.
int32_t FunctionOf(sim::Network& net, int node, const std::string& text) {
  // Works in two steps: the text is resolved to an id, then that id is looked up in the list the
  // node itself gives. The network must have been started for this.
  int32_t want = -1;
  try {
    want = cli::ResolveFunction(text);
  } catch (const std::invalid_argument& e) {
    throw UsageError(std::string("--report: ") + e.what());
  }
  const std::vector<std::pair<int32_t, std::string>> funcs = net.Functions(node);
  for (const auto& [id, name] : funcs)
    if (id == want) return id;
  // Collects the list as "id name" pairs for the message, so the user can see what the node does
  // offer.
  std::string known;
  for (const auto& [id, name] : funcs) known += (known.empty() ? "" : ", ") + std::to_string(id) + " " + name;
  throw UsageError("--report: node " + net.topo().nodes[node].name + " has no function '" + text +
                   "' (known: " + known + ")");
}

// Checks routes that another tool gathered from real nodes.
int Oracle(const std::string& file, bool example, const std::string& collected) {
  // Starts no network: the shortest paths follow from the declared topology, and the routes come
  // from the JSON input.
  sim::Scenario sc = LoadFileOrExample(file, example);
  std::stringstream text;
  if (collected == "-") {
    text << std::cin.rdbuf();
  } else {
    std::ifstream in(collected);
    if (!in) throw UsageError("--collected: cannot read '" + collected + "'");
    text << in.rdbuf();
  }
  // With exceptions turned off, malformed text gives a discarded value. It can then be reported as
  // bad input with status 2, where an exception would reach the general handler in main and give
  // 1.
  nlohmann::json input = nlohmann::json::parse(text.str(), nullptr, false);
  if (input.is_discarded()) throw UsageError(collected + ": not JSON");
  std::string err;
  std::optional<sim::RouteCheck> rc = sim::CheckCollectedRoutes(sc.topo, input, &err);
  // No result means that the input could not be used; routes that were checked and found wrong are
  // a result and lead to status 1 below.
  if (!rc) throw UsageError(collected + ": " + err);
  nlohmann::json doc = cli::NewDocument("ospf-sim");
  doc["route_check"] = sim::RouteCheckJson(*rc);
  Print(cli::DumpDocument(doc));
  return rc->Passed() ? kExitOk : kExitFailed;
}

// Works in a fixed order: refuse bad input, start the nodes, let network time pass, gather the
// results, print them, and derive the exit status. Refusals belong as early as possible. The
// scenario is moved into the network halfway, after which the topology must be read through
// net.topo().
int Run(const RunArgs& a, const CLI::App& run) {
  CheckSources(a, run);
  sim::Scenario sc = LoadFrom(a);
  uint64_t duration = sc.durationMs.value_or(0);
  // Dereferenced without a test because the option's check has already accepted the text.
  if (!a.duration.empty()) duration = *sim::ParseDuration(a.duration);
  uint64_t lastEvent = sc.events.empty() ? 0 : sc.events.back().atMs;
  // Zero counts as not set, also from "--duration 0". A plain run then lasts a minute beyond the
  // last event, and at least a minute: a last event at 80s gives 140s. With --until-converged the
  // limit is an hour.
  if (duration == 0) duration = a.untilConverged ? 3600000 : std::max<uint64_t>(lastEvent + 60000, 60000);
  std::string err = sim::CheckEventTimes(sc.events, duration);
  if (!err.empty()) throw UsageError(err + (a.duration.empty() ? " (run: duration)" : " (--duration)"));
  for (const std::string& r : a.routes)
    if (r != "all") NodeIndex(sc.topo, "--routes", r, true);
  // The root of the drawn tree may be a node of another kind, so running the plug-in is not
  // required here.
  if (!a.spt.empty()) NodeIndex(sc.topo, "--spt", a.spt, false);
  // Splits at the last colon, so a node name may itself contain one: "r1#1:nbr" gives node r1#1.
  // The function part waits until the nodes are up, because it is checked against their own lists.
  for (const std::string& r : a.reports)
    NodeIndex(sc.topo, "--report", r.substr(0, r.rfind(':')), true);
  CheckWritable("--json", a.json);
  CheckWritable("--dot", a.dot);
  // Standard output holds one result: the JSON document or the drawing.
  if (a.dot == "-" && (a.format == "json" || a.json == "-"))
    throw UsageError("--dot -: standard output holds the JSON document; write the drawing to a file");

  sim::SimOptions o;
  // The command line goes before the file, and the file before the fixed default of 1.
  o.seed = a.seedGiven ? a.seed : sc.seed.value_or(1);
  o.pluginPath = a.plugin;
  o.threads = a.threads > 0 ? a.threads : sim::DefaultThreads(sc.topo.nodes.size());
  o.realTime = a.realTime;
  o.echoLog = a.log;
  o.confirmRegistration = !a.noConfirm;
  // Declared outside the condition because the options keep a pointer to it. It is also declared
  // before the network, so it is destroyed after it.
  std::ofstream traceFile;
  if (!a.trace.empty()) {
    traceFile.open(a.trace);
    if (!traceFile) throw UsageError("--trace: cannot write '" + a.trace + "'");
    o.trace = &traceFile;
  }
  // The option's check limits the value to one hour, so the cast loses nothing.
  o.detectMs = static_cast<uint32_t>(*sim::ParseDuration(a.detect));

  cli::Progress progress(cli::ProgressModeFor(a.quiet),
                         a.untilConverged ? "converging" : "running", "s network time");
  // A run until convergence has no length known beforehand, so 0 is passed as the total.
  progress.Stage(a.untilConverged ? "converging" : "running",
                 a.untilConverged ? 0 : cli::Seconds(duration));
  sim::PictureRequest pr{a.dot, a.svg, a.png, a.eventPictures, a.layout};
  // The index is taken here because the scenario is moved into the network further down.
  pr.sptRoot = a.spt.empty() ? -1 : sc.topo.IndexOf(a.spt);  // checked above
  pr.drawLarge = a.drawLarge;
  pr.quiet = a.quiet;
  std::optional<sim::Pictures> pictures;
  if (pr.Any()) pictures.emplace(std::move(pr));
  // Called with the network as it advances. The lambda holds references to the progress display
  // and the pictures, so both must outlive the network; declaring them before it ensures that.
  o.onStep = [&progress, &pictures](const sim::Network& n) {
    progress.Update(cli::Seconds(n.NowMs()),
                    std::to_string(n.stats().delivered.messages) + " packets delivered");
    if (pictures) pictures->Observe(n);
  };

  // Taken before the network is built, so the reported usage includes loading and starting the
  // copies.
  sim::UsageMark mark;
  sim::Network net(std::move(sc), o);
  if (!net.Start(&err)) {
    std::cerr << "ospf-sim: " << err << "\n";
    return kExitFailed;
  }
  // Functions are named as ospf-mgmt takes them and must be in the nodes'
  // own lists: checked once the nodes are up, before any network time passes.
  struct Wanted {
    int node;
    int32_t id;
  };
  std::vector<Wanted> wanted;
  for (const std::string& r : a.reports) {
    // The same split as in the check before the start, which has already shown that the node
    // exists, so the index is not negative.
    const size_t colon = r.rfind(':');
    const int i = net.topo().IndexOf(r.substr(0, colon));
    wanted.push_back({i, FunctionOf(net, i, r.substr(colon + 1))});
  }

  // With events, the run first goes one step past the last of them and looks for convergence only
  // in the time that remains. With a last event at 80s and a limit of one hour, the first part
  // ends just after 80s and the second gets the rest of the hour.
  if (a.untilConverged) {
    // Convergence before the last event does not end the run.
    if (lastEvent > 0) net.RunFor(std::min(duration, lastEvent + o.stepMs));
    net.RunUntilConverged(duration - net.NowMs());
  } else {
    net.RunFor(duration);
  }
  progress.Finish();

  sim::ReportParts parts;
  // Read before the route check and the reports, so their cost is not counted as part of the run.
  parts.usage = mark.Since();
  // When the check is skipped this stays empty, and the exit status below treats that as passed.
  // The run's seed also goes to the check, where the destinations are sampled.
  if (!a.noRouteCheck) parts.routes = sim::CheckRoutes(net, a.maxDests, o.seed);
  // The databases are searched only if the bus did corrupt a packet; otherwise the search could
  // have nothing to explain.
  if (net.stats().corrupted.messages > 0) parts.corruptedLsas = sim::FindCorruptedLsas(net);
  for (const std::string& r : a.routes) {
    // "all" takes just the nodes that run the plug-in, the same condition that a single name had
    // to meet before the start.
    if (r == "all") {
      for (size_t i = 0; i < net.topo().nodes.size(); ++i)
        if (net.topo().nodes[i].RunsPlugin())
          parts.routeTables.push_back(sim::QueryRoutes(net, static_cast<int>(i)));
    } else {
      parts.routeTables.push_back(sim::QueryRoutes(net, net.topo().IndexOf(r)));
    }
  }
  const cli::ViewOptions viewOptions{a.contractColumns};
  for (const Wanted& w : wanted) parts.calls.push_back(sim::CallNode(net, w.node, w.id, viewOptions));

  // With JSON on standard output, the text goes to standard error.
  const bool jsonOut = a.format == "json" || a.json == "-";
  // Standard output must hold one JSON document and nothing else, so the summary moves to standard
  // error and the text tables are not printed.
  if (jsonOut) {
    std::fputs(sim::RenderSummary(net, parts).c_str(), stderr);
    Print(sim::ReportText(sim::BuildReport(net, parts)));
  } else {
    Print(sim::RenderSummary(net, parts) + sim::RenderTables(parts));
    // Written after the text has been printed, so a failure here does not cost the user the
    // summary.
    if (!a.json.empty() && !WriteFile(a.json, sim::ReportText(sim::BuildReport(net, parts)))) {
      std::cerr << "ospf-sim: cannot write " << a.json << "\n";
      return kExitFailed;
    }
  }
  std::string why;
  // Gets g_out as well, for a drawing that goes to standard output.
  if (pictures.has_value() && !pictures->Write(net, g_out, &why)) {
    std::cerr << "ospf-sim: " << why << "\n";
    return kExitFailed;
  }
  // Only the last episode decides: a network that settled early but not after the last disturbance
  // has not converged. Having no episode at all counts as not converged too.
  const bool converged = !net.episodes().empty() && net.episodes().back().convergedMs.has_value();
  const bool routesOk = !parts.routes || parts.routes->Passed();
  // Tested before the routes, because wrong routes are to be expected while the network is still
  // settling. A run with both problems ends with 3.
  if (!converged) return kExitNotConverged;
  return routesOk ? kExitOk : kExitFailed;
}

}  // namespace

int main(int argc, char** argv) {
  // Comes first, so that the setting is in place before plug-in copies are loaded.
  sim::TuneMallocForManyCopies();
  CLI::App app{"ospf-sim: networks of ospf plug-in copies on a simulated, deterministic bus"};
  // Exactly one subcommand must be given. The end of main relies on this: whatever was not handled
  // by then is the example command.
  app.require_subcommand(1);
  app.footer(kExitHelp);

  // The options below store references to these fields, so the object has to live until parsing is
  // over.
  RunArgs ra;
  CLI::App* run = app.add_subcommand("run", "run a topology file, the built-in example or a generated network");
  run->add_option("file", ra.file, "topology file (YAML, see doc/topology_format.md)")
      ->check(CLI::ExistingFile);
  run->add_flag("--example", ra.example, "run the built-in example network");
  run->add_option("--shape", ra.shape, "generate: line, ring, star, grid, tree, random or full")
      ->check(CLI::IsMember({"line", "ring", "star", "grid", "tree", "random", "full"}));
  run->add_option("--nodes", ra.nodes, "generate: number of nodes")->check(CLI::Range(1, 100000));
  run->add_option("--degree", ra.degree, "generate: tree fan-out or random average degree")
      ->check(CLI::Range(1, 1000));
  run->add_option("--gen-seed", ra.genSeed, "generate: seed of the random shape")
      ->check(sim::opts::Unsigned());
  run->add_option("--v1", ra.v1, "generate: this many version-1 peers")->check(CLI::Range(0, 100000));
  run->add_option("--proxied", ra.proxied, "generate: this many proxied leaves")
      ->check(CLI::Range(0, 100000));
  run->add_option("--seed", ra.seed, "seed of the run (faults, checksums, refresh intervals)")
      ->check(sim::opts::Unsigned())
      ->each([&](const std::string&) { ra.seedGiven = true; });
  // The plug-in's clock counts 32-bit milliseconds.
  run->add_option("--duration", ra.duration, "network time to run, e.g. 90s, 5m, 1h")
      ->check(sim::opts::Duration(0, UINT32_MAX));
  run->add_flag("--until-converged", ra.untilConverged, "stop once converged (duration is the limit)");
  // An option bound to a vector would take all the words that follow. Limiting it to one per use
  // keeps a topology file named after the event from being read as another event.
  run->add_option("--event", ra.events, "scripted event, e.g. \"30s link-down a#1 b#1\" (repeatable)")
      ->allow_extra_args(false)
      ->check(sim::opts::EventText());
  run->add_option("--loss", ra.loss, "packet loss on every link (0..1)")->check(sim::opts::Probability());
  run->add_option("--duplicate", ra.duplicate, "packet duplication on every link (0..1)")
      ->check(sim::opts::Probability());
  run->add_option("--reorder", ra.reorder, "packet reordering on every link (0..1)")
      ->check(sim::opts::Probability());
  run->add_option("--corrupt", ra.corrupt, "packet corruption on every link (0..1)")
      ->check(sim::opts::Probability());
  run->add_option("--delay", ra.delay, "delay on every link, e.g. 50ms")
      ->check(sim::opts::Duration(0, 3600000));
  run->add_option("--jitter", ra.jitter, "extra random delay on every link, e.g. 20ms")
      ->check(sim::opts::Duration(0, 3600000));
  run->add_option("--json", ra.json, "write the JSON report here ('-': standard output, as --format json)");
  run->add_option("--dot", ra.dot, "write the topology as Graphviz DOT ('-': standard output)");
  run->add_option("--svg", ra.svg, "draw the topology as SVG (needs Graphviz)");
  run->add_option("--png", ra.png, "draw the topology as PNG (needs Graphviz)");
  run->add_option("--spt", ra.spt, "highlight the shortest-path tree from this node");
  run->add_option("--layout", ra.layout,
                  "Graphviz layout engine (neato, dot, fdp, sfdp, circo, twopi; default: dot with "
                  "--spt, fdp where nodes have servers or groups, else neato)")
      ->check(CLI::IsMember({"neato", "dot", "sfdp", "circo", "fdp", "twopi"}));
  run->add_option("--event-pictures", ra.eventPictures,
                  "draw the network after every scripted event, and at the end, as SVG files in "
                  "this folder");
  run->add_flag("--draw-large", ra.drawLarge,
                "draw --svg/--png pictures also above 300 nodes (Graphviz may take minutes)");
  run->add_option("--routes", ra.routes, "show this node's routes, or every node's with 'all' (repeatable)")
      ->allow_extra_args(false);
  run->add_option("--report", ra.reports,
                  "show a management report, NODE:FUNCTION by id or name as ospf-mgmt takes it, "
                  "e.g. r1#1:nbr (repeatable)")
      ->allow_extra_args(false)
      ->check(sim::opts::ReportCall());
  run->add_option("--format", ra.format, "standard output as text, or as one JSON document (json)")
      ->check(CLI::IsMember({"text", "json"}));
  run->add_flag("--contract-columns", ra.contractColumns,
                "head report tables with the columns' names in the management interface, and "
                "show every column");
  run->add_flag("--no-route-check", ra.noRouteCheck, "skip the routing oracle");
  run->add_option("--max-dests", ra.maxDests, "oracle: check at most this many destinations (sampled)")
      ->check(sim::opts::Unsigned());
  run->add_flag("-q,--quiet", ra.quiet, "no progress on standard error (a bar on a terminal, else a line every few seconds)");
  run->add_option("--threads", ra.threads, "threads that step the nodes (default: 2 where there are two cores and 100 nodes or more)")
      ->check(CLI::Range(1, 64));
  run->add_flag("--real-time", ra.realTime, "real clock and threads instead of the virtual clock");
  run->add_flag("--no-confirm", ra.noConfirm, "leave registration messages unanswered");
  run->add_flag("--log", ra.log, "print the nodes' log records on stderr");
  run->add_option("--trace", ra.trace, "write every packet and bus event with its fate to this file");
  run->add_option("--detect", ra.detect, "delay before peers see a stopped node go")
      ->check(sim::opts::Duration(0, 3600000));
  run->add_option("--plugin", ra.plugin, "the plug-in library to load (default: this build's)")
      ->check(CLI::ExistingFile);
  run->add_flag("--plugin-console", ra.pluginConsole, "the plug-in copies' console lines on standard error");
  run->add_option("--console", ra.console, "write the plug-in copies' console lines to this file");

  sim::BenchPlan bs;
  std::string scale, soak = "1h";
  CLI::App* bench = app.add_subcommand("bench", "the scale benchmark: cold start, then an hour of network time");
  bench->add_option("--nodes", bs.nodes, "nodes of the random network")->check(CLI::Range(2, 100000));
  bench->add_option("--degree", bs.degree, "average degree")->check(CLI::Range(1, 1000));
  bench->add_option("--seed", bs.seed, "seed")->check(sim::opts::Unsigned());
  bench->add_option("--soak", soak, "network time to run after convergence")
      ->check(sim::opts::Duration(0, UINT32_MAX));
  // The list is checked here as whole numbers within range, so the loop over the sizes can convert
  // each item without a test.
  bench->add_option("--scale", scale, "comma-separated sizes for a scaling table, e.g. 10,30,100,300,1000")
      ->check(sim::opts::IntList(2, 100000));
  bool benchQuiet = false;
  bool benchJson = false;
  bench->add_flag("-q,--quiet", benchQuiet, "no progress on standard error");
  // A plain flag here, while the option of the same name under run takes a path.
  bench->add_flag("--json", benchJson, "standard output as one JSON document");
  bench->add_option("--threads", bs.threads, "threads that step the nodes (default: one per 125 nodes, up to the machine's cores)")
      ->check(CLI::Range(1, 64));

  std::string checkFile;
  CLI::App* check = app.add_subcommand("check", "read a topology file and report what it declares");
  check->add_option("file", checkFile, "topology file")->required()->check(CLI::ExistingFile);

  std::string planFile;
  bool planExample = false;
  // Starts at the same number as the run command's --max-dests.
  size_t planDests = 200;
  CLI::App* plan = app.add_subcommand("plan", "print the declared network, its node configurations and events as JSON");
  plan->add_option("file", planFile, "topology file")->check(CLI::ExistingFile);
  plan->add_flag("--example", planExample, "the built-in example network");
  plan->add_option("--max-dests", planDests, "destinations the oracle samples")->capture_default_str();

  std::string oracleFile, collected;
  bool oracleExample = false;
  CLI::App* oracle = app.add_subcommand("oracle", "check routes collected from real nodes against the declared topology (exit 0: all on shortest paths, 1: not)");
  oracle->add_option("file", oracleFile, "topology file")->check(CLI::ExistingFile);
  oracle->add_flag("--example", oracleExample, "the built-in example network");
  oracle->add_option("--collected", collected, "the collected routes, JSON ('-': standard input)")->required();

  // The returned pointer is not kept, because this command is what remains when the others have
  // been ruled out.
  app.add_subcommand("example", "print the built-in example topology file");

  sim::SweepCommand sweepCommand;
  CLI::App* sweep = sim::AddSweepCommand(app, &sweepCommand);

  // Parsing has its own handler: app.exit prints the help or the message and gives 0 for a request
  // such as --help. Its other codes are reduced to the single status for bad usage.
  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& e) {
    return app.exit(e) == 0 ? kExitOk : kExitUsage;
  }
  // Turns exceptions into exit statuses: bad input gives 2, other standard exceptions give 1. The
  // general handler must stay last, since UsageError is itself a std::exception and would be
  // caught there.
  try {
    if (*run) {
      bool ok = true;
      // The diversion has to happen before Run loads copies, or their first lines would mix with
      // the result. --plugin-console wins over a file given with --console, and with neither the
      // lines are discarded.
      g_out = cli::DivertConsole(ra.pluginConsole      ? cli::ConsoleTo::kStderr
                                 : ra.console.empty() ? cli::ConsoleTo::kDiscard
                                                      : cli::ConsoleTo::kFile,
                                 ra.console, &ok);
      if (!ok) throw UsageError("--console: cannot write '" + ra.console + "'");
      return Run(ra, *run);
    }
    if (*sweep) {
      g_out = cli::DivertConsole(cli::ConsoleTo::kDiscard);
      // An invalid argument found by the sweep is bad usage; without this handler it would end
      // with status 1.
      try {
        return sim::RunSweepCommand(sweepCommand, argv[0], g_out);
      } catch (const std::invalid_argument& e) {
        throw UsageError(e.what());
      }
    }
    if (*bench) {
      g_out = cli::DivertConsole(cli::ConsoleTo::kDiscard);
      bs.progress = cli::ProgressModeFor(benchQuiet);
      bs.soakMs = *sim::ParseDuration(soak);
      std::string err;
      // Without --scale a single network is measured, including the soak; with it, one network for
      // each size in the list.
      if (scale.empty()) {
        sim::BenchResult r = sim::RunBench(bs, &err);
        if (!err.empty()) throw std::runtime_error(err);
        if (benchJson) {
          nlohmann::json doc = cli::NewDocument("ospf-sim");
          doc["bench"] = nlohmann::json::array({sim::BenchJson(r)});
          Print(cli::DumpDocument(doc));
        } else {
          Print(sim::RenderBench(r));
        }
        // A benchmark that did not converge still prints its figures, and the status tells the
        // difference.
        return r.convergedMs ? kExitOk : kExitNotConverged;
      }
      std::vector<sim::BenchResult> rows;
      bool allConverged = true;
      std::stringstream list(scale);
      // "10,30,100" gives three separate runs, in the order written.
      for (std::string item; std::getline(list, item, ',');) {
        sim::BenchPlan one = bs;
        one.nodes = std::stoi(item);  // checked while parsing
        // The table compares sizes without a soak, so the time given with --soak has no effect
        // here.
        one.soakMs = 0;
        rows.push_back(sim::RunBench(one, &err));
        if (!err.empty()) throw std::runtime_error(err);
        // One size that did not converge makes the final status 3, but the sizes after it are
        // still run and listed.
        allConverged = allConverged && rows.back().convergedMs.has_value();
      }
      if (benchJson) {
        nlohmann::json doc = cli::NewDocument("ospf-sim");
        // The results go into an array, as for a single benchmark, so a reader of the JSON needs
        // one form for both.
        doc["bench"] = nlohmann::json::array();
        for (const sim::BenchResult& r : rows) doc["bench"].push_back(sim::BenchJson(r));
        Print(cli::DumpDocument(doc));
      } else {
        Print(sim::RenderScaleTable(rows));
      }
      return allConverged ? kExitOk : kExitNotConverged;
    }
    if (*plan) {
      sim::Scenario sc = LoadFileOrExample(planFile, planExample);
      Print(cli::DumpDocument(sim::PlanJson(sc, planDests)));
      return kExitOk;
    }
    if (*oracle) return Oracle(oracleFile, oracleExample, collected);
    if (*check) {
      sim::Scenario sc = sim::LoadScenario(checkFile);
      // Event times are compared with a duration only if the file declares one. Otherwise run
      // chooses a length itself, and its default reaches beyond the last event.
      if (sc.durationMs) {
        std::string err = sim::CheckEventTimes(sc.events, *sc.durationMs);
        if (!err.empty()) throw UsageError(checkFile + ": " + err + " (run: duration)");
      }
      // Indexed by the numeric value of the kind. The message below takes slots 0, 1 and 2 as
      // normal, version-1 and proxied, so reordering NodeKind would mislabel the counts, and a
      // further kind needs a larger array.
      int kinds[3] = {0, 0, 0};
      for (const sim::NodeDecl& n : sc.topo.nodes) ++kinds[static_cast<int>(n.kind)];
      Print(checkFile + ": " + std::to_string(sc.topo.nodes.size()) + " nodes (" +
            std::to_string(kinds[0]) + " normal, " + std::to_string(kinds[1]) + " version-1, " +
            std::to_string(kinds[2]) + " proxied), " + std::to_string(sc.topo.links.size()) +
            " links, " + std::to_string(sc.events.size()) + " events\n");
      return kExitOk;
    }
    // Reached only by the example command, as the others have returned or thrown by now.
    Print(sim::BuiltinExampleYaml());
    return kExitOk;
  } catch (const UsageError& e) {
    std::cerr << "ospf-sim: " << e.what() << "\n";
    return kExitUsage;
  } catch (const sim::ParseError& e) {
    std::cerr << "ospf-sim: " << e.what() << "\n";
    return kExitUsage;
  } catch (const std::exception& e) {
    std::cerr << "ospf-sim: " << e.what() << "\n";
    return kExitFailed;
  }
}
