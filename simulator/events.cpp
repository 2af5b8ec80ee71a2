/*
 * Turns the text of scripted events and fault settings into Event and FaultPlan values, and orders
 * events by time. ParseEventText splits a line at white space and passes the pieces to the smaller
 * parsers, which report failure by their return value; it turns such a failure into an exception
 * that quotes the whole event. Node names are copied without being looked up, so the caller has to
 * check them against a topology.
 */
#include "simulator/events.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <sstream>
#include <stdexcept>

namespace sim {

const char* EventKindName(EventKind kind) {
  switch (kind) {
    case EventKind::kLinkDown: return "link-down";
    case EventKind::kLinkUp: return "link-up";
    case EventKind::kStop: return "stop";
    case EventKind::kCrash: return "crash";
    case EventKind::kStart: return "start";
    case EventKind::kGroupFlag: return "group";
    case EventKind::kFaults: return "faults";
  }
  return "?";
}

// Reads whole digits, an optional fraction and a unit. For "1.5s" the whole part is 1, the
// fraction 0.5 and the scale 1000, which gives 1000 + 500 = 1500.
std::optional<uint64_t> ParseDuration(const std::string& text) {
  if (text.empty()) return std::nullopt;
  size_t i = 0;
  while (i < text.size() && text[i] >= '0' && text[i] <= '9') ++i;
  // Fifteen digits stay well inside 64 bits, so strtoull cannot overflow; only the scaling below
  // can.
  if (i == 0 || i > 15) return std::nullopt;
  uint64_t n = std::strtoull(text.substr(0, i).c_str(), nullptr, 10);
  // A fraction is allowed before a unit: "1.5s".
  double frac = 0.0;
  if (i < text.size() && text[i] == '.') {
    size_t j = i + 1;
    while (j < text.size() && text[j] >= '0' && text[j] <= '9') ++j;
    if (j == i + 1) return std::nullopt;
    frac = std::strtod(text.substr(i, j - i).c_str(), nullptr);
    i = j;
  }
  std::string unit = text.substr(i);
  uint64_t scale;
  if (unit.empty() || unit == "ms") scale = 1;
  else if (unit == "s") scale = 1000;
  else if (unit == "m" || unit == "min") scale = 60000;
  else if (unit == "h") scale = 3600000;
  else return std::nullopt;
  // Fractions of a millisecond are refused, so "1.5ms" fails, while "1.0ms" passes because its
  // fraction is zero.
  if (scale == 1 && frac != 0.0) return std::nullopt;
  // A time that wraps would run a different script than the one written.
  const uint64_t part = static_cast<uint64_t>(frac * static_cast<double>(scale) + 0.5);
  // Compares by division, since the product itself could already have wrapped.
  if (n > (UINT64_MAX - part) / scale) return std::nullopt;
  return n * scale + part;
}

namespace {

// The whole text as an int32_t; false for anything else.
bool ParseInt32(const std::string& v, int32_t* out) {
  // strtoll sets errno on overflow but does not clear it on success, so an old ERANGE would reject
  // a good number.
  errno = 0;
  char* end = nullptr;
  long long n = std::strtoll(v.c_str(), &end, 10);
  if (v.empty() || *end != '\0' || errno == ERANGE || n < INT32_MIN || n > INT32_MAX) return false;
  *out = static_cast<int32_t>(n);
  return true;
}

bool ParseProbability(const std::string& v, double* out) {
  char* end = nullptr;
  double d = std::strtod(v.c_str(), &end);
  // strtod also accepts "nan"; the negated range test rejects it, because comparisons with NaN are
  // false.
  if (v.empty() || *end != '\0' || !(d >= 0.0 && d <= 1.0)) return false;
  *out = d;
  return true;
}

}  // namespace

bool ApplyFaultSetting(const std::string& key, const std::string& value, FaultPlan* plan,
                       std::string* error) {
  // The key selects a field of the plan, and one shared piece of code then parses into it. A
  // refused value leaves the plan as it was.
  double* prob = nullptr;
  if (key == "loss") prob = &plan->loss;
  else if (key == "duplicate") prob = &plan->duplicate;
  else if (key == "reorder") prob = &plan->reorder;
  else if (key == "corrupt") prob = &plan->corrupt;
  if (prob) {
    if (!ParseProbability(value, prob)) {
      *error = key + " must be a number between 0 and 1, not '" + value + "'";
      return false;
    }
    return true;
  }
  uint32_t* ms = nullptr;
  if (key == "delay") ms = &plan->delayMs;
  else if (key == "jitter") ms = &plan->jitterMs;
  else if (key == "reorder_window") ms = &plan->reorderMs;
  if (!ms) {
    *error = "unknown fault setting '" + key + "'";
    return false;
  }
  std::optional<uint64_t> d = ParseDuration(value);
  // The limit of one hour also keeps the value within 32 bits for the cast below.
  if (!d || *d > 3600000) {
    *error = key + " must be a duration up to 1h, not '" + value + "'";
    return false;
  }
  *ms = static_cast<uint32_t>(*d);
  return true;
}

Event ParseEventText(const std::string& text) {
  std::istringstream in(text);
  std::vector<std::string> w;
  for (std::string s; in >> s;) w.push_back(s);
  // Throws, so the code after a failed test can rely on that test, as the use of *at does.
  auto fail = [&](const std::string& why) {
    throw std::invalid_argument("event '" + text + "': " + why);
  };
  if (w.size() < 2) fail("expected TIME KIND ARGS...");
  Event e;
  std::optional<uint64_t> at = ParseDuration(w[0]);
  if (!at) fail("bad time '" + w[0] + "'");
  e.atMs = *at;
  const std::string& k = w[1];
  // Counts all words, the time and the kind included: link-down needs 4 and reports 2 arguments.
  auto need = [&](size_t n) {
    if (w.size() != n) fail("'" + k + "' takes " + std::to_string(n - 2) + " argument(s)");
  };
  if (k == "link-down" || k == "link-up") {
    need(4);
    e.kind = k == "link-down" ? EventKind::kLinkDown : EventKind::kLinkUp;
    e.node = w[2];
    e.peer = w[3];
  } else if (k == "stop" || k == "crash" || k == "start") {
    need(3);
    e.kind = k == "stop" ? EventKind::kStop : k == "crash" ? EventKind::kCrash : EventKind::kStart;
    e.node = w[2];
  } else if (k == "group") {
    need(5);
    e.kind = EventKind::kGroupFlag;
    e.node = w[2];
    if (!ParseInt32(w[3], &e.index)) fail("bad group index '" + w[3] + "'");
    if (!ParseInt32(w[4], &e.value)) fail("bad group value '" + w[4] + "'");
  } else if (k == "faults") {
    // The event starts from a default FaultPlan, so a setting left out has its default value
    // rather than the link's present one. With "*" both names stay empty, which stands for all
    // links.
    e.kind = EventKind::kFaults;
    size_t i = 2;
    if (i < w.size() && w[i] == "*") {
      ++i;
    } else {
      if (w.size() < 4) fail("'faults' takes '*' or two node names, then key=value settings");
      e.node = w[2];
      e.peer = w[3];
      i = 4;
    }
    for (; i < w.size(); ++i) {
      size_t eq = w[i].find('=');
      if (eq == std::string::npos) fail("expected key=value, not '" + w[i] + "'");
      std::string err;
      if (!ApplyFaultSetting(w[i].substr(0, eq), w[i].substr(eq + 1), &e.faults, &err)) fail(err);
    }
  } else {
    fail("unknown kind '" + k + "'");
  }
  return e;
}

void SortEvents(std::vector<Event>& events) {
  std::stable_sort(events.begin(), events.end(),
                   [](const Event& x, const Event& y) { return x.atMs < y.atMs; });
}

}  // namespace sim
