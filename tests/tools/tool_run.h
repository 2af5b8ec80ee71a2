// Runs a built tool as a person would and captures what it prints.
#pragma once

#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <string>

namespace tools_test {

namespace fs = std::filesystem;

// Built by the same build as the plug-in: tools/ and simulator/ beside it.
inline fs::path BuildDir() { return fs::path(OSPF_PLUGIN_PATH).parent_path(); }

struct ToolRun {
  std::string out;  // standard output
  std::string err;  // standard error
  int status = -1;
};

// Runs `command` (a shell command line) in `dir`; stdout and stderr apart.
inline ToolRun RunIn(const fs::path& dir, const std::string& command) {
  ToolRun run;
  const fs::path errFile = dir / ".stderr";
  const std::string cmd =
      "cd '" + dir.string() + "' && " + command + " 2>'" + errFile.string() + "' </dev/null";
  FILE* pipe = popen(cmd.c_str(), "r");
  if (!pipe) return run;
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, pipe)) > 0) run.out.append(buf, n);
  const int raw = pclose(pipe);
  run.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  if (FILE* f = fopen(errFile.c_str(), "r")) {
    while ((n = fread(buf, 1, sizeof buf, f)) > 0) run.err.append(buf, n);
    fclose(f);
  }
  fs::remove(errFile);
  return run;
}

// A private directory for one test, removed with it.
class TempDir {
 public:
  TempDir() {
    std::string pattern = (fs::temp_directory_path() / "ospf-test-XXXXXX").string();
    if (mkdtemp(pattern.data())) m_path = pattern;
  }
  ~TempDir() {
    std::error_code ec;
    if (!m_path.empty()) fs::remove_all(m_path, ec);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const fs::path& path() const { return m_path; }

 private:
  fs::path m_path;
};

}  // namespace tools_test
