// The network as a Graphviz graph: nodes by kind (normal, version-1,
// proxied), stopped nodes and inactive links dashed, links with faults
// labelled, and optionally the shortest-path tree from one node in red.
#pragma once

#include <string>

namespace sim {

class Network;

// Above this many nodes a picture is not drawn unless asked for: Graphviz
// takes minutes and the drawing is unreadable; the DOT text is still written.
constexpr size_t kDrawLimit = 300;

// sptRoot < 0: no tree. With a legend, the nodes in boxes by server and by
// group index, fault labels placed clear of the nodes (for `layout`), and the tree's edges
// from parent to child so that a ranked layout puts its root at the top.
std::string RenderDot(const Network& net, int sptRoot, const std::string& layout);
// "dot" (ranked) for a tree, "fdp" (which draws boxes) where there are
// servers or groups, else "neato".
std::string DefaultLayout(const Network& net, int sptRoot);

// Runs Graphviz (`dot -K<layout> -T<format> -o <out> <dotFile>`); format
// "svg" or "png". False, with the reason, when it cannot be run or fails.
bool RunGraphviz(const std::string& dotFile, const std::string& format, const std::string& layout,
                 const std::string& outFile, std::string* error);

}  // namespace sim
