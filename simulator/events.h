// The scripted events of a run, at virtual (or, threaded, real) times.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "simulator/faults.h"

namespace sim {

enum class EventKind {
  kLinkDown,   // neighbour-down to both ends; packets in flight are lost
  kLinkUp,     // neighbour-up to both ends
  kStop,       // OnStop (withdrawal), then neighbour-down at the peers; copy unloaded
  kCrash,      // no OnStop: the peers just see neighbour-down; copy unloaded
  kStart,      // a fresh copy loaded and started; neighbour-up on its links
  kGroupFlag,  // message type 11 to one node
  kFaults,     // new fault settings for one link, or for every link
};

const char* EventKindName(EventKind kind);

struct Event {
  uint64_t atMs = 0;
  EventKind kind = EventKind::kLinkDown;
  std::string node;   // the node, or a link's first end
  std::string peer;   // a link's second end; empty for node events / all links
  int32_t index = 0;  // group flag
  int32_t value = 0;
  FaultPlan faults;
};

// "30s", "1500ms", "2m", "1h", "250" (milliseconds); nullopt when malformed.
std::optional<uint64_t> ParseDuration(const std::string& text);

// One event in the command-line form, for example
//   "30s link-down a#1 b#1"    "40s link-up a#1 b#1"
//   "50s stop c#1"  "55s crash c#1"  "60s start c#1"
//   "70s group a#1 3 1"        "80s faults a#1 b#1 loss=0.2 delay=100"
//   "80s faults * loss=0.1"    (every link)
// Throws std::invalid_argument saying what is wrong.
Event ParseEventText(const std::string& text);

// Stable order: by time, then as given.
void SortEvents(std::vector<Event>& events);

// Reads "key=value" fault settings (loss, duplicate, reorder, corrupt,
// delay, jitter, reorder_window) into *plan; false with *error set.
bool ApplyFaultSetting(const std::string& key, const std::string& value, FaultPlan* plan,
                       std::string* error);

}  // namespace sim
