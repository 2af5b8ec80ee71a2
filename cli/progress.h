// Progress of long work on standard error: a bar redrawn in place on a
// terminal (reached of the total, rate, time left), plain lines every few
// seconds when standard error is not a terminal, nothing when quiet. Work
// that ends within the first second shows nothing at all.
//
// Thread safety: one thread.
#pragma once

#include <chrono>
#include <cstdio>
#include <string>

namespace cli {

enum class ProgressMode { kOff, kBar, kLines };

// kOff when quiet, else kBar on a terminal and kLines elsewhere.
ProgressMode ProgressModeFor(bool quiet);

class Progress {
 public:
  // `unit` names what reached and total count ("s network time").
  Progress(ProgressMode mode, std::string label, std::string unit, FILE* out = stderr);
  ~Progress();
  Progress(const Progress&) = delete;
  Progress& operator=(const Progress&) = delete;

  // Starts a stage: its label, its total (0: unknown) and a new clock.
  void Stage(std::string label, double total);
  // Cheap between redraws; `extra` is shown after the figures.
  void Update(double reached, const std::string& extra = {});
  // Ends the bar's line (a terminal keeps the last drawing).
  void Finish();

  // The text of one report, for a bar or a line; `rate` is reached per
  // second of wall time, `wallSeconds` the stage's time so far.
  static std::string Describe(const std::string& label, double reached, double total,
                              const std::string& unit, double rate, double wallSeconds, bool bar);

 private:
  using Clock = std::chrono::steady_clock;

  ProgressMode m_mode;
  std::string m_label;
  std::string m_unit;
  FILE* m_out;
  double m_total = 0;
  Clock::time_point m_start;
  Clock::time_point m_last;
  bool m_drawn = false;
  bool m_started = false;
  double m_base = 0;  // reached at the first report
};

}  // namespace cli
