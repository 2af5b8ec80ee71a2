// A whole run as a file describes it: the network, the scripted events and
// the run's settings.
#pragma once

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "simulator/events.h"
#include "simulator/topology.h"

namespace sim {

struct Scenario {
  Topology topo;
  std::vector<Event> events;  // sorted by time
  std::optional<uint64_t> seed;
  std::optional<uint64_t> durationMs;
};

// A bad file: where (1-based line and column; 0 when unknown) and why.
class ParseError : public std::runtime_error {
 public:
  // file may be empty; line 0 means no position is known.
  ParseError(int line, int column, const std::string& reason, const std::string& file = "");
  int line() const { return m_line; }
  int column() const { return m_column; }
  const std::string& reason() const { return m_reason; }

 private:
  int m_line;
  int m_column;
  std::string m_reason;
};

// Both throw ParseError; the format is doc/topology_format.md.
Scenario ParseScenario(const std::string& yamlText);
Scenario LoadScenario(const std::string& path);

// "" when the event names what the network has (nodes that run the
// plug-in, declared links), else what is wrong.
std::string CheckEvent(const Topology& topo, const Event& event);
// "" when every event falls due before a run of durationMs ends (later
// ones would never run), else what is wrong.
std::string CheckEventTimes(const std::vector<Event>& events, uint64_t durationMs);

}  // namespace sim
