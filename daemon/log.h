// The daemon's log: one line per event on standard error, with a UTC
// timestamp and a level.
//
// Thread safety: every function may be called from any thread.
#pragma once

#include <optional>
#include <string>

namespace busd {

enum class Level { kDebug = 0, kInfo = 1, kWarn = 2, kError = 3 };

std::optional<Level> ParseLevel(const std::string& text);
void SetLogLevel(Level level);
bool LogEnabled(Level level);
// Writes "2026-12-24T16:40:01.123Z info  TEXT\n" when the level is enabled.
void Log(Level level, const std::string& text);

inline void LogDebug(const std::string& text) { Log(Level::kDebug, text); }
inline void LogInfo(const std::string& text) { Log(Level::kInfo, text); }
inline void LogWarn(const std::string& text) { Log(Level::kWarn, text); }
inline void LogError(const std::string& text) { Log(Level::kError, text); }

}  // namespace busd
