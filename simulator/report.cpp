/*
 * Gathers what a run produced and renders it as a JSON document and as text for people. UsageMark
 * and CallNode supply measurements and management answers that the caller collects in ReportParts;
 * BuildReport and RenderSummary combine these parts with the network's own counters and episodes,
 * while RenderTables needs the parts alone. The renderers read the network as it stands when they
 * are called, so they belong after the last step. Times are kept in milliseconds and converted to
 * seconds only on output.
 */
#include "simulator/report.h"

#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <sstream>
#include <stdexcept>

#include "cli/functions.h"
#include "cli/json_doc.h"
#include "cli/private_dir.h"
#include "host_standin/mgr_answer.h"
#include "simulator/network.h"

namespace sim {

namespace {

// The steady clock does not jump when the system time is set. Its starting point is arbitrary, so
// only the difference of two readings has a meaning.
double NowWallMs() {
  return std::chrono::duration<double, std::milli>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// Sums user and system time over all threads of the process, so the CPU time of a parallel run can
// exceed its wall time. peakKb may be null when only the time is wanted.
double NowCpuMs(long* peakKb) {
  rusage ru{};
  getrusage(RUSAGE_SELF, &ru);
  if (peakKb) *peakKb = ru.ru_maxrss;
  // For example, 2 s and 500000 us give 2500 ms.
  auto ms = [](const timeval& tv) {
    return static_cast<double>(tv.tv_sec) * 1000.0 + static_cast<double>(tv.tv_usec) / 1000.0;
  };
  return ms(ru.ru_utime) + ms(ru.ru_stime);
}

nlohmann::json TallyJson(const Tally& t) { return {{"messages", t.messages}, {"bytes", t.bytes}}; }

// Looks at the first episode only: the result is empty when there is none or when that one did not
// converge, even if a later one did.
std::optional<uint64_t> FirstConvergence(const Network& net) {
  if (net.episodes().empty()) return std::nullopt;
  return net.episodes().front().convergedMs;
}

}  // namespace

UsageMark::UsageMark() : m_wallMs(NowWallMs()), m_cpuMs(NowCpuMs(nullptr)) {}

Usage UsageMark::Since() const {
  Usage u;
  u.wallMs = NowWallMs() - m_wallMs;
  // The times are differences from the mark, but the peak memory covers the whole life of the
  // process, since the system keeps only one maximum.
  u.cpuMs = NowCpuMs(&u.peakRssKb) - m_cpuMs;
  return u;
}

NodeCall CallNode(Network& net, int node, int32_t functionId, const cli::ViewOptions& options) {
  standin::MgrAnswer answer;
  uint32_t result = 0;
  // The call is wrapped so that it can run either directly or inside a private directory. It fills
  // result and answer by reference, so both are valid only after run has been invoked.
  auto run = [&] { result = net.CallManagement(node, functionId, &answer); };
  std::string drawing;
  const cli::FunctionInfo* func = cli::FindFunction(functionId);
  std::string error;
  // A function known to answer in a file runs in a directory of its own, and the file's content
  // comes back in drawing. An id that FindFunction does not know is called directly. Failure of
  // the private run is thrown, as NodeCall has no place for an error.
  if (func && func->writesFile) {
    if (!cli::RunInPrivateDir(run, func->writesFile, &drawing, &error))
      throw std::runtime_error(error);
  } else {
    run();
  }
  return {net.topo().nodes[node].name, cli::MakeView(functionId, result, answer, options, drawing)};
}

// "passed" is also true when no pair was checked, so a reader who needs proof of routing must look
// at "pairs" too.
nlohmann::json RouteCheckJson(const RouteCheck& r) {
  return {{"pairs", r.pairs},       {"ok", r.ok},
          {"wrong_hop", r.wrongHop}, {"missing", r.missing},
          {"unexpected", r.unexpected}, {"destinations", r.destinations},
          {"passed", r.Passed()},   {"failures", r.failures}};
}

nlohmann::json BuildReport(Network& net, const ReportParts& parts) {
  using cli::Seconds;
  const Topology& t = net.topo();
  nlohmann::json j = cli::NewDocument("ospf-sim");
  j["seed"] = net.options().seed;
  j["nodes"] = t.nodes.size();
  j["links"] = t.links.size();
  j["network_time_s"] = Seconds(net.NowMs());
  j["steps"] = net.steps();
  j["trace_digest"] = net.digest().Hex();
  j["trace_messages"] = net.digest().Count();
  // This verdict follows the last episode, while "convergence_s" below follows the first. A
  // network that converged at the start and not after a later failure has "converged" false beside
  // a number in "convergence_s".
  const bool converged = !net.episodes().empty() && net.episodes().back().convergedMs.has_value();
  j["converged"] = converged;
  std::optional<uint64_t> first = FirstConvergence(net);
  j["convergence_s"] = first ? nlohmann::json(Seconds(*first)) : nlohmann::json(nullptr);
  nlohmann::json eps = nlohmann::json::array();
  // An episode disturbed at 60000 ms and converged at 72500 ms took 12500 ms. One that has not
  // converged keeps its keys, with null for both the end and the duration.
  for (const Episode& e : net.episodes()) {
    nlohmann::json x = {{"cause", e.cause}, {"disturbed_at_s", Seconds(e.disturbedMs)}};
    x["converged_at_s"] = e.convergedMs ? nlohmann::json(Seconds(*e.convergedMs)) : nlohmann::json(nullptr);
    x["took_s"] = e.convergedMs ? nlohmann::json(Seconds(*e.convergedMs - e.disturbedMs))
                                : nlohmann::json(nullptr);
    eps.push_back(x);
  }
  j["episodes"] = eps;
  nlohmann::json evs = nlohmann::json::array();
  for (const ExecutedEvent& e : net.executed())
    evs.push_back({{"at_s", Seconds(e.atMs)}, {"event", e.text}});
  j["events"] = evs;
  const BusStats& s = net.stats();
  nlohmann::json sent;
  // Walks the enumeration up to kCount, so a kind added before kCount appears by itself. Kinds
  // with no messages are written as zeros, which keeps the set of keys the same for every run.
  for (size_t k = 0; k < static_cast<size_t>(PacketKind::kCount); ++k)
    sent[cli::SnakeCase(PacketKindName(static_cast<PacketKind>(k)))] = TallyJson(s.sent[k]);
  sent["total"] = TallyJson(s.SentTotal());
  j["sent"] = sent;
  j["bus"] = {{"delivered", TallyJson(s.delivered)},   {"lost", TallyJson(s.lost)},
              {"duplicated", TallyJson(s.duplicated)}, {"corrupted", TallyJson(s.corrupted)},
              {"reordered", TallyJson(s.reordered)},   {"undeliverable", TallyJson(s.undeliverable)},
              {"version1", TallyJson(s.version1)},     {"events", s.events}};
  j["resources"] = {{"wall_s", parts.usage.wallMs / 1000.0},
                    {"cpu_s", parts.usage.cpuMs / 1000.0},
                    {"peak_memory_kb", parts.usage.peakRssKb}};
  j["corrupted_lsas"] = parts.corruptedLsas;
  // The parts from here on are optional: a missing key means that there was no such result, not
  // that a check came out empty.
  if (parts.routes) j["route_check"] = RouteCheckJson(*parts.routes);
  if (!parts.routeTables.empty()) {
    nlohmann::json tables = nlohmann::json::array();
    for (const NodeRoutes& r : parts.routeTables) tables.push_back(RoutesJson(r));
    j["routes"] = tables;
  }
  if (!parts.calls.empty()) {
    nlohmann::json calls = nlohmann::json::array();
    for (const NodeCall& c : parts.calls) {
      // The view does not carry the node's name, so it is added to the view's own object.
      nlohmann::json one = cli::ViewJson(c.view);
      one["node"] = c.node;
      calls.push_back(std::move(one));
    }
    j["calls"] = calls;
  }
  return j;
}

std::string ReportText(const nlohmann::json& report) { return cli::DumpDocument(report); }

// The newline before each block separates it from the summary or the table printed ahead of it.
std::string RenderTables(const ReportParts& parts) {
  std::string out;
  for (const NodeRoutes& r : parts.routeTables) out += "\n" + RoutesText(r);
  for (const NodeCall& c : parts.calls) out += "\n" + cli::ViewText(c.view, c.node);
  return out;
}

std::string RenderSummary(Network& net, const ReportParts& parts) {
  const Topology& t = net.topo();
  std::ostringstream o;
  char buf[256];
  // The casts give the 64-bit counters the exact type that %llu expects, whatever type the
  // platform uses for uint64_t.
  std::snprintf(buf, sizeof buf, "network: %zu nodes, %zu links, seed %llu\n", t.nodes.size(),
                t.links.size(), static_cast<unsigned long long>(net.options().seed));
  o << buf;
  for (const Episode& e : net.episodes()) {
    // The first number is a duration and the second a point in network time: disturbed at 60000 ms
    // and converged at 72500 ms prints 12.5 s after the cause at 60.0 s.
    if (e.convergedMs)
      std::snprintf(buf, sizeof buf, "converged %8.1f s after %s at %.1f s\n",
                    static_cast<double>(*e.convergedMs - e.disturbedMs) / 1000.0, e.cause.c_str(),
                    static_cast<double>(e.disturbedMs) / 1000.0);
    else
      std::snprintf(buf, sizeof buf, "NOT converged after %s at %.1f s\n", e.cause.c_str(),
                    static_cast<double>(e.disturbedMs) / 1000.0);
    o << buf;
  }
  const bool corrupted = !parts.corruptedLsas.empty();
  // Without an integrity check a corrupted LSA is the protocol's nature,
  // not the plug-in's fault: the verdicts say which it was.
  const char* cause = " (corrupted LSAs installed)";
  // The comparison is made only when the last episode is still open; its reason describes the
  // network now, not at the time of the disturbance.
  if (!net.episodes().empty() && !net.episodes().back().convergedMs)
    o << "  first difference: " << net.CheckConverged().why << (corrupted ? cause : "") << "\n";
  if (corrupted) {
    o << "corrupted LSAs installed:\n";
    for (const std::string& c : parts.corruptedLsas) o << "  " << c << "\n";
  }
  const BusStats& s = net.stats();
  o << "sent:";
  for (size_t k = 0; k < static_cast<size_t>(PacketKind::kCount); ++k) {
    // Unlike the JSON report, the text leaves out kinds that were never sent.
    if (!s.sent[k].messages) continue;
    std::snprintf(buf, sizeof buf, " %s %llu (%llu B)", PacketKindName(static_cast<PacketKind>(k)),
                  static_cast<unsigned long long>(s.sent[k].messages),
                  static_cast<unsigned long long>(s.sent[k].bytes));
    o << buf;
  }
  o << "\n";
  std::snprintf(buf, sizeof buf,
                "bus: delivered %llu, lost %llu, duplicated %llu, corrupted %llu, reordered %llu, "
                "undeliverable %llu\n",
                static_cast<unsigned long long>(s.delivered.messages),
                static_cast<unsigned long long>(s.lost.messages),
                static_cast<unsigned long long>(s.duplicated.messages),
                static_cast<unsigned long long>(s.corrupted.messages),
                static_cast<unsigned long long>(s.reordered.messages),
                static_cast<unsigned long long>(s.undeliverable.messages));
  o << buf;
  // Passed() holds for zero pairs as well, so this case gets words of its own instead of "0 of 0".
  if (parts.routes && parts.routes->pairs == 0) {
    o << "routes: no pairs to check\n";
  } else if (parts.routes) {
    const RouteCheck& r = *parts.routes;
    // Corruption is named as the cause only if the check failed; a run with corrupted LSAs and
    // correct routes prints no excuse.
    std::snprintf(buf, sizeof buf,
                  "routes: %llu of %llu pairs on a shortest path (%llu destinations; wrong %llu, "
                  "missing %llu, unexpected %llu)%s\n",
                  static_cast<unsigned long long>(r.ok), static_cast<unsigned long long>(r.pairs),
                  static_cast<unsigned long long>(r.destinations),
                  static_cast<unsigned long long>(r.wrongHop),
                  static_cast<unsigned long long>(r.missing),
                  static_cast<unsigned long long>(r.unexpected),
                  corrupted && !r.Passed() ? cause : "");
    o << buf;
    for (const std::string& f : r.failures) o << "  " << f << "\n";
  }
  // Peak memory is held in kilobytes, so 51200 prints as 50.0 MB.
  std::snprintf(buf, sizeof buf,
                "network time %.1f s in %.2f s wall, %.2f s CPU, peak memory %.1f MB\n",
                static_cast<double>(net.NowMs()) / 1000.0, parts.usage.wallMs / 1000.0,
                parts.usage.cpuMs / 1000.0, static_cast<double>(parts.usage.peakRssKb) / 1024.0);
  o << buf;
  o << "trace digest " << net.digest().Hex() << " over " << net.digest().Count() << " messages\n";
  return o.str();
}

}  // namespace sim
