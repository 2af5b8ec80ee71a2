#include "daemon/console_capture.h"

#include <unistd.h>

#include <cstdio>
#include <string>

#include "daemon/log.h"

namespace busd {

ConsoleCapture::ConsoleCapture() {
  int fds[2];
  if (pipe(fds) != 0) return;
  fflush(stdout);
  m_savedStdout = dup(STDOUT_FILENO);
  if (m_savedStdout < 0 || dup2(fds[1], STDOUT_FILENO) < 0) {
    close(fds[0]);
    close(fds[1]);
    return;
  }
  close(fds[1]);
  // Line by line, so that a console line is logged when it is written.
  setvbuf(stdout, nullptr, _IOLBF, 0);
  m_reader = std::thread([this, fd = fds[0]] { Read(fd); });
}

ConsoleCapture::~ConsoleCapture() {
  if (!Active()) return;
  fflush(stdout);
  // The pipe's last writer goes: the reader sees its end.
  dup2(m_savedStdout, STDOUT_FILENO);
  close(m_savedStdout);
  m_reader.join();
}

void ConsoleCapture::Read(int fd) {
  std::string pending;
  char buf[4096];
  for (;;) {
    const ssize_t n = read(fd, buf, sizeof buf);
    if (n <= 0) break;
    pending.append(buf, static_cast<size_t>(n));
    size_t start = 0;
    for (size_t nl; (nl = pending.find('\n', start)) != std::string::npos; start = nl + 1) {
      if (nl > start) LogInfo("console " + pending.substr(start, nl - start));
    }
    pending.erase(0, start);
  }
  if (!pending.empty()) LogInfo("console " + pending);
  close(fd);
}

}  // namespace busd
