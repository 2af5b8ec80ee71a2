// ospf-mgmt --connect: the same calls on a running node, through its
// control endpoint, rendered as the in-process calls are.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

namespace mgmt {

struct RemoteOptions {
  std::string endpoint;
  std::vector<std::string> functions;  // or {"route", DEST}
  bool list = false;
  bool all = false;
  bool json = false;
  int indent = 2;
  int timeoutMs = 5000;
};

// Prints the answers to `out`; the exit status as in-process: 0, 1 when a
// function failed or the node did not answer, 2 when it refused a request
// (a function name it does not know).
int RunRemote(const RemoteOptions& options, FILE* out);

}  // namespace mgmt
