/*
 * Moves descriptor 1 to another target and gives the caller a stream on the old one.
 */
#include "cli/console.h"

#include <fcntl.h>
#include <unistd.h>

namespace cli {

FILE* DivertConsole(ConsoleTo to, const std::string& path, bool* ok) {
  if (ok) *ok = true;
  // Text still buffered must leave before descriptor 1 changes, or it would land in the new
  // target.
  std::fflush(stdout);
  int target = -1;
  switch (to) {
    case ConsoleTo::kStderr: target = dup(STDERR_FILENO); break;
    case ConsoleTo::kDiscard: target = open("/dev/null", O_WRONLY | O_CLOEXEC); break;
    case ConsoleTo::kFile:
      target = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
      break;
  }
  if (target < 0) {
    if (ok) *ok = false;
    return stdout;
  }
  const int result = dup(STDOUT_FILENO);
  FILE* out = result >= 0 ? fdopen(result, "w") : nullptr;
  if (!out || dup2(target, STDOUT_FILENO) < 0) {
    // fclose also closes result, so close is needed only when fdopen made no stream.
    if (out) std::fclose(out);
    else if (result >= 0) close(result);
    close(target);
    return stdout;
  }
  close(target);
  return out;
}

void Emit(FILE* out, const std::string& text) {
  std::fwrite(text.data(), 1, text.size(), out);
  std::fflush(out);
}

}  // namespace cli
