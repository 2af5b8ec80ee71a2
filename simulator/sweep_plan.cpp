/*
 * Turns a seed and limits into a complete test plan: a generated network, fault rates, timed
 * outages and a quiet period at the end. All choices come from one random stream, so the order and
 * number of draws decide what a seed means, and adding a draw changes the plans of existing seeds.
 * A plan can then become a scenario to run or the command line that repeats it. Both rebuild the
 * network from the generator parameters, so the node names in the events must come out the same
 * each time.
 */
#include "simulator/sweep_plan.h"

#include <algorithm>
#include <cstdio>
#include <set>

#include "simulator/events.h"
#include "simulator/rng.h"

namespace sim {

namespace {

// Must stay below kMinFaultWindowMs, or the window that event times are drawn from could be empty.
// Being a multiple of 100, it also keeps event times on 100 ms steps.
constexpr uint64_t kFirstEventMs = 5000;
constexpr uint64_t kMinFaultWindowMs = 30000;
constexpr uint64_t kFaultWindowSpanMs = 60001;
constexpr int kMaxEvents = 8;

std::string Millis(uint64_t ms) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%llums", static_cast<unsigned long long>(ms));
  return buf;
}

// A probability that the network will show: two decimals, as printed.
double Fault(Rng& rng, double max, double chance) {
  // A failed chance returns without the second draw. Otherwise a maximum of 0.25 gives one of 0.00
  // to 0.25 in steps of 0.01, so zero is still possible.
  if (!rng.Chance(chance)) return 0.0;
  return static_cast<double>(rng.Below(static_cast<uint64_t>(max * 100) + 1)) / 100.0;
}

std::string Decimal(double v) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.2f", v);
  return buf;
}

void DrawShape(Rng& rng, const SweepLimits& limits, GenParams* g) {
  // The random shape is listed three times and so is picked in 3 of 8 cases.
  static const Shape kShapes[] = {Shape::kRandom, Shape::kRandom, Shape::kRandom, Shape::kRing,
                                  Shape::kLine,   Shape::kGrid,   Shape::kTree,   Shape::kStar};
  const int span = std::max(0, limits.maxNodes - limits.minNodes);
  // Both ends are included: limits of 4 and 12 give 4 + 0..8. Reversed limits fall back to
  // minNodes.
  g->nodes = limits.minNodes + static_cast<int>(rng.Below(static_cast<uint64_t>(span) + 1));
  g->shape = kShapes[rng.Below(std::size(kShapes))];
  if (g->shape == Shape::kRandom) g->degree = 2 + static_cast<int>(rng.Below(4));
  if (g->shape == Shape::kTree) g->degree = 2 + static_cast<int>(rng.Below(2));
  g->seed = rng.Next() >> 16;
  // Now and then first-generation peers and proxied leaves.
  if (rng.Chance(0.2)) g->v1 = 1 + static_cast<int>(rng.Below(2));
  if (rng.Chance(0.2)) g->proxied = 1 + static_cast<int>(rng.Below(2));
}

}  // namespace

