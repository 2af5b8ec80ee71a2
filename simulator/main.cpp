// ospf-sim: run a network of plug-in copies on the simulated bus.
//
//   ospf-sim run --example                    the built-in example
//   ospf-sim run net.yaml --json out.json     a topology file
//   ospf-sim run --shape grid --nodes 25 --svg grid.svg --spt n0#1
//   ospf-sim bench --nodes 1000               the scale benchmark
//   ospf-sim check net.yaml                   parse only
#include <fcntl.h>
#include <unistd.h>

#include <CLI/CLI.hpp>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>

#include "host_standin/mgr_answer.h"
#include "simulator/bench.h"
#include "simulator/builtin_example.h"
#include "simulator/dot.h"
#include "simulator/generators.h"
#include "simulator/network.h"
#include "simulator/oracle.h"
#include "simulator/report.h"
#include "simulator/scenario.h"

namespace {

// The plug-in copies write their console lines to standard output; ours
// go to a duplicate of it, so that those lines can be sent elsewhere.
FILE* g_out = stdout;

void Quiet(const std::string& consoleFile) {
  int saved = dup(STDOUT_FILENO);
  if (saved < 0) return;
  FILE* out = fdopen(saved, "w");
  if (!out) return;
  std::fflush(stdout);
  int sink = open(consoleFile.empty() ? "/dev/null" : consoleFile.c_str(),
                  O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (sink < 0) return;
  dup2(sink, STDOUT_FILENO);
  close(sink);
  g_out = out;
}

void Print(const std::string& text) {
  std::fwrite(text.data(), 1, text.size(), g_out);
  std::fflush(g_out);
}

bool WriteFile(const std::string& path, const std::string& text) {
  if (path == "-") {
    Print(text);
    return true;
  }
  std::ofstream f(path);
  f << text;
  return static_cast<bool>(f);
}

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
  bool seedGiven = false;
  std::string duration;
  bool untilConverged = false;
  std::vector<std::string> events;
  double loss = 0, duplicate = 0, reorder = 0, corrupt = 0;
  std::string delay, jitter;
  std::string json, dot, svg, png, spt, layout = "neato";
  std::vector<std::string> routes;
  std::vector<std::string> reports;
  std::string format = "text";
  bool noRouteCheck = false;
  size_t maxDests = 200;
  bool progress = false, realTime = false, log = false, noConfirm = false;
  int threads = 0;  // 0: as DefaultThreads chooses
  std::string plugin, console, trace;
  bool pluginConsole = false;
  std::string detect = "1s";
};

sim::Scenario LoadFrom(const RunArgs& a) {
  sim::Scenario sc;
  if (a.example) {
    sc = sim::ParseScenario(sim::BuiltinExampleYaml());
  } else if (!a.file.empty()) {
    sc = sim::LoadScenario(a.file);
  } else {
    sim::GenSpec g;
    std::optional<sim::Shape> shape = sim::ParseShape(a.shape.empty() ? "ring" : a.shape);
    if (!shape) throw std::invalid_argument("unknown shape '" + a.shape + "'");
    g.shape = *shape;
    g.nodes = a.nodes;
    g.degree = a.degree;
    g.seed = a.genSeed;
    g.v1 = a.v1;
    g.proxied = a.proxied;
    sc.topo = sim::Generate(g);
  }
  for (const std::string& text : a.events) sc.events.push_back(sim::ParseEventText(text));
  sim::SortEvents(sc.events);
  // Command-line faults apply to every link.
  sim::FaultSpec f;
  bool any = a.loss > 0 || a.duplicate > 0 || a.reorder > 0 || a.corrupt > 0 || !a.delay.empty() ||
             !a.jitter.empty();
  if (any) {
    f.loss = a.loss;
    f.duplicate = a.duplicate;
    f.reorder = a.reorder;
    f.corrupt = a.corrupt;
    std::string err;
    if (!a.delay.empty() && !sim::ApplyFaultSetting("delay", a.delay, &f, &err))
      throw std::invalid_argument(err);
    if (!a.jitter.empty() && !sim::ApplyFaultSetting("jitter", a.jitter, &f, &err))
      throw std::invalid_argument(err);
    std::string bad = f.Check();
    if (!bad.empty()) throw std::invalid_argument(bad);
    for (sim::LinkSpec& l : sc.topo.links) l.faults = f;
  }
  return sc;
}

int NodeIndex(const sim::Network& net, const std::string& name) {
  int i = net.topo().IndexOf(name);
  if (i < 0) throw std::invalid_argument("no node named '" + name + "'");
  return i;
}

int Run(const RunArgs& a) {
  sim::Scenario sc = LoadFrom(a);
  sim::SimOptions o;
  o.seed = a.seedGiven ? a.seed : sc.seed.value_or(1);
  o.pluginPath = a.plugin;
  o.progress = a.progress;
  o.threads = a.threads > 0 ? a.threads : sim::DefaultThreads(sc.topo.nodes.size());
  o.realTime = a.realTime;
  o.echoLog = a.log;
  o.confirmRegistration = !a.noConfirm;
  std::ofstream traceFile;
  if (!a.trace.empty()) {
    traceFile.open(a.trace);
    if (!traceFile) throw std::runtime_error("cannot write " + a.trace);
    o.trace = &traceFile;
  }
  std::optional<uint64_t> detect = sim::ParseDuration(a.detect);
  if (!detect) throw std::invalid_argument("bad --detect '" + a.detect + "'");
  o.detectMs = static_cast<uint32_t>(*detect);
  uint64_t duration = sc.durationMs.value_or(0);
  if (!a.duration.empty()) {
    std::optional<uint64_t> d = sim::ParseDuration(a.duration);
    if (!d) throw std::invalid_argument("bad --duration '" + a.duration + "'");
    duration = *d;
  }
  uint64_t lastEvent = sc.events.empty() ? 0 : sc.events.back().atMs;
  if (duration == 0) duration = a.untilConverged ? 3600000 : std::max<uint64_t>(lastEvent + 60000, 60000);

  sim::UsageMark mark;
  sim::Network net(std::move(sc), o);
  std::string err;
  if (!net.Start(&err)) {
    std::cerr << "ospf-sim: " << err << "\n";
    return 1;
  }
  if (a.untilConverged) net.RunUntilConverged(duration);
  else net.RunFor(duration);

  sim::ReportParts parts;
  parts.usage = mark.Since();
  if (!a.noRouteCheck) parts.routes = sim::CheckRoutes(net, a.maxDests, o.seed);
  for (const std::string& r : a.routes) parts.routeTables.push_back(NodeIndex(net, r));
  struct Wanted {
    int node;
    int32_t id;
  };
  std::vector<Wanted> wanted;
  for (const std::string& r : a.reports) {
    size_t colon = r.rfind(':');
    if (colon == std::string::npos) throw std::invalid_argument("--report takes NODE:FUNCTION");
    int i = NodeIndex(net, r.substr(0, colon));
    std::string fn = r.substr(colon + 1);
    char* end = nullptr;
    long id = std::strtol(fn.c_str(), &end, 10);
    if (fn.empty() || *end) {
      std::optional<int32_t> byName = net.FunctionId(i, fn);
      if (!byName) throw std::invalid_argument("node " + r.substr(0, colon) + " has no function '" + fn + "'");
      id = *byName;
    }
    wanted.push_back({i, static_cast<int32_t>(id)});
    parts.reports[i].push_back(static_cast<int32_t>(id));
  }

  Print(sim::RenderSummary(net, parts));
  const bool json = a.format == "json";
  for (int i : parts.routeTables)
    Print("\nroutes of " + net.topo().nodes[i].name + ":\n" + sim::RenderRouteTable(net, i, json) +
          (json ? "\n" : ""));
  for (const Wanted& w : wanted) {
    standin::MgrAnswer ans;
    uint32_t rc = net.CallManagement(w.node, w.id, &ans);
    Print("\n" + net.topo().nodes[w.node].name + " function " + std::to_string(w.id) +
          (rc == 0 ? "" : " (result " + std::to_string(static_cast<int32_t>(rc)) + ")") + ":\n" +
          (json ? ans.RenderJson(2) + "\n" : ans.RenderText()));
  }
  if (!a.json.empty() && !WriteFile(a.json, sim::BuildReport(net, parts).dump(2) + "\n")) {
    std::cerr << "ospf-sim: cannot write " << a.json << "\n";
    return 1;
  }
  int root = a.spt.empty() ? -1 : NodeIndex(net, a.spt);
  if (!a.dot.empty() || !a.svg.empty() || !a.png.empty()) {
    std::string dotText = sim::RenderDot(net, root);
    std::string dotPath = a.dot.empty() || a.dot == "-" ? "" : a.dot;
    if (a.dot == "-") Print(dotText);
    if (dotPath.empty() && (!a.svg.empty() || !a.png.empty())) {
      char tmpl[] = "/tmp/ospf-sim-XXXXXX.dot";
      int fd = mkstemps(tmpl, 4);
      if (fd < 0) throw std::runtime_error("cannot make a temporary file");
      close(fd);
      dotPath = tmpl;
    }
    if (!dotPath.empty() && !WriteFile(dotPath, dotText)) {
      std::cerr << "ospf-sim: cannot write " << dotPath << "\n";
      return 1;
    }
    for (const auto& [fmt, out] : {std::pair<std::string, std::string>{"svg", a.svg}, {"png", a.png}}) {
      if (out.empty()) continue;
      std::string why;
      if (!sim::RunGraphviz(dotPath, fmt, a.layout, out, &why)) {
        std::cerr << "ospf-sim: " << why << "\n";
        return 1;
      }
    }
    if (a.dot.empty()) std::remove(dotPath.c_str());
  }
  const bool converged = !net.episodes().empty() && net.episodes().back().convergedMs.has_value();
  const bool routesOk = !parts.routes || parts.routes->Passed();
  return converged && routesOk ? 0 : 2;
}

}  // namespace

