/*
 * Works out from the declared topology which routes the running nodes should have, and compares
 * their answers with that. BuildOracleGraph turns running nodes and active links into a directed
 * graph and labels its connected parts; breadth-first searches over it give hop counts as one part
 * knows them. CheckRoutes then asks the caller's query for each source and destination and accepts
 * any first hop that lies on a shortest path. The running and active vectors need an entry for
 * each node and each link of the topology.
 */
#include "simulator/oracle.h"

#include <algorithm>
#include <deque>
#include <map>

#include "simulator/rng.h"
#include "simulator/topology.h"

namespace sim {

namespace {

// A route entry holds at most 32 characters of a name.
std::string Cut32(const std::string& s) { return s.substr(0, 32); }

// Both conditions must hold: the proxy's end of the link has type "o1", with anything after a '#'
// ignored, and one of its proxy names has the proxied node's AppName as its base, so "dev#2"
// matches "dev".
bool ServesAsProxy(const Topology& t, int proxy, int proxied, const LinkEnd& proxyEnd) {
  if (proxyEnd.type.substr(0, proxyEnd.type.find('#')) != "o1") return false;
  std::vector<std::string> names = t.EffectiveProxyName(proxy);
  const std::string base = t.nodes[proxied].AppName();
  // The plug-in matches proxy names by base name.
  for (const std::string& n : names)
    if (n.substr(0, n.find('#')) == base) return true;
  return false;
}

}  // namespace

OracleGraph BuildOracleGraph(const Topology& t, const std::vector<bool>& running,
                             const std::vector<bool>& active) {
  const size_t n = t.nodes.size();
  OracleGraph g;
  g.vertex.assign(n, false);
  g.out.resize(n);
  g.in.resize(n);
  auto normal = [&](int i) { return running[i] && t.nodes[i].kind == NodeKind::kNormal; };
  for (size_t i = 0; i < n; ++i) g.vertex[i] = normal(static_cast<int>(i));
  std::vector<std::pair<int, int>> edges;
  for (size_t l = 0; l < t.links.size(); ++l) {
    if (!active[l]) continue;
    const LinkDecl& link = t.links[l];
    int a = t.IndexOf(link.a.node), b = t.IndexOf(link.b.node);
    // Each link is looked at from both ends. Two normal nodes give one edge from each side; a
    // proxied node is skipped as x, so its proxy's side adds both directions.
    for (int side = 0; side < 2; ++side) {
      int x = side ? b : a, y = side ? a : b;
      const LinkEnd& xe = side ? link.b : link.a;
      if (!normal(x)) continue;
      if (normal(y)) {
        edges.emplace_back(x, y);
      } else if (t.nodes[y].kind == NodeKind::kProxied && ServesAsProxy(t, x, y, xe)) {
        // A proxied node becomes a vertex only through a running proxy that serves it over an
        // active link.
        g.vertex[y] = true;
        edges.emplace_back(x, y);
        edges.emplace_back(y, x);
      }
    }
  }
  for (auto [x, y] : edges) {
    if (!g.vertex[x] || !g.vertex[y]) continue;
    g.out[x].push_back(y);
    g.in[y].push_back(x);
  }
  // Parts: normal vertices joined by edges between normal vertices.
  g.part.assign(n, -1);
  int parts = 0;
  for (size_t i = 0; i < n; ++i) {
    // Proxied nodes keep part -1 and are not walked through, so two groups that meet only at a
    // proxied device get different parts.
    if (!g.vertex[i] || !normal(static_cast<int>(i)) || g.part[i] >= 0) continue;
    std::deque<int> q{static_cast<int>(i)};
    g.part[i] = parts;
    while (!q.empty()) {
      int v = q.front();
      q.pop_front();
      for (int u : g.out[v])
        if (normal(u) && g.part[u] < 0) {
          g.part[u] = parts;
          q.push_back(u);
        }
    }
    ++parts;
  }
  return g;
}

namespace {

// Breadth-first hop counts from `start` over the edges that the nodes of
// part `part` know; backward walks each edge from its head to its tail.
std::vector<int> Hops(const OracleGraph& g, int start, int part, bool backward) {
  // -1 marks a node that was not reached; a start that is no vertex leaves the whole result at -1.
  std::vector<int> d(g.vertex.size(), -1);
  if (!g.vertex[start]) return d;
  std::deque<int> q{start};
  d[start] = 0;
  const std::vector<std::vector<int>>& next = backward ? g.in : g.out;
  while (!q.empty()) {
    int v = q.front();
    q.pop_front();
    for (int u : next[v]) {
      // Say A in part 0 and B in part 1 both serve device P. Edge A to P belongs to part 0 and P
      // to B to part 1, so neither part sees a path from A to B through P.
      const int tail = backward ? u : v, head = backward ? v : u;
      // An edge from a proxied device is told by the proxy at its head.
      if (d[u] < 0 && (g.part[tail] >= 0 ? g.part[tail] : g.part[head]) == part) {
        d[u] = d[v] + 1;
        q.push_back(u);
      }
    }
  }
  return d;
}

}  // namespace

std::vector<int> HopsTo(const OracleGraph& g, int dest, int part) { return Hops(g, dest, part, true); }

// The source should be a normal node: a proxied one has part -1, which matches no edge, so only
// its own count of 0 would be set.
std::vector<int> HopsFrom(const OracleGraph& g, int source) {
  return Hops(g, source, g.part[source], false);
}

// Returns every node index when they fit in maxDestinations, else a sample in ascending order that
// depends only on the arguments.
std::vector<int> OracleDestinations(size_t nodes, size_t maxDestinations, uint64_t seed) {
  std::vector<int> dests(nodes);
  for (size_t i = 0; i < nodes; ++i) dests[i] = static_cast<int>(i);
  if (dests.size() > maxDestinations) {
    Rng rng(seed ^ 0x6f7261636c65ull);
    for (size_t k = 0; k < maxDestinations; ++k)  // partial Fisher-Yates
      std::swap(dests[k], dests[k + rng.Below(dests.size() - k)]);
    dests.resize(maxDestinations);
    std::sort(dests.begin(), dests.end());
  }
  return dests;
}

// Each pair asked ends in exactly one of ok, unexpected, missing or wrongHop, so these add up to
// pairs.
RouteCheck CheckRoutes(const Topology& t, const std::vector<bool>& running,
                       const std::vector<bool>& active, const std::vector<int>& dests,
                       const RouteQuery& query) {
  const int n = static_cast<int>(t.nodes.size());
  OracleGraph g = BuildOracleGraph(t, running, active);
  // Every destination is checked: those that are no vertex (gone,
  // version-1, unserved) must get no route.
  RouteCheck rc;
  rc.destinations = dests.size();
  auto fail = [&](const std::string& text) {
    // Only the first 20 texts are kept; the counters go on.
    if (rc.failures.size() < 20) rc.failures.push_back(text);
  };
  for (int d : dests) {
    // Filled on demand, so the search runs once per part for each destination, not once per
    // source.
    std::map<int, std::vector<int>> byPart;  // hops as each part knows them
    for (int s = 0; s < n; ++s) {
      if (s == d || !running[s] || t.nodes[s].kind != NodeKind::kNormal) continue;
      auto known = byPart.find(g.part[s]);
      if (known == byPart.end()) known = byPart.emplace(g.part[s], HopsTo(g, d, g.part[s])).first;
      const std::vector<int>& hops = known->second;
      ++rc.pairs;
      RouteAnswer answer = query(s, t.nodes[d].name);
      const std::string route = t.nodes[s].name + " -> " + t.nodes[d].name;
      if (hops[s] < 0) {
        if (answer.empty()) ++rc.ok;
        else {
          ++rc.unexpected;
          fail(route + ": answered " + answer[0].first + " but the topology has no path");
        }
        continue;
      }
      if (answer.empty()) {
        ++rc.missing;
        fail(route + ": no route, the topology has " + std::to_string(hops[s]) + " hop(s)");
        continue;
      }
      bool good = true;
      // Every hop in the answer must pass, and one bad hop fails the pair. With 3 hops left, a hop
      // must be a neighbour 2 away from the destination. Since s is not d, hops[s] is at least 1
      // here, so an unreached neighbour's -1 never matches.
      for (const auto& [hop, flag] : answer) {
        bool onPath = false;
        for (int h : g.out[s])
          if (Cut32(t.nodes[h].name) == hop && hops[h] == hops[s] - 1) onPath = true;
        if (!onPath) {
          good = false;
          fail(route + ": first hop " + hop + " is not on a shortest path (" +
               std::to_string(hops[s]) + " hops)");
          break;
        }
      }
      if (good) ++rc.ok;
      else ++rc.wrongHop;
    }
  }
  return rc;
}

}  // namespace sim
