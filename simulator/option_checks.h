// Checks of ospf-sim's option values, as CLI11 validators: a bad value is
// refused while the command line is read, before anything runs.
#pragma once

#include <CLI/CLI.hpp>

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <sstream>
#include <string>

#include "simulator/events.h"

namespace sim::opts {

// Decimal digits only: CLI11 alone reads "-1" into an unsigned option as
// its largest value, and "010" as octal.
inline CLI::Validator Unsigned() {
  return CLI::Validator(
      [](std::string& s) -> std::string {
        if (s.empty() || s.find_first_not_of("0123456789") != std::string::npos)
          return "'" + s + "' is not a non-negative integer";
        errno = 0;
        std::strtoull(s.c_str(), nullptr, 10);
        if (errno == ERANGE) return "'" + s + "' is too large";
        return "";
      },
      "UINT");
}

// A probability 0..1 (NaN is none).
inline CLI::Validator Probability() {
  return CLI::Validator(
      [](std::string& s) -> std::string {
        char* end = nullptr;
        double d = std::strtod(s.c_str(), &end);
        if (s.empty() || *end != '\0' || !(d >= 0.0 && d <= 1.0))
          return "'" + s + "' is not a number between 0 and 1";
        return "";
      },
      "0..1");
}

// A duration ParseDuration reads, at least minMs and at most maxMs.
inline CLI::Validator Duration(uint64_t minMs, uint64_t maxMs) {
  return CLI::Validator(
      [minMs, maxMs](std::string& s) -> std::string {
        std::optional<uint64_t> d = ParseDuration(s);
        if (!d) return "'" + s + "' is not a duration such as 250ms, 30s, 5m or 1h";
        if (*d < minMs || *d > maxMs)
          return "'" + s + "' is out of range (" + std::to_string(minMs) + " to " +
                 std::to_string(maxMs) + " ms)";
        return "";
      },
      "DURATION");
}

// One event in the command-line form.
inline CLI::Validator EventText() {
  return CLI::Validator(
      [](std::string& s) -> std::string {
        try {
          ParseEventText(s);
        } catch (const std::invalid_argument& e) {
          return e.what();
        }
        return "";
      },
      "EVENT");
}

// Comma-separated integers, each in lo..hi.
inline CLI::Validator IntList(long lo, long hi) {
  return CLI::Validator(
      [lo, hi](std::string& s) -> std::string {
        std::stringstream list(s);
        int count = 0;
        for (std::string item; std::getline(list, item, ',');) {
          char* end = nullptr;
          errno = 0;
          long v = std::strtol(item.c_str(), &end, 10);
          if (item.empty() || *end != '\0' || errno == ERANGE || v < lo || v > hi)
            return "'" + item + "' is not an integer between " + std::to_string(lo) + " and " +
                   std::to_string(hi);
          ++count;
        }
        if (count == 0 || s.back() == ',') return "'" + s + "' is not a list such as 10,30,100";
        return "";
      },
      "N,N,...");
}

// NODE:FUNCTION, the function by id or name.
inline CLI::Validator ReportCall() {
  return CLI::Validator(
      [](std::string& s) -> std::string {
        const size_t colon = s.rfind(':');
        if (colon == std::string::npos || colon == 0 || colon + 1 == s.size())
          return "'" + s + "' is not NODE:FUNCTION";
        return "";
      },
      "NODE:FUNCTION");
}

}  // namespace sim::opts
