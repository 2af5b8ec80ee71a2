// The plug-in writes its console lines to standard output; the daemon turns
// each into a log line. Standard output becomes a pipe that a thread reads.
//
// Thread safety: construct and destroy on one thread.
#pragma once

#include <thread>

namespace busd {

class ConsoleCapture {
 public:
  ConsoleCapture();   // does nothing (Active() false) when the pipe fails
  ~ConsoleCapture();  // restores standard output and logs what is left
  ConsoleCapture(const ConsoleCapture&) = delete;
  ConsoleCapture& operator=(const ConsoleCapture&) = delete;
  bool Active() const { return m_reader.joinable(); }

 private:
  void Read(int fd);
  int m_savedStdout = -1;
  std::thread m_reader;
};

}  // namespace busd
