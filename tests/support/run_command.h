// Running a built tool from a test, through the shell, as a user would.
#pragma once

#include <sys/wait.h>

#include <cstdio>
#include <string>

namespace ospf_test {

// What the command writes to standard output, and its exit status in
// *status (-1 when it did not exit normally). The command itself decides
// what happens to standard error, and must bound its own running time.
inline std::string RunCommand(const std::string& cmd, int* status) {
  std::string out;
  *status = -1;
  FILE* pipe = popen(cmd.c_str(), "r");
  if (!pipe) return out;
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, pipe)) > 0) out.append(buf, n);
  const int raw = pclose(pipe);
  *status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  return out;
}

}  // namespace ospf_test
