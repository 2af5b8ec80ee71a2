// The results of a run, as JSON (nlohmann-json) and as a short text.
//
// JSON layout (a contract once tools read it): "seed", "nodes", "links",
// "network_time_ms", "steps", "trace_digest", "trace_messages",
// "converged", "convergence_ms", "episodes", "events", "sent", "bus",
// "resources", and when asked for "routes", "route_tables", "reports".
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
};

nlohmann::json BuildReport(Network& net, const ReportParts& parts);
// A few lines for people: time to convergence, traffic, digest, routes.
std::string RenderSummary(Network& net, const ReportParts& parts);
// The node's route table as aligned text or JSON, through the host
// stand-in's answer table, like a management report.
std::string RenderRouteTable(Network& net, int node, bool json);

}  // namespace sim