SweepPlan MakeSweepPlan(uint64_t seed, const SweepLimits& limits) {
  SweepPlan p;
  p.seed = seed;
  Rng rng(SplitMix(seed ^ 0x5357454550ull));
  DrawShape(rng, limits, &p.gen);
  p.faults.loss = Fault(rng, limits.maxFault, 0.8);
  p.faults.duplicate = Fault(rng, limits.maxFault, 0.6);
  p.faults.reorder = Fault(rng, limits.maxFault, 0.6);
  // With corruption off nothing is drawn here, so the draws after it shift: the same seed keeps
  // its network and other fault rates but can get another window and other events.
  p.faults.corrupt = limits.corruption ? Fault(rng, limits.maxFault, 0.4) : 0.0;
  // Whole seconds from 30000 to 90000; a draw of 41730 is cut to 41000 and gives 71000.
  p.faultsEndMs = kMinFaultWindowMs + rng.Below(kFaultWindowSpanMs) / 1000 * 1000;

  const Topology topo = Generate(p.gen);
  std::vector<std::string> plugins;
  for (const NodeDecl& n : topo.nodes)
    if (n.RunsPlugin()) plugins.push_back(n.name);
  // Every node and link touched is remembered, even one whose return is already scheduled, and the
  // sets give each a single recovery at the end.
  std::set<std::string> gone;
  std::set<size_t> flapped;
  const int count = static_cast<int>(rng.Below(kMaxEvents + 1));
  for (int k = 0; k < count; ++k) {
    const uint64_t window = p.faultsEndMs - kFirstEventMs;
    const uint64_t at = kFirstEventMs + rng.Below(window) / 100 * 100;
    // With the faults ending at 71000 and at = 17300, the draw is below 53700, so back lies
    // between 17400 and 71000. At exactly 71000 no return is added here, as the recovery after the
    // loop covers it.
    const uint64_t back = at + 100 + rng.Below(p.faultsEndMs - at) / 100 * 100;
    switch (rng.Below(3)) {
      case 0: {
        if (topo.links.empty()) break;
        const size_t l = rng.Below(topo.links.size());
        const std::string ends = " " + topo.links[l].a.node + " " + topo.links[l].b.node;
        p.events.push_back(Millis(at) + " link-down" + ends);
        if (back < p.faultsEndMs) p.events.push_back(Millis(back) + " link-up" + ends);
        flapped.insert(l);
        break;
      }
      // Takes two of the three draws, so node outages are tried twice as often as link outages.
      default: {
        if (plugins.empty()) break;
        const std::string& n = plugins[rng.Below(plugins.size())];
        p.events.push_back(Millis(at) + (rng.Chance(0.5) ? " stop " : " crash ") + n);
        if (back < p.faultsEndMs) p.events.push_back(Millis(back) + " start " + n);
        gone.insert(n);
        break;
      }
    }
  }
  // The faults end, and whatever is still down comes back.
  p.events.push_back(Millis(p.faultsEndMs) + " faults *");
  for (size_t l : flapped)
    p.events.push_back(Millis(p.faultsEndMs) + " link-up " + topo.links[l].a.node + " " +
                       topo.links[l].b.node);
  for (const std::string& n : gone) p.events.push_back(Millis(p.faultsEndMs) + " start " + n);
  // stoull stops at the "ms", so times compare as numbers; as text, "17300ms" would come before
  // "5000ms". The stable sort keeps the end of the faults ahead of the recoveries added after it
  // for the same moment.
  std::stable_sort(p.events.begin(), p.events.end(), [](const std::string& x, const std::string& y) {
    return std::stoull(x) < std::stoull(y);
  });
  p.durationMs = p.faultsEndMs + limits.quietMs;
  return p;
}

Scenario BuildSweepScenario(const SweepPlan& plan) {
  Scenario sc;
  sc.topo = Generate(plan.gen);
  // Every link gets the same rates; the "faults *" event marks their end.
  for (LinkDecl& l : sc.topo.links) l.faults = plan.faults;
  for (const std::string& text : plan.events) sc.events.push_back(ParseEventText(text));
  SortEvents(sc.events);
  return sc;
}

std::vector<std::string> RunArgsFor(const SweepPlan& p) {
  std::vector<std::string> a = {"run", "--shape", ShapeName(p.gen.shape), "--nodes",
                                std::to_string(p.gen.nodes)};
  if (p.gen.degree != 0) a.insert(a.end(), {"--degree", std::to_string(p.gen.degree)});
  a.insert(a.end(), {"--gen-seed", std::to_string(p.gen.seed)});
  if (p.gen.v1 != 0) a.insert(a.end(), {"--v1", std::to_string(p.gen.v1)});
  if (p.gen.proxied != 0) a.insert(a.end(), {"--proxied", std::to_string(p.gen.proxied)});
  a.insert(a.end(), {"--seed", std::to_string(p.seed)});
  const std::pair<const char*, double> faults[] = {{"--loss", p.faults.loss},
                                                   {"--duplicate", p.faults.duplicate},
                                                   {"--reorder", p.faults.reorder},
                                                   {"--corrupt", p.faults.corrupt}};
  // Rates are drawn in hundredths, so two decimals repeat them exactly; zero rates are left out.
  for (const auto& [flag, v] : faults)
    if (v > 0) a.insert(a.end(), {flag, Decimal(v)});
  for (const std::string& e : p.events) a.insert(a.end(), {"--event", e});
  a.insert(a.end(), {"--duration", Millis(p.durationMs)});
  return a;
}

std::string ShellJoin(const std::vector<std::string>& args) {
  std::string out;
  for (const std::string& s : args) {
    if (!out.empty()) out += ' ';
    // Each event is one argument containing spaces, so it gets quoted, which also keeps the shell
    // from expanding the star in "faults *". An empty argument is printed as a pair of quotes.
    const bool plain = !s.empty() && s.find_first_of(" \t\"'\\$*?;&|<>()") == std::string::npos;
    out += plain ? s : "'" + s + "'";
  }
  return out;
}

}  // namespace sim
