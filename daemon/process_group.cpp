/*
 * Starts child processes and keeps their pids in m_running until they are reaped. A child that has
 * exited but was not waited for keeps its pid, so signals sent through this list cannot reach an
 * unrelated process that got the number later. Wait does the reaping, and both StopAll and KillAll
 * rely on it.
 */
#include "daemon/process_group.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <thread>

extern char** environ;

namespace busd {

ProcessGroup::~ProcessGroup() { KillAll(); }

// argv[0] must be a path to the program, since posix_spawn does not search PATH. Returns -1 and
// records nothing when the spawn fails.
pid_t ProcessGroup::Start(const std::vector<std::string>& argv, const std::string& logPath) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, logPath.c_str(),
                                   O_WRONLY | O_CREAT | O_APPEND, 0600);
  // The child starts with the default signal mask and handlers, whatever
  // this process blocks.
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  sigset_t none;
  sigemptyset(&none);
  posix_spawnattr_setsigmask(&attr, &none);
  sigset_t defaults;
  sigemptyset(&defaults);
  sigaddset(&defaults, SIGTERM);
  sigaddset(&defaults, SIGINT);
  sigaddset(&defaults, SIGPIPE);
  posix_spawnattr_setsigdefault(&attr, &defaults);
  // Without these flags the mask and the default handlers set above would be ignored.
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  pid_t pid = -1;
  const int rc = posix_spawn(&pid, args[0], &actions, &attr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attr);
  if (rc != 0) return -1;
  m_running.push_back(pid);
  return pid;
}

bool ProcessGroup::Signal(pid_t pid, int sig) {
  if (std::find(m_running.begin(), m_running.end(), pid) == m_running.end()) return false;
  return kill(pid, sig) == 0;
}

// No value means an unknown pid or a timeout. Exit code 3 returns 3, death by SIGKILL (9) returns
// 128 + 9 = 137, and a failing waitpid returns -1 and drops the pid. A timeout of 0 still checks
// once.
std::optional<int> ProcessGroup::Wait(pid_t pid, std::chrono::milliseconds timeout) {
  auto it = std::find(m_running.begin(), m_running.end(), pid);
  if (it == m_running.end()) return std::nullopt;
  const auto until = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    int status = 0;
    const pid_t r = waitpid(pid, &status, WNOHANG);
    if (r == pid || r < 0) {
      m_running.erase(std::find(m_running.begin(), m_running.end(), pid));
      if (r < 0) return -1;
      return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
    if (std::chrono::steady_clock::now() >= until) return std::nullopt;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

// All children share one deadline: with a grace of 1000 ms, if the first takes 700 ms, the next
// has 300 ms left.
void ProcessGroup::StopAll(std::chrono::milliseconds grace) {
  for (pid_t pid : m_running) kill(pid, SIGTERM);
  const auto until = std::chrono::steady_clock::now() + grace;
  // Iterates over a copy because Wait erases from m_running.
  for (pid_t pid : std::vector<pid_t>(m_running)) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
    if (!Wait(pid, std::max(left, std::chrono::milliseconds(0)))) {
      kill(pid, SIGKILL);
      Wait(pid, std::chrono::seconds(5));
    }
  }
}

void ProcessGroup::KillAll() {
  // Everyone is signalled before the first wait, so the children end side by side instead of one
  // after another.
  for (pid_t pid : m_running) kill(pid, SIGKILL);
  for (pid_t pid : std::vector<pid_t>(m_running)) Wait(pid, std::chrono::seconds(5));
  m_running.clear();
}

}  // namespace busd
