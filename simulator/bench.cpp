#include "simulator/bench.h"

#include <algorithm>
#include <cstdio>
#include <sstream>
#include <thread>

#include "cli/json_doc.h"
#include "simulator/generators.h"
#include "simulator/network.h"
#include "simulator/oracle.h"
#include "simulator/report.h"

namespace sim {

int BenchThreads(size_t nodes) {
  // Every pass waits for its slowest thread: below some 125 nodes a thread
  // the pass costs more in waiting than it saves.
  const size_t cores = std::max(1u, std::thread::hardware_concurrency());
  return static_cast<int>(std::clamp<size_t>(nodes / 125, 1, std::min<size_t>(cores, 64)));
}

BenchResult RunBench(const BenchPlan& plan, std::string* error) {
  BenchResult r;
  r.plan = plan;
  GenParams g;
  g.shape = Shape::kRandom;
  g.nodes = plan.nodes;
  g.degree = plan.degree;
  g.seed = plan.seed;
  Scenario sc;
  sc.topo = Generate(g);
  r.links = sc.topo.links.size();
  SimOptions o;
  o.seed = plan.seed;
  o.threads = plan.threads > 0 ? plan.threads : BenchThreads(static_cast<size_t>(plan.nodes));
  r.threads = o.threads;
  cli::Progress progress(plan.progress, "cold start", "s network time");
  uint64_t stageStartMs = 0;
  o.onStep = [&](const Network& n) {
    progress.Update(cli::Seconds(n.NowMs() - stageStartMs),
                    std::to_string(n.stats().delivered.messages) + " packets delivered");
  };
  UsageMark start;
  Network net(std::move(sc), o);
  if (!net.Start(error)) return r;
  r.convergedMs = net.RunUntilConverged(plan.convergeLimitMs);
  progress.Stage("soak", cli::Seconds(plan.soakMs));
  stageStartMs = net.NowMs();
  Usage u = start.Since();
  r.startWallMs = u.wallMs;
  r.startCpuMs = u.cpuMs;
  Tally t = net.stats().SentTotal();
  r.packetsToConverge = t.messages;
  r.bytesToConverge = t.bytes;
  RouteCheck rc = CheckRoutes(net, plan.routeDestinations, plan.seed);
  r.routePairs = rc.pairs;
  r.routeOk = rc.ok;
  UsageMark soak;
  net.RunFor(plan.soakMs);
  progress.Finish();
  u = soak.Since();
  r.soakWallMs = u.wallMs;
  r.soakCpuMs = u.cpuMs;
  r.peakRssKb = u.peakRssKb;
  r.convergedAfterSoak = net.CheckConverged().converged;
  t = net.stats().SentTotal();
  r.packetsTotal = t.messages;
  r.bytesTotal = t.bytes;
  r.digest = net.digest().Hex();
  return r;
}

std::string RenderBench(const BenchResult& r) {
  char buf[512];
  std::ostringstream o;
  std::snprintf(buf, sizeof buf,
                "random network: %d nodes, %zu links (average degree %.2f), seed %llu, %d thread%s\n",
                r.plan.nodes, r.links, 2.0 * static_cast<double>(r.links) / r.plan.nodes,
                static_cast<unsigned long long>(r.plan.seed), r.threads, r.threads == 1 ? "" : "s");
  o << buf;
  if (r.convergedMs)
    std::snprintf(buf, sizeof buf, "cold start: converged after %.1f s of network time, %llu packets, %.1f MB\n",
                  static_cast<double>(*r.convergedMs) / 1000.0,
                  static_cast<unsigned long long>(r.packetsToConverge),
                  static_cast<double>(r.bytesToConverge) / 1e6);
  else
    std::snprintf(buf, sizeof buf, "cold start: NOT converged within %.0f s of network time\n",
                  static_cast<double>(r.plan.convergeLimitMs) / 1000.0);
  o << buf;
  std::snprintf(buf, sizeof buf, "            %.2f s wall, %.2f s CPU\n", r.startWallMs / 1000.0,
                r.startCpuMs / 1000.0);
  o << buf;
  std::snprintf(buf, sizeof buf, "routes:     %llu of %llu sampled pairs on a shortest path\n",
                static_cast<unsigned long long>(r.routeOk), static_cast<unsigned long long>(r.routePairs));
  o << buf;
  std::snprintf(buf, sizeof buf,
                "then %.0f s more: %.2f s wall, %.2f s CPU, %llu packets in all, %s at the end\n",
                static_cast<double>(r.plan.soakMs) / 1000.0, r.soakWallMs / 1000.0,
                r.soakCpuMs / 1000.0, static_cast<unsigned long long>(r.packetsTotal),
                r.convergedAfterSoak ? "converged" : "NOT converged");
  o << buf;
  std::snprintf(buf, sizeof buf, "total:      %.2f s wall, %.2f s CPU, peak memory %.1f MB\n",
                (r.startWallMs + r.soakWallMs) / 1000.0, (r.startCpuMs + r.soakCpuMs) / 1000.0,
                static_cast<double>(r.peakRssKb) / 1024.0);
  o << buf;
  o << "trace digest " << r.digest << "\n";
  return o.str();
}

nlohmann::json BenchJson(const BenchResult& r) {
  using cli::Seconds;
  nlohmann::json j;
  j["nodes"] = r.plan.nodes;
  j["links"] = r.links;
  j["seed"] = r.plan.seed;
  j["threads"] = r.threads;
  j["converged"] = r.convergedMs.has_value();
  j["convergence_s"] = r.convergedMs ? nlohmann::json(Seconds(*r.convergedMs)) : nlohmann::json(nullptr);
  j["cold_start"] = {{"wall_s", r.startWallMs / 1000.0},
                     {"cpu_s", r.startCpuMs / 1000.0},
                     {"packets", r.packetsToConverge},
                     {"bytes", r.bytesToConverge}};
  j["route_check"] = {{"pairs", r.routePairs}, {"ok", r.routeOk}};
  j["soak"] = {{"network_time_s", Seconds(r.plan.soakMs)},
               {"wall_s", r.soakWallMs / 1000.0},
               {"cpu_s", r.soakCpuMs / 1000.0},
               {"converged_at_end", r.convergedAfterSoak}};
  j["packets"] = r.packetsTotal;
  j["bytes"] = r.bytesTotal;
  j["peak_memory_kb"] = r.peakRssKb;
  j["trace_digest"] = r.digest;
  return j;
}

std::string RenderScaleTable(const std::vector<BenchResult>& rows) {
  std::ostringstream o;
  o << "| nodes | links | threads | convergence (network s) | packets to converge | packets per node | MB to converge | wall to converge (s) | CPU to converge (s) |\n";
  o << "|---:|---:|---:|---:|---:|---:|---:|---:|---:|\n";
  char buf[512];
  for (const BenchResult& r : rows) {
    std::string conv = "not converged";
    if (r.convergedMs) {
      std::snprintf(buf, sizeof buf, "%.1f", static_cast<double>(*r.convergedMs) / 1000.0);
      conv = buf;
    }
    std::snprintf(buf, sizeof buf, "| %d | %zu | %d | %s | %llu | %.0f | %.2f | %.2f | %.2f |\n",
                  r.plan.nodes, r.links, r.threads, conv.c_str(),
                  static_cast<unsigned long long>(r.packetsToConverge),
                  static_cast<double>(r.packetsToConverge) / r.plan.nodes,
                  static_cast<double>(r.bytesToConverge) / 1e6, r.startWallMs / 1000.0,
                  r.startCpuMs / 1000.0);
    o << buf;
  }
  return o.str();
}

}  // namespace sim