int main(int argc, char** argv) {
  CLI::App app{"ospf-sim: networks of ospf plug-in copies on a simulated, deterministic bus"};
  app.require_subcommand(1);

  RunArgs ra;
  CLI::App* run = app.add_subcommand("run", "run a topology file, the built-in example or a generated network");
  run->add_option("file", ra.file, "topology file (YAML, see doc/topology_format.md)");
  run->add_flag("--example", ra.example, "run the built-in example network");
  run->add_option("--shape", ra.shape, "generate: line, ring, star, grid, tree, random or full");
  run->add_option("--nodes", ra.nodes, "generate: number of nodes")->check(CLI::Range(1, 100000));
  run->add_option("--degree", ra.degree, "generate: tree fan-out or random average degree");
  run->add_option("--gen-seed", ra.genSeed, "generate: seed of the random shape");
  run->add_option("--v1", ra.v1, "generate: this many version-1 peers");
  run->add_option("--proxied", ra.proxied, "generate: this many proxied leaves");
  run->add_option("--seed", ra.seed, "seed of the run (faults, checksums, refresh intervals)")
      ->each([&](const std::string&) { ra.seedGiven = true; });
  run->add_option("--duration", ra.duration, "network time to run, e.g. 90s, 5m, 1h");
  run->add_flag("--until-converged", ra.untilConverged, "stop once converged (duration is the limit)");
  run->add_option("--event", ra.events, "scripted event, e.g. \"30s link-down a#1 b#1\" (repeatable)")
      ->allow_extra_args(false);
  run->add_option("--loss", ra.loss, "packet loss on every link (0..1)");
  run->add_option("--duplicate", ra.duplicate, "packet duplication on every link (0..1)");
  run->add_option("--reorder", ra.reorder, "packet reordering on every link (0..1)");
  run->add_option("--corrupt", ra.corrupt, "packet corruption on every link (0..1)");
  run->add_option("--delay", ra.delay, "delay on every link, e.g. 50ms");
  run->add_option("--jitter", ra.jitter, "extra random delay on every link, e.g. 20ms");
  run->add_option("--json", ra.json, "write the JSON report here ('-': standard output)");
  run->add_option("--dot", ra.dot, "write the topology as Graphviz DOT ('-': standard output)");
  run->add_option("--svg", ra.svg, "draw the topology as SVG (needs Graphviz)");
  run->add_option("--png", ra.png, "draw the topology as PNG (needs Graphviz)");
  run->add_option("--spt", ra.spt, "highlight the shortest-path tree from this node");
  run->add_option("--layout", ra.layout, "Graphviz layout engine (neato, dot, sfdp, circo)");
  run->add_option("--routes", ra.routes, "show this node's route table (repeatable)")->allow_extra_args(false);
  run->add_option("--report", ra.reports, "show a management report, NODE:FUNCTION by id or name (repeatable)")
      ->allow_extra_args(false);
  run->add_option("--format", ra.format, "tables as text or json")->check(CLI::IsMember({"text", "json"}));
  run->add_flag("--no-route-check", ra.noRouteCheck, "skip the routing oracle");
  run->add_option("--max-dests", ra.maxDests, "oracle: check at most this many destinations (sampled)");
  run->add_flag("--progress", ra.progress, "progress lines on stderr");
  run->add_option("--threads", ra.threads, "threads that step the nodes (default: 2 where there are two cores and 100 nodes or more)")
      ->check(CLI::Range(1, 64));
  run->add_flag("--real-time", ra.realTime, "real clock and threads instead of the virtual clock");
  run->add_flag("--no-confirm", ra.noConfirm, "leave registration messages unanswered");
  run->add_flag("--log", ra.log, "print the nodes' log records on stderr");
  run->add_option("--trace", ra.trace, "write every packet and bus event with its fate to this file");
  run->add_option("--detect", ra.detect, "delay before peers see a stopped node go");
  run->add_option("--plugin", ra.plugin, "the plug-in library to load (default: this build's)");
  run->add_flag("--plugin-console", ra.pluginConsole, "let the plug-in copies' console lines through");
  run->add_option("--console", ra.console, "write the plug-in copies' console lines to this file");

  sim::BenchSpec bs;
  std::string scale, soak = "1h";
  CLI::App* bench = app.add_subcommand("bench", "the scale benchmark: cold start, then an hour of network time");
  bench->add_option("--nodes", bs.nodes, "nodes of the random network")->check(CLI::Range(2, 100000));
  bench->add_option("--degree", bs.degree, "average degree");
  bench->add_option("--seed", bs.seed, "seed");
  bench->add_option("--soak", soak, "network time to run after convergence");
  bench->add_option("--scale", scale, "comma-separated sizes for a scaling table, e.g. 10,30,100,300,1000");
  bench->add_flag("--progress", bs.progress, "progress lines on stderr");
  bench->add_option("--threads", bs.threads, "threads that step the nodes (default: 2 where there are two cores and 100 nodes or more)")
      ->check(CLI::Range(1, 64));

  std::string checkFile;
  CLI::App* check = app.add_subcommand("check", "read a topology file and report what it declares");
  check->add_option("file", checkFile, "topology file")->required();

  app.add_subcommand("example", "print the built-in example topology file");

  CLI11_PARSE(app, argc, argv);
  try {
    if (*run) {
      if (!ra.pluginConsole) Quiet(ra.console);
      return Run(ra);
    }
    if (*bench) {
      Quiet("");
      std::optional<uint64_t> d = sim::ParseDuration(soak);
      if (!d) throw std::invalid_argument("bad --soak '" + soak + "'");
      bs.soakMs = *d;
      std::string err;
      if (scale.empty()) {
        sim::BenchResult r = sim::RunBench(bs, &err);
        if (!err.empty()) throw std::runtime_error(err);
        Print(sim::RenderBench(r));
        return r.convergedMs ? 0 : 2;
      }
      std::vector<sim::BenchResult> rows;
      std::stringstream list(scale);
      for (std::string item; std::getline(list, item, ',');) {
        sim::BenchSpec one = bs;
        one.nodes = std::stoi(item);
        one.soakMs = 0;
        rows.push_back(sim::RunBench(one, &err));
        if (!err.empty()) throw std::runtime_error(err);
      }
      Print(sim::RenderScaleTable(rows));
      return 0;
    }
    if (*check) {
      sim::Scenario sc = sim::LoadScenario(checkFile);
      int kinds[3] = {0, 0, 0};
      for (const sim::NodeSpec& n : sc.topo.nodes) ++kinds[static_cast<int>(n.kind)];
      Print(checkFile + ": " + std::to_string(sc.topo.nodes.size()) + " nodes (" +
            std::to_string(kinds[0]) + " normal, " + std::to_string(kinds[1]) + " version-1, " +
            std::to_string(kinds[2]) + " proxied), " + std::to_string(sc.topo.links.size()) +
            " links, " + std::to_string(sc.events.size()) + " events\n");
      return 0;
    }
    Print(sim::BuiltinExampleYaml());
    return 0;
  } catch (const std::exception& e) {
    std::cerr << "ospf-sim: " << e.what() << "\n";
    return 1;
  }
}
