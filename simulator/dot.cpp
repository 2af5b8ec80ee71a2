#include "simulator/dot.h"

#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>
#include <cstring>
#include <deque>
#include <sstream>
#include <vector>

#include "simulator/network.h"
#include "simulator/oracle.h"

extern char** environ;

namespace sim {

namespace {

std::string Quote(const std::string& s) {
  std::string out = "\"";
  for (char c : s) {
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  return out + "\"";
}

std::string FaultLabel(const FaultSpec& f) {
  std::ostringstream o;
  const char* sep = "";
  auto add = [&](const char* name, double v) {
    if (v > 0) {
      o << sep << name << " " << v;
      sep = ", ";
    }
  };
  add("loss", f.loss);
  add("dup", f.duplicate);
  add("reorder", f.reorder);
  add("corrupt", f.corrupt);
  if (f.delayMs) {
    o << sep << f.delayMs << " ms";
    sep = ", ";
  }
  if (f.jitterMs) o << sep << "±" << f.jitterMs << " ms";
  return o.str();
}

}  // namespace

std::string RenderDot(const Network& net, int sptRoot) {
  const Topology& t = net.topo();
  const size_t n = t.nodes.size();
  std::vector<bool> running(n), active(t.links.size());
  for (size_t i = 0; i < n; ++i) running[i] = net.IsRunning(static_cast<int>(i));
  for (size_t l = 0; l < t.links.size(); ++l) active[l] = net.IsLinkActive(static_cast<int>(l));
  // Breadth-first tree from the root over what its database describes.
  std::vector<int> treeParent(n, -1);
  if (sptRoot >= 0 && static_cast<size_t>(sptRoot) < n) {
    OracleGraph g = CurrentOracleGraph(net);
    std::vector<bool> seen(n, false);
    std::deque<int> q;
    if (g.vertex[sptRoot]) {
      q.push_back(sptRoot);
      seen[sptRoot] = true;
    }
    while (!q.empty()) {
      int u = q.front();
      q.pop_front();
      for (int v : g.out[u])
        if (!seen[v]) {
          seen[v] = true;
          treeParent[v] = u;
          q.push_back(v);
        }
    }
  }
  std::ostringstream o;
  o << "graph ospf {\n"
    << "  graph [overlap=false, splines=true, fontname=\"Helvetica\"];\n"
    << "  node [fontname=\"Helvetica\", fontsize=10, style=filled, fillcolor=white];\n"
    << "  edge [color=gray40];\n";
  for (size_t i = 0; i < n; ++i) {
    const NodeSpec& s = t.nodes[i];
    std::string attrs;
    switch (s.kind) {
      case NodeKind::kNormal: attrs = "shape=ellipse"; break;
      case NodeKind::kV1: attrs = "shape=diamond, fillcolor=lightblue"; break;
      case NodeKind::kProxied: attrs = "shape=box, fillcolor=lightyellow"; break;
    }
    if (s.RunsPlugin() && !running[i]) attrs += ", fillcolor=gray90, fontcolor=gray50, style=\"filled,dashed\"";
    if (static_cast<int>(i) == sptRoot) attrs += ", fillcolor=orange, penwidth=2";
    o << "  " << Quote(s.name) << " [" << attrs << "];\n";
  }
  for (size_t l = 0; l < t.links.size(); ++l) {
    const LinkSpec& link = t.links[l];
    int a = t.IndexOf(link.a.node), b = t.IndexOf(link.b.node);
    std::vector<std::string> attrs;
    if (!active[l]) attrs.push_back("style=dashed, color=gray70");
    if (treeParent[b] == a || treeParent[a] == b) attrs.push_back("color=red, penwidth=2.5");
    std::string label = FaultLabel(net.LinkFaults(static_cast<int>(l)));
    if (!label.empty()) attrs.push_back("label=" + Quote(label) + ", fontsize=8");
    o << "  " << Quote(link.a.node) << " -- " << Quote(link.b.node);
    if (!attrs.empty()) {
      o << " [";
      for (size_t k = 0; k < attrs.size(); ++k) o << (k ? ", " : "") << attrs[k];
      o << "]";
    }
    o << ";\n";
  }
  o << "}\n";
  return o.str();
}

bool RunGraphviz(const std::string& dotFile, const std::string& format, const std::string& layout,
                 const std::string& outFile, std::string* error) {
  if (format != "svg" && format != "png") {
    *error = "format must be svg or png";
    return false;
  }
  std::vector<std::string> args = {"dot", "-K" + layout, "-T" + format, "-o", outFile, dotFile};
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = 0;
  // No shell: the file names go to Graphviz as they are.
  int rc = posix_spawnp(&pid, "dot", nullptr, nullptr, argv.data(), environ);
  if (rc != 0) {
    *error = std::string("cannot run Graphviz dot: ") + std::strerror(rc);
    return false;
  }
  int status = 0;
  while (waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) {
      *error = "waiting for dot failed";
      return false;
    }
  }
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    *error = "dot failed (exit status " + std::to_string(WEXITSTATUS(status)) + ")";
    return false;
  }
  return true;
}

}  // namespace sim
