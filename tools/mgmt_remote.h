// ospf-mgmt --connect: the same calls on a running node, through its
// control endpoint, rendered by the same views as the in-process calls.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "cli/answer_view.h"

namespace mgmt {

struct RemoteOptions {
  std::string endpoint;
  std::vector<std::string> functions;  // or {"route", DEST}
  bool list = false;
  bool all = false;
  bool json = false;
  cli::ViewOptions view;
  int indent = 2;
  int timeoutMs = 5000;
};

// Prints the answers to `out`; the exit status as in-process: 0, 1 when a
// function failed or the node did not answer, 2 for a function name no
// table knows or a request the node refused.
int RunRemote(const RemoteOptions& options, FILE* out);

}  // namespace mgmt
