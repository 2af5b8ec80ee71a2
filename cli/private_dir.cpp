/*
 * Makes a temporary directory, runs the call inside it, returns to the old directory, then reads
 * the named file and deletes the directory with all it holds.
 */
#include "cli/private_dir.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace cli {

bool RunInPrivateDir(const std::function<void()>& call, const std::string& fileName,
                     std::string* text, std::string* error) {
  namespace fs = std::filesystem;
  text->clear();
  std::error_code ec;
  std::string pattern = (fs::temp_directory_path(ec) / "ospf-XXXXXX").string();
  // mkdtemp replaces the Xs in place, so from here on pattern names the real directory.
  if (ec || !mkdtemp(pattern.data())) {
    *error = std::string("cannot make a private directory: ") + std::strerror(errno);
    return false;
  }
  // A descriptor, unlike a path, still leads back if the old directory is renamed during the call.
  const int home = open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (home < 0 || chdir(pattern.c_str()) != 0) {
    *error = std::string("cannot enter a private directory: ") + std::strerror(errno);
    if (home >= 0) close(home);
    fs::remove_all(pattern, ec);
    return false;
  }
  call();
  const bool back = fchdir(home) == 0;
  close(home);
  std::ifstream in(fs::path(pattern) / fileName, std::ios::binary);
  if (in) {
    std::ostringstream all;
    all << in.rdbuf();
    *text = all.str();
  }
  in.close();
  fs::remove_all(pattern, ec);
  if (!back) *error = "cannot return to the working directory";
  return back;
}

}  // namespace cli
