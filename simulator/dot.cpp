/*
 * Turns the present state of a network into Graphviz text and hands such text to the external dot
 * program. RenderDot first walks the graph that CurrentOracleGraph returns to find the tree, then
 * writes the legend, the nodes in nested boxes and a line for each declared link. Nodes and links
 * go by their index in the topology, so one number finds the declaration, the running state, the
 * tree parent and the fault settings. The layout name acts in two places, the label attribute in
 * the text and the engine on the command line, so RenderDot and RunGraphviz need the same one.
 */
#include "simulator/dot.h"

#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>
#include <cstring>
#include <deque>
#include <map>
#include <sstream>
#include <vector>

#include "simulator/network.h"
#include "simulator/oracle.h"

extern char** environ;

namespace sim {

namespace {

// Puts a backslash before quotes and backslashes, which would otherwise end or alter the DOT
// string: a"b becomes "a\"b".
std::string Quote(const std::string& s) {
  std::string out = "\"";
  for (char c : s) {
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  return out + "\"";
}

// Lists the settings above zero. The separator is empty until something has been written, so a
// loss of 0.2 with 50 ms of delay gives "loss 0.2, 50 ms". A link without faults gives an empty
// string, on which RenderDot leaves the label out. The reordering window is not shown.
std::string FaultLabel(const FaultPlan& f) {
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

// Node kinds, node states, link states and the tree, as the drawing
// shows them; a table under the picture, which every layout engine places
// apart from the graph.
const char* kLegend =
    "<<TABLE ID=\"legend\" BORDER=\"0\" CELLBORDER=\"1\" CELLSPACING=\"0\" CELLPADDING=\"3\">"
    "<TR><TD COLSPAN=\"4\"><B>legend</B></TD></TR>"
    "<TR><TD>ellipse: plug-in node</TD><TD BGCOLOR=\"lightblue\">diamond: version-1 peer</TD>"
    "<TD BGCOLOR=\"lightyellow\">box: proxied peer</TD>"
    "<TD BGCOLOR=\"gray90\"><FONT COLOR=\"gray50\">grey, dashed: stopped</FONT></TD></TR>"
    "<TR><TD>line: link up</TD><TD><FONT COLOR=\"gray60\">dashed line: link down</FONT></TD>"
    "<TD><FONT COLOR=\"red\">red: shortest-path tree</FONT></TD>"
    "<TD BGCOLOR=\"orange\">orange: the tree's root</TD></TR>"
    "<TR><TD COLSPAN=\"4\">label on a link: its faults (loss, duplication, reordering, "
    "corruption, delay)</TD></TR>"
    "<TR><TD COLSPAN=\"4\">boxes: nodes of one server, and inside them of one group (s)</TD></TR>"
    "</TABLE>>";

// The order of the attributes matters: where one is repeated in a list, Graphviz keeps the last.
// The fill for a stopped node therefore replaces that of its kind, and the root's orange replaces
// both, while a stopped root keeps its dashed outline.
std::string NodeLine(const Network& net, size_t i, int sptRoot, const std::string& indent) {
  const NodeDecl& s = net.topo().nodes[i];
  std::string attrs;
  switch (s.kind) {
    case NodeKind::kNormal: attrs = "shape=ellipse"; break;
    case NodeKind::kV1: attrs = "shape=diamond, fillcolor=lightblue"; break;
    case NodeKind::kProxied: attrs = "shape=box, fillcolor=lightyellow"; break;
  }
  if (s.RunsPlugin() && !net.IsRunning(static_cast<int>(i)))
    attrs += ", fillcolor=gray90, fontcolor=gray50, style=\"filled,dashed\"";
  if (static_cast<int>(i) == sptRoot) attrs += ", fillcolor=orange, penwidth=2";
  return indent + Quote(s.name) + " [" + attrs + "];\n";
}

// The nodes, in boxes by server and inside those by group index.
void Clusters(const Network& net, int sptRoot, std::ostringstream& o) {
  const Topology& t = net.topo();
  // Ordered maps make the text repeatable: servers come sorted by name, groups by number, and
  // members in topology order.
  std::map<std::string, std::map<int, std::vector<size_t>>> byServer;
  for (size_t i = 0; i < t.nodes.size(); ++i) byServer[t.nodes[i].server][t.nodes[i].group].push_back(i);
  // Server and group boxes draw on one counter, because two subgraphs of the same name would be
  // merged. The "cluster" prefix is what makes Graphviz draw a box.
  int id = 0;
  for (const auto& [server, groups] : byServer) {
    std::string indent = "  ";
    // Nodes without a server get no outer box, yet their groups are still boxed.
    if (!server.empty()) {
      o << "  subgraph cluster_" << id++ << " {\n    label=" << Quote("server " + server)
        << "; style=rounded; color=gray50;\n";
      indent = "    ";
    }
    for (const auto& [group, members] : groups) {
      std::string inner = indent;
      if (group != 0) {
        o << indent << "subgraph cluster_" << id++ << " {\n"
          << indent << "  label=" << Quote("group " + std::to_string(group))
          << "; style=dashed; color=gray60;\n";
        inner += "  ";
      }
      for (size_t i : members) o << NodeLine(net, i, sptRoot, inner);
      if (group != 0) o << indent << "}\n";
    }
    if (!server.empty()) o << "  }\n";
  }
}

}  // namespace

std::string DefaultLayout(const Network& net, int sptRoot) {
  // The tree is tested first, so a tree over a network with servers still gets the ranked engine.
  if (sptRoot >= 0) return "dot";
  for (const NodeDecl& n : net.topo().nodes)
    if (!n.server.empty() || n.group != 0) return "fdp";
  return "neato";
}

std::string RenderDot(const Network& net, int sptRoot, const std::string& layout) {
  const Topology& t = net.topo();
  const size_t n = t.nodes.size();
  // Breadth-first tree from the root over what its database describes.
  std::vector<int> treeParent(n, -1);
  if (sptRoot >= 0 && static_cast<size_t>(sptRoot) < n) {
    OracleGraph g = CurrentOracleGraph(net);
    std::vector<bool> seen(n, false);
    std::deque<int> q;
    // A root that is absent from the graph leaves the queue empty, and no link is drawn as a tree
    // edge.
    if (g.vertex[sptRoot]) {
      q.push_back(sptRoot);
      seen[sptRoot] = true;
    }
    while (!q.empty()) {
      int u = q.front();
      q.pop_front();
      for (int v : g.out[u])
        if (!seen[v]) {
          // Marked when queued rather than when taken out, so a node enters the queue once and
          // keeps its first parent, which lies on a path with the fewest hops.
          seen[v] = true;
          treeParent[v] = u;
          q.push_back(v);
        }
    }
  }
  std::ostringstream o;
  o << "graph ospf {\n"
    << "  graph [overlap=false, splines=true, forcelabels=true, sep=\"+8\", nodesep=0.4, "
       "fontname=\"Helvetica\", fontsize=10, labelloc=b, label="
    << kLegend << "];\n"
    << "  node [fontname=\"Helvetica\", fontsize=10, style=filled, fillcolor=white];\n"
    << "  edge [color=gray40, fontname=\"Helvetica\", fontsize=8];\n";
  Clusters(net, sptRoot, o);
  for (size_t l = 0; l < t.links.size(); ++l) {
    const LinkDecl& link = t.links[l];
    int a = t.IndexOf(link.a.node), b = t.IndexOf(link.b.node);
    std::vector<std::string> attrs;
    if (!net.IsLinkActive(static_cast<int>(l))) attrs.push_back("style=dashed, color=gray60");
    // Tree edges run from parent to child, so that a ranked layout puts
    // the root at the top; the other links do not rank the nodes.
    const bool tree = treeParent[b] == a || treeParent[a] == b;
    if (tree) attrs.push_back("color=red, penwidth=2.5");
    else if (sptRoot >= 0) attrs.push_back("constraint=false");
    if (tree && treeParent[a] == b) std::swap(a, b);
    // The ranked layout keeps room for edge labels; the others place an
    // external label after the layout, clear of the nodes.
    std::string label = FaultLabel(net.LinkFaults(static_cast<int>(l)));
    if (!label.empty()) attrs.push_back((layout == "dot" ? "label=" : "xlabel=") + Quote(label));
    o << "  " << Quote(t.nodes[a].name) << " -- " << Quote(t.nodes[b].name);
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

// Blocks until Graphviz has ended. The error pointer must not be null, since each failure writes
// through it.
bool RunGraphviz(const std::string& dotFile, const std::string& format, const std::string& layout,
                 const std::string& outFile, std::string* error) {
  if (format != "svg" && format != "png") {
    *error = "format must be svg or png";
    return false;
  }
  std::vector<std::string> args = {"dot", "-K" + layout, "-T" + format, "-o", outFile, dotFile};
  // These pointers lead into the strings of args, which must stay unchanged until the process has
  // been spawned.
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  // The spawn call finds the end of the arguments by this null pointer.
  argv.push_back(nullptr);
  pid_t pid = 0;
  // No shell: the file names go to Graphviz as they are.
  int rc = posix_spawnp(&pid, "dot", nullptr, nullptr, argv.data(), environ);
  // posix_spawnp returns the error number instead of setting errno, hence strerror(rc).
  if (rc != 0) {
    *error = std::string("cannot run Graphviz dot: ") + std::strerror(rc);
    return false;
  }
  int status = 0;
  while (waitpid(pid, &status, 0) < 0) {
    // A signal may interrupt the wait while dot is still running; waiting again avoids a false
    // failure and an unreaped child.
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
