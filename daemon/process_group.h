// Processes started together and ended together: every one this group
// starts, it ends (SIGKILL at the latest, in its destructor), and every
// wait is bounded.
//
// Thread safety: one thread.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

namespace busd {

class ProcessGroup {
 public:
  ProcessGroup() = default;
  ~ProcessGroup();  // KillAll()
  ProcessGroup(const ProcessGroup&) = delete;
  ProcessGroup& operator=(const ProcessGroup&) = delete;

  // argv[0] is the program's path. Standard output goes nowhere, standard
  // error to logPath (appended). The pid, or -1.
  pid_t Start(const std::vector<std::string>& argv, const std::string& logPath);
  bool Signal(pid_t pid, int sig);
  // The exit status (128 + the signal for a killed process), or nullopt
  // when it is still running after `timeout`.
  std::optional<int> Wait(pid_t pid, std::chrono::milliseconds timeout);
  // SIGTERM to every running process, SIGKILL to those still running after
  // `grace`; every one reaped.
  void StopAll(std::chrono::milliseconds grace);
  void KillAll();
  std::vector<pid_t> Running() const { return m_running; }

 private:
  std::vector<pid_t> m_running;
};

}  // namespace busd
