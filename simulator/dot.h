// The network as a Graphviz graph: nodes by kind (normal, version-1,
// proxied), stopped nodes and inactive links dashed, links with faults
// labelled, and optionally the shortest-path tree from one node in red.
#pragma once

#include <string>

namespace sim {

class Network;

// sptRoot < 0: no tree.
std::string RenderDot(const Network& net, int sptRoot);

// Runs Graphviz (`dot -K<layout> -T<format> -o <out> <dotFile>`); format
// "svg" or "png". False, with the reason, when it cannot be run or fails.
bool RunGraphviz(const std::string& dotFile, const std::string& format, const std::string& layout,
                 const std::string& outFile, std::string* error);

}  // namespace sim
