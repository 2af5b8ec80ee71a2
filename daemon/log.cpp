/*
 * Filters by one process-wide level, info at the start, and builds the timestamp before taking the
 * lock. Threads thus share just the atomic level and the moment of writing, and the mutex keeps
 * that write in one piece.
 */
#include "daemon/log.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <mutex>

namespace busd {
namespace {

std::atomic<int> g_level{static_cast<int>(Level::kInfo)};
std::mutex g_mutex;

// Names are padded to five characters so that the text after them lines up.
const char* LevelName(Level level) {
  switch (level) {
    case Level::kDebug: return "debug";
    case Level::kInfo: return "info ";
    case Level::kWarn: return "warn ";
    case Level::kError: return "error";
  }
  return "?";
}

}  // namespace

// The match is exact, so "INFO" gives nullopt.
std::optional<Level> ParseLevel(const std::string& text) {
  if (text == "debug") return Level::kDebug;
  if (text == "info") return Level::kInfo;
  if (text == "warn") return Level::kWarn;
  if (text == "error") return Level::kError;
  return std::nullopt;
}

void SetLogLevel(Level level) { g_level.store(static_cast<int>(level)); }

bool LogEnabled(Level level) { return static_cast<int>(level) >= g_level.load(); }

void Log(Level level, const std::string& text) {
  if (!LogEnabled(level)) return;
  const auto now = std::chrono::system_clock::now();
  const std::time_t secs = std::chrono::system_clock::to_time_t(now);
  // The part below a second, which strftime cannot print: 5123 ms leaves 123.
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000;
  std::tm utc{};
  // gmtime would hand all threads one static buffer.
  gmtime_r(&secs, &utc);
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "%Y-%m-%dT%H:%M:%S", &utc);
  std::lock_guard<std::mutex> lock(g_mutex);
  std::fprintf(stderr, "%s.%03dZ %s %s\n", stamp, static_cast<int>(ms), LevelName(level), text.c_str());
}

}  // namespace busd
