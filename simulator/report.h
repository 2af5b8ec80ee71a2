// The results of a run, as JSON (nlohmann-json) and as a short text.
//
// JSON layout (doc/json_layout.md; a contract): "format_version", "tool",
// "seed", "nodes", "links", "network_time_s", "steps", "trace_digest",
// "trace_messages", "converged", "convergence_s", "episodes", "events",
// "sent", "bus", "resources", "corrupted_lsas", and when asked for
// "route_check", "routes", "calls".
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "cli/answer_view.h"
#include "simulator/oracle.h"
#include "simulator/route_view.h"

namespace sim {

class Network;

// Wall and CPU time since a mark, and the process's peak memory.
struct Usage {
  double wallMs = 0;
  double cpuMs = 0;
  long peakRssKb = 0;
};
class UsageMark {
 public:
  UsageMark();
  Usage Since() const;

 private:
  double m_wallMs;
  double m_cpuMs;
};

// A management call of one node, asked once and rendered from that answer.
struct NodeCall {
  std::string node;
  cli::View view;
};

struct ReportParts {
  Usage usage;
  std::optional<RouteCheck> routes;
  std::vector<NodeRoutes> routeTables;
  std::vector<NodeCall> calls;
  // What corruption installed (FindCorruptedLsas); when not empty, the
  // verdicts name it as the cause of a failure.
  std::vector<std::string> corruptedLsas;
};

// What the views asked: a management function of a node, in the private
// working directory of a function that answers in a file.
NodeCall CallNode(Network& net, int node, int32_t functionId, const cli::ViewOptions& options);

nlohmann::json BuildReport(Network& net, const ReportParts& parts);
// The report as the file holds it. Names are bytes that corruption may
// have changed: what is not UTF-8 is written as U+FFFD, so that no name
// can cost a run its report.
std::string ReportText(const nlohmann::json& report);
// The report's "routes" entry.
nlohmann::json RouteCheckJson(const RouteCheck& r);
// A few lines for people: time to convergence, traffic, digest, routes.
std::string RenderSummary(Network& net, const ReportParts& parts);
// The route tables and the calls, as text.
std::string RenderTables(const ReportParts& parts);

}  // namespace sim
