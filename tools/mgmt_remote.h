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

// Prints the answers to `out`; the exit status (0, 2 when a function
// failed, 1 when the node did not answer or refused the request).
int RunRemote(const RemoteOptions& options, FILE* out);

}  // namespace mgmt
