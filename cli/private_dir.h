// Runs a call with a fresh, private working directory and hands back what
// it wrote to one file there: the plug-in writes some answers (its tree
// drawing) to a fixed name in the current directory, which must neither
// land in the user's directory nor clash between runs.
//
// Thread safety: changes the process's working directory for the call; no
// other thread may use relative paths meanwhile.
#pragma once

#include <functional>
#include <string>

namespace cli {

// The file's text ("" when it was not written). False, with the reason,
// when no private directory could be made or the old one not restored.
bool RunInPrivateDir(const std::function<void()>& call, const std::string& fileName,
                     std::string* text, std::string* error);

}  // namespace cli
