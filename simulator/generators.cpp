/*
 * Builds a topology from a shape, a size and a seed. Generate makes the numbered nodes first, so
 * that a node's number is its index, then links them through Builder, changes some to version-1
 * peers and appends the proxied leaves; Finish has the last word on the result. One generator
 * serves the random links, the version-1 picks and the leaves' hosts in that order, so an added or
 * moved draw changes what follows for the same seed.
 */
#include "simulator/generators.h"

#include <cmath>
#include <set>
#include <stdexcept>

#include "simulator/rng.h"

namespace sim {

const char* ShapeName(Shape shape) {
  switch (shape) {
    case Shape::kLine: return "line";
    case Shape::kRing: return "ring";
    case Shape::kStar: return "star";
    case Shape::kGrid: return "grid";
    case Shape::kTree: return "tree";
    case Shape::kRandom: return "random";
    case Shape::kFull: return "full";
  }
  return "?";
}

// Compares with the names from ShapeName, so a new shape has to be added to this list as well as
// to that switch.
std::optional<Shape> ParseShape(const std::string& text) {
  for (Shape s : {Shape::kLine, Shape::kRing, Shape::kStar, Shape::kGrid, Shape::kTree,
                  Shape::kRandom, Shape::kFull})
    if (text == ShapeName(s)) return s;
  return std::nullopt;
}

namespace {

// Adds links by node index and keeps the set of pairs already linked, so the shapes need not avoid
// duplicates themselves.
class Builder {
 public:
  explicit Builder(Topology& t) : m_topo(t) {}
  void Link(int x, int y) {
    if (x == y) return;
    if (x > y) std::swap(x, y);
    // The pair is in ascending order by now, so 3,1 and 1,3 are the same key. A repeat adds
    // nothing and leaves Count as it was.
    if (!m_seen.emplace(x, y).second) return;
    LinkDecl l;
    l.a.node = m_topo.nodes[x].name;
    l.a.sees = Role::kClient;
    l.b.node = m_topo.nodes[y].name;
    l.b.sees = Role::kServer;
    m_topo.links.push_back(l);
  }
  size_t Count() const { return m_seen.size(); }

 private:
  Topology& m_topo;
  std::set<std::pair<int, int>> m_seen;
};

}  // namespace

Topology Generate(const GenParams& plan) {
  const int n = plan.nodes;
  if (n < 1 || n > 100000) throw std::invalid_argument("nodes must be 1..100000");
  if (plan.v1 < 0 || plan.v1 > n) throw std::invalid_argument("v1 must be 0..nodes");
  if (plan.proxied < 0 || plan.proxied > n) throw std::invalid_argument("proxied must be 0..nodes");
  if (plan.prefix.empty() || plan.prefix.find('#') != std::string::npos)
    throw std::invalid_argument("prefix must be a non-empty name without '#'");
  Topology t;
  for (int i = 0; i < n; ++i) {
    NodeDecl node;
    node.name = plan.prefix + std::to_string(i) + "#1";
    t.nodes.push_back(node);
  }
  Builder b(t);
  Rng rng(plan.seed);
  switch (plan.shape) {
    case Shape::kLine:
      for (int i = 0; i + 1 < n; ++i) b.Link(i, i + 1);
      break;
    case Shape::kRing:
      for (int i = 0; i + 1 < n; ++i) b.Link(i, i + 1);
      if (n > 2) b.Link(n - 1, 0);
      break;
    case Shape::kStar:
      for (int i = 1; i < n; ++i) b.Link(0, i);
      break;
    case Shape::kGrid: {
      // Seven nodes give a width of 3: rows 0-2, 3-5 and a last row with 6 alone. Node 2 ends its
      // row and links only down, to 5.
      int w = static_cast<int>(std::ceil(std::sqrt(static_cast<double>(n))));
      for (int i = 0; i < n; ++i) {
        if ((i + 1) % w != 0 && i + 1 < n) b.Link(i, i + 1);
        if (i + w < n) b.Link(i, i + w);
      }
      break;
    }
    case Shape::kTree: {
      int k = plan.degree > 0 ? plan.degree : 2;
      // With two children per node, 1 and 2 hang on 0, and 3 and 4 on 1.
      for (int i = 1; i < n; ++i) b.Link((i - 1) / k, i);
      break;
    }
    case Shape::kRandom: {
      int d = plan.degree > 0 ? plan.degree : 4;
      // Linking each node to an earlier one gives n-1 links and a connected network before the
      // extra ones are drawn.
      for (int i = 1; i < n; ++i) b.Link(static_cast<int>(rng.Below(static_cast<uint64_t>(i))), i);
      size_t want = static_cast<size_t>(n) * static_cast<size_t>(d) / 2;
      size_t most = static_cast<size_t>(n) * static_cast<size_t>(n - 1) / 2;
      // Without this cap the loop below would never end. Eight nodes of degree 4 want 16 links out
      // of 28 possible: 7 from the tree and 9 more.
      if (want > most) want = most;
      while (b.Count() < want) {
        int x = static_cast<int>(rng.Below(static_cast<uint64_t>(n)));
        int y = static_cast<int>(rng.Below(static_cast<uint64_t>(n)));
        b.Link(x, y);
      }
      break;
    }
    case Shape::kFull:
      if (n > 200) throw std::invalid_argument("a full mesh is limited to 200 nodes");
      for (int i = 0; i < n; ++i)
        for (int j = i + 1; j < n; ++j) b.Link(i, j);
      break;
  }
  // Version-1 peers: distinct nodes picked by the seed.
  std::set<int> v1;
  // Repeated picks do not grow the set; the loop ends because v1 was checked to be at most n.
  while (static_cast<int>(v1.size()) < plan.v1)
    v1.insert(static_cast<int>(rng.Below(static_cast<uint64_t>(n))));
  for (int i : v1) t.nodes[i].kind = NodeKind::kV1;
  // Proxied leaves: each served by one plug-in node.
  for (int j = 0; j < plan.proxied; ++j) {
    NodeDecl leaf;
    leaf.name = "p" + plan.prefix + std::to_string(j) + "#1";
    leaf.kind = NodeKind::kProxied;
    t.nodes.push_back(leaf);
    // Drawn from the first n nodes, so a leaf never hangs on another leaf.
    int host = static_cast<int>(rng.Below(static_cast<uint64_t>(n)));
    b.Link(host, static_cast<int>(t.nodes.size()) - 1);
  }
  std::string err = t.Finish();
  if (!err.empty()) throw std::invalid_argument(err);
  return t;
}

}  // namespace sim
