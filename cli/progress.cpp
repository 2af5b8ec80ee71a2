/*
 * Turns a running amount into throttled progress reports. The first Update of a stage only sets
 * the clock and the base; later ones work out the rate, let Describe format the text and write it.
 * Finish ends a drawn bar's line, and both Stage and the destructor call it, so that what follows
 * starts on a fresh line.
 */
#include "cli/progress.h"

#include <unistd.h>

#include <algorithm>
#include <cmath>

namespace cli {
namespace {

constexpr double kQuietStart = 1.0;     // seconds before anything shows
constexpr double kBarInterval = 0.2;    // between redraws of a bar
constexpr double kLineInterval = 5.0;   // between plain lines
constexpr int kBarWidth = 24;

// 125 gives "2:05" and 3725 gives "1:02:05". Describe passes -1 for an unknown time, which shows
// as "?".
std::string ClockText(double seconds) {
  if (!std::isfinite(seconds) || seconds < 0) return "?";
  const long s = std::lround(seconds);
  char buf[32];
  if (s >= 3600) std::snprintf(buf, sizeof buf, "%ld:%02ld:%02ld", s / 3600, s / 60 % 60, s % 60);
  else std::snprintf(buf, sizeof buf, "%ld:%02ld", s / 60, s % 60);
  return buf;
}

}  // namespace

ProgressMode ProgressModeFor(bool quiet) {
  if (quiet) return ProgressMode::kOff;
  return isatty(STDERR_FILENO) ? ProgressMode::kBar : ProgressMode::kLines;
}

Progress::Progress(ProgressMode mode, std::string label, std::string unit, FILE* out)
    : m_mode(mode), m_label(std::move(label)), m_unit(std::move(unit)), m_out(out),
      m_start(Clock::now()), m_last(m_start) {}

Progress::~Progress() { Finish(); }

void Progress::Stage(std::string label, double total) {
  Finish();
  m_label = std::move(label);
  m_total = total;
  // Makes the next Update take a new start time and base.
  m_started = false;
}

std::string Progress::Describe(const std::string& label, double reached, double total,
                               const std::string& unit, double rate, double wallSeconds,
                               bool bar) {
  // The clamp keeps both fill counts below from going negative when reached passes the total. 30
  // of 120 is 0.25, which draws 6 of the 24 places.
  const double share = total > 0 ? std::clamp(reached / total, 0.0, 1.0) : 0;
  char buf[256];
  std::string out = label;
  if (bar && total > 0) {
    const int filled = static_cast<int>(share * kBarWidth);
    out += " [" + std::string(filled, '#') + std::string(kBarWidth - filled, '.') + "]";
  }
  if (total > 0)
    std::snprintf(buf, sizeof buf, " %.1f of %.1f %s (%.0f%%), %.1f per second, %s left", reached,
                  total, unit.c_str(), share * 100, rate,
                  ClockText(rate > 0 ? (total - reached) / rate : -1).c_str());
  else
    std::snprintf(buf, sizeof buf, " %.1f %s, %.1f per second, %s elapsed", reached, unit.c_str(),
                  rate, ClockText(wallSeconds).c_str());
  return out + buf;
}

void Progress::Update(double reached, const std::string& extra) {
  if (m_mode == ProgressMode::kOff) return;
  const Clock::time_point now = Clock::now();
  // The stage's clock starts with its first report, after any set-up, so
  // that the rate and the time left are those of the work itself.
  if (!m_started) {
    m_started = true;
    m_start = m_last = now;
    // Work that starts at 100 and stands at 150 after 10 s has a rate of 5 per second, not 15.
    m_base = reached;
    return;
  }
  const double wall = std::chrono::duration<double>(now - m_start).count();
  const double since = std::chrono::duration<double>(now - m_last).count();
  if (wall < kQuietStart) return;
  const bool bar = m_mode == ProgressMode::kBar;
  // With nothing drawn yet, the first report after the quiet start goes out without waiting for an
  // interval.
  if (m_drawn && since < (bar ? kBarInterval : kLineInterval)) return;
  m_last = now;
  const double rate = wall > 0 ? (reached - m_base) / wall : 0;
  std::string text = Describe(m_label, reached, m_total, m_unit, rate, wall, bar);
  if (!extra.empty()) text += ", " + extra;
  // Returns to column one and clears the line, so a shorter text leaves no remains of a longer
  // one.
  if (bar) std::fprintf(m_out, "\r\033[K%s", text.c_str());
  else std::fprintf(m_out, "%s\n", text.c_str());
  std::fflush(m_out);
  m_drawn = true;
}

void Progress::Finish() {
  // Plain lines carry their own newline. Clearing m_drawn below makes a repeated call do nothing.
  if (m_drawn && m_mode == ProgressMode::kBar) {
    std::fputc('\n', m_out);
    std::fflush(m_out);
  }
  m_drawn = false;
}

}  // namespace cli
