// The results of a run, as JSON (nlohmann-json) and as a short text.
//
// JSON layout (a contract once tools read it): "seed", "nodes", "links",
// "network_time_ms", "steps", "trace_digest", "trace_messages",
// "converged", "convergence_ms", "episodes", "events", "sent", "bus",
// "resources", "corrupted_lsas", and when asked for "routes",
// "route_tables", "reports".
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "simulator/oracle.h"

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

struct ReportParts {
  Usage usage;
  std::optional<RouteCheck> routes;
  std::vector<int> routeTables;                      // nodes whose tables to include
  std::map<int, std::vector<int32_t>> reports;       // node -> management function ids
  // What corruption installed (FindCorruptedLsas); when not empty, the
  // verdicts name it as the cause of a failure.
  std::vector<std::string> corruptedLsas;
};

nlohmann::json BuildReport(Network& net, const ReportParts& parts);
// The report as the file holds it. Names are bytes that corruption may
// have changed: what is not UTF-8 is written as U+FFFD, so that no name
// can cost a run its report.
std::string ReportText(const nlohmann::json& report);
// A few lines for people: time to convergence, traffic, digest, routes.
std::string RenderSummary(Network& net, const ReportParts& parts);
// The node's route table as aligned text or JSON, through the host
// stand-in's answer table, like a management report.
std::string RenderRouteTable(Network& net, int node, bool json);

}  // namespace sim
