// Reading a scenario file with yaml-cpp. Every error names the line and
// column of the offending node; unknown keys are errors, so that a typo
// does not silently run a different network.
#include <yaml-cpp/yaml.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

#include "simulator/generators.h"
#include "simulator/scenario.h"

namespace sim {

namespace {

// Puts whatever is known of the place before the reason: "net.yaml:3:5: reason" with file and
// line, "3:5: reason" without a file, "net.yaml: reason" when line is 0, and the bare reason when
// neither is known.
std::string ErrorText(int line, int column, const std::string& reason, const std::string& file) {
  std::string where = file;
  if (line > 0) {
    if (!where.empty()) where += ":";
    where += std::to_string(line) + ":" + std::to_string(column);
  }
  return where.empty() ? reason : where + ": " + reason;
}

}  // namespace

ParseError::ParseError(int line, int column, const std::string& reason, const std::string& file)
    : std::runtime_error(ErrorText(line, column, reason, file)),
      m_line(line),
      m_column(column),
      m_reason(reason) {}

namespace {

// yaml-cpp counts lines and columns from 0 while ParseError counts from 1, hence the additions. A
// node without a mark is reported as 0, 0, which ErrorText leaves out. It never returns, so
// callers need no return statement after it.
[[noreturn]] void Fail(const YAML::Node& at, const std::string& why) {
  YAML::Mark m = at.Mark();
  if (m.is_null()) throw ParseError(0, 0, why);
  throw ParseError(m.line + 1, m.column + 1, why);
}

// An empty value such as "name:" is null in YAML and not a scalar, so it is refused here along
// with lists and maps.
std::string Scalar(const YAML::Node& n, const std::string& what) {
  if (!n.IsScalar()) Fail(n, what + " must be a single value");
  return n.Scalar();
}

// Reads the whole scalar as a decimal number within lo..hi, both included. The conversion works on
// the text itself, so "0x10" stops at the x and is refused instead of being read as 16.
long long Integer(const YAML::Node& n, const std::string& what, long long lo, long long hi) {
  std::string s = Scalar(n, what);
  // strtoll sets errno on overflow but does not clear it on success, so a value left from an
  // earlier call would look like ERANGE.
  errno = 0;
  char* end = nullptr;
  long long v = std::strtoll(s.c_str(), &end, 10);
  // An empty string leaves *end at the terminator too, so it needs its own test; "12ab" stops at
  // the a.
  if (s.empty() || *end != '\0' || errno == ERANGE)
    Fail(n, what + " must be an integer, not '" + s + "'");
  if (v < lo || v > hi)
    Fail(n, what + " must be between " + std::to_string(lo) + " and " + std::to_string(hi));
  return v;
}

// The match is exact and case-sensitive: "yes" is accepted, "Yes" ends in the error.
bool Flag(const YAML::Node& n, const std::string& what) {
  std::string s = Scalar(n, what);
  if (s == "1" || s == "true" || s == "yes" || s == "on") return true;
  if (s == "0" || s == "false" || s == "no" || s == "off") return false;
  Fail(n, what + " must be 0/1 or true/false, not '" + s + "'");
}

uint64_t Duration(const YAML::Node& n, const std::string& what) {
  std::string s = Scalar(n, what);
  std::optional<uint64_t> d = ParseDuration(s);
  if (!d) Fail(n, what + " must be a duration such as 250ms, 30s, 5m or 1h, not '" + s + "'");
  return *d;
}

// Refuses anything but a map with known, unrepeated scalar keys. Callers rely on this: after it
// they read kv.first.Scalar() without a further test and may end their chain of key comparisons
// without an else. Every new key must therefore be added both to the allowed set and to the code
// that reads it.
void CheckKeys(const YAML::Node& map, const std::set<std::string>& allowed,
               const std::string& what) {
  if (!map.IsMap()) Fail(map, what + " must be a map");
  // A repeated key would silently lose one of its values.
  std::set<std::string> seen;
  for (const auto& kv : map) {
    // A list or map used as a key has no text of its own, so it is shown as '?' and falls out as
    // unknown.
    std::string key = kv.first.IsScalar() ? kv.first.Scalar() : "?";
    if (!allowed.count(key)) Fail(kv.first, "unknown key '" + key + "' in " + what);
    if (!seen.insert(key).second) Fail(kv.first, "key '" + key + "' given twice in " + what);
  }
}

// Accepts a YAML list or one string split at ';'. Empty pieces of the string are dropped, so
// "a;;b;" gives a and b, and an empty string gives an empty list.
std::vector<std::string> NameList(const YAML::Node& n, const std::string& what) {
  std::vector<std::string> out;
  if (n.IsSequence()) {
    for (const auto& item : n) out.push_back(Scalar(item, what + " entry"));
  } else {
    // The plug-in's own form: names separated by ';'.
    std::string s = Scalar(n, what);
    std::string cur;
    for (char c : s) {
      if (c == ';') {
        if (!cur.empty()) out.push_back(cur);
        cur.clear();
      } else {
        cur += c;
      }
    }
    // The last name has no ';' after it, so it is still in cur when the loop ends.
    if (!cur.empty()) out.push_back(cur);
  }
  // Only a list entry can still hold a ';' here, since the string form was split at each one. It
  // is refused because such an entry would read as two names in the separated form.
  for (const std::string& name : out)
    if (name.find(';') != std::string::npos) Fail(n, what + " names may not hold ';'");
  return out;
}

// Applies the settings in the map on top of what *f already holds, so keys that are absent keep
// their earlier values. ReadLink uses this to start from the file's defaults. The names in extra
// are permitted but skipped; the caller reads them itself, as ReadEvent does with "link".
void ReadFaults(const YAML::Node& map, FaultPlan* f, const std::set<std::string>& extra = {}) {
  std::set<std::string> keys = {"loss", "duplicate", "reorder", "corrupt",
                                "delay", "jitter", "reorder_window"};
  keys.insert(extra.begin(), extra.end());
  CheckKeys(map, keys, "faults");
  for (const auto& kv : map) {
    std::string key = kv.first.Scalar();
    if (extra.count(key)) continue;
    std::string err;
    if (!ApplyFaultSetting(key, Scalar(kv.second, key), f, &err)) Fail(kv.second, err);
  }
}

const std::set<std::string> kNodeKeys = {
    "name", "server", "kind", "s", "flood_type", "full_group_support", "k2_join_topo",
    "history", "debug", "ospf_version", "proxy_name", "args"};

// Overwrites just the fields that the map names, which is how a node inherits from defaults: the
// caller passes a copy of them in *n. The defaults section itself is read by the same code with
// allowName false, since a shared name would repeat on each node.
void ReadNodeFields(const YAML::Node& map, NodeDecl* n, bool allowName) {
  CheckKeys(map, kNodeKeys, "node");
  for (const auto& kv : map) {
    const std::string key = kv.first.Scalar();
    const YAML::Node& v = kv.second;
    if (key == "name") {
      if (!allowName) Fail(kv.first, "defaults cannot give a name");
      n->name = Scalar(v, "name");
    } else if (key == "server") {
      n->server = Scalar(v, "server");
      size_t hash = n->server.find('#');
      // The '#' must have text on both sides. For "abc#1" the hash is at 3 and the size is 5, so
      // it passes; "#1" has hash 0, and "abc#" has hash + 1 equal to the size.
      if (hash == std::string::npos || hash == 0 || hash + 1 == n->server.size())
        Fail(v, "server '" + n->server + "' is not SvrName#SvrID");
      // hash is also the length of the name before it, and size - hash - 1 that of the id:
      // "abc#12" gives 3 and 6 - 3 - 1 = 2.
      if (hash > 256 || n->server.size() - hash - 1 > 4)
        Fail(v, "server name longer than 256 or id longer than 4 characters");
    } else if (key == "kind") {
      std::optional<NodeKind> k = ParseNodeKind(Scalar(v, "kind"));
      if (!k) Fail(v, "kind must be normal, v1 or proxied");
      n->kind = *k;
    } else if (key == "s") {
      n->group = static_cast<int>(Integer(v, "s", 0, 9));
    } else if (key == "flood_type") {
      n->floodType = static_cast<int>(Integer(v, "flood_type", 0, 255));
    } else if (key == "full_group_support") {
      n->fullGroupSupport = static_cast<int>(Integer(v, "full_group_support", 0, 255));
    } else if (key == "k2_join_topo") {
      n->k2JoinTopo = static_cast<int>(Integer(v, "k2_join_topo", 0, 255));
    } else if (key == "history") {
      n->history = Flag(v, "history");
    } else if (key == "debug") {
      n->debug = Flag(v, "debug");
    } else if (key == "ospf_version") {
      n->ospfVersion = NameList(v, "ospf_version");
    } else if (key == "proxy_name") {
      n->proxyName = NameList(v, "proxy_name");
    } else if (key == "args") {
      if (!v.IsMap()) Fail(v, "args must be a map of plug-in settings");
      for (const auto& a : v) {
        const std::string k = Scalar(a.first, "args key");
        // emplace does not replace an existing entry, so its second member is false when the key
        // is already present. That includes keys inherited from defaults, as extraArgs is copied
        // with the rest of the node.
        if (!n->extraArgs.emplace(k, Scalar(a.second, "args value")).second)
          Fail(a.first, "key '" + k + "' given twice in args");
      }
    }
  }
}

Role ReadRole(const YAML::Node& v, const std::string& what) {
  std::string s = Scalar(v, what);
  if (s == "client" || s == "1") return Role::kClient;
  if (s == "server" || s == "0") return Role::kServer;
  Fail(v, what + " must be client or server");
}

// Reads either form of a link. The faults start as a copy of the defaults, so the short form [a,
// b] takes them unchanged and the map form may override single settings.
LinkDecl ReadLink(const YAML::Node& item, const FaultPlan& defaults) {
  LinkDecl l;
  l.faults = defaults;
  if (item.IsSequence()) {
    if (item.size() != 2) Fail(item, "a link is [node, node] or a map with a and b");
    l.a.node = Scalar(item[0], "link end");
    l.b.node = Scalar(item[1], "link end");
    return l;
  }
  CheckKeys(item, {"a", "b", "a_sees", "b_sees", "a_type", "b_type", "up", "faults"}, "link");
  if (!item["a"] || !item["b"]) Fail(item, "a link needs both ends, a and b");
  l.a.node = Scalar(item["a"], "a");
  l.b.node = Scalar(item["b"], "b");
  if (item["a_sees"]) l.a.sees = ReadRole(item["a_sees"], "a_sees");
  if (item["b_sees"]) l.b.sees = ReadRole(item["b_sees"], "b_sees");
  // By default a is b's server: a sees a client, b sees a server.
  if (item["a_sees"] && !item["b_sees"])
    l.b.sees = l.a.sees == Role::kClient ? Role::kServer : Role::kClient;
  // The two ends mirror each other when just one is given: "b_sees: client" alone makes a see a
  // server. With both given each is kept as written, and with neither the defaults of LinkDecl
  // stand.
  if (item["b_sees"] && !item["a_sees"])
    l.a.sees = l.b.sees == Role::kClient ? Role::kServer : Role::kClient;
  if (item["a_type"]) l.a.type = Scalar(item["a_type"], "a_type");
  if (item["b_type"]) l.b.type = Scalar(item["b_type"], "b_type");
  if (item["up"]) l.upAtStart = Flag(item["up"], "up");
  if (item["faults"]) ReadFaults(item["faults"], &l.faults);
  return l;
}

// Used for the events that name a link; the order in the file decides which end becomes node and
// which becomes peer.
std::pair<std::string, std::string> LinkPair(const YAML::Node& v, const std::string& what) {
  if (!v.IsSequence() || v.size() != 2) Fail(v, what + " takes [node, node]");
  return {Scalar(v[0], what), Scalar(v[1], what)};
}

// Reads an event written either as one line of text, left to ParseEventText, or as a map with 'at'
// and one action. Names are not looked up here; CheckEventNames does that once the topology is
// complete.
Event ReadEvent(const YAML::Node& item) {
  if (item.IsScalar()) {
    try {
      return ParseEventText(item.Scalar());
    } catch (const std::invalid_argument& e) {
      // The text parser knows no file position, so its message is raised again at the event's own
      // node.
      Fail(item, e.what());
    }
  }
  CheckKeys(item, {"at", "link_down", "link_up", "stop", "crash", "start", "group", "faults"},
            "event");
  if (!item["at"]) Fail(item, "an event needs 'at'");
  Event e;
  e.atMs = Duration(item["at"], "at");
  // Counts the keys other than 'at'. The loop lets a later action overwrite an earlier one, and
  // the test after it turns both none and several into an error, so a mixed event never gets out.
  int kinds = 0;
  for (const auto& kv : item) {
    const std::string key = kv.first.Scalar();
    const YAML::Node& v = kv.second;
    if (key == "at") continue;
    ++kinds;
    if (key == "link_down" || key == "link_up") {
      e.kind = key == "link_down" ? EventKind::kLinkDown : EventKind::kLinkUp;
      std::tie(e.node, e.peer) = LinkPair(v, key);
    } else if (key == "stop" || key == "crash" || key == "start") {
      e.kind = key == "stop" ? EventKind::kStop
               : key == "crash" ? EventKind::kCrash
                                : EventKind::kStart;
      e.node = Scalar(v, key);
    } else if (key == "group") {
      CheckKeys(v, {"node", "index", "value"}, "group");
      if (!v["node"] || !v["index"] || !v["value"]) Fail(v, "group needs node, index and value");
      e.kind = EventKind::kGroupFlag;
      e.node = Scalar(v["node"], "node");
      e.index = static_cast<int32_t>(Integer(v["index"], "index", INT32_MIN, INT32_MAX));
      e.value = static_cast<int32_t>(Integer(v["value"], "value", INT32_MIN, INT32_MAX));
    } else if (key == "faults") {
      e.kind = EventKind::kFaults;
      // The settings go on top of a fresh event's faults, not on the defaults section of the file.
      // Without "link" both node and peer stay empty, which CheckEvent accepts as an event that
      // names no link.
      ReadFaults(v, &e.faults, {"link"});
      if (v["link"]) std::tie(e.node, e.peer) = LinkPair(v["link"], "link");
    }
  }
  if (kinds != 1) Fail(item, "an event holds exactly one action besides 'at'");
  return e;
}

// Each event travels with the YAML node it came from, so that a wrong name is reported at its
// place in the file.
void CheckEventNames(const Topology& t, const std::vector<std::pair<Event, YAML::Node>>& evs) {
  for (const auto& [e, where] : evs) {
    std::string err = CheckEvent(t, e);
    if (!err.empty()) Fail(where, err);
  }
}

// Only the shape is required; each other key that is absent leaves the value GenParams starts
// with. The limits here concern single values, while Generate may still refuse a combination,
// which ParseScenario reports at the generate node.
GenParams ReadGenerate(const YAML::Node& g) {
  CheckKeys(g, {"shape", "nodes", "degree", "seed", "prefix", "v1", "proxied"}, "generate");
  GenParams plan;
  if (!g["shape"]) Fail(g, "generate needs a shape");
  std::optional<Shape> shape = ParseShape(Scalar(g["shape"], "shape"));
  if (!shape) Fail(g["shape"], "shape must be line, ring, star, grid, tree, random or full");
  plan.shape = *shape;
  if (g["nodes"]) plan.nodes = static_cast<int>(Integer(g["nodes"], "nodes", 1, 100000));
  if (g["degree"]) plan.degree = static_cast<int>(Integer(g["degree"], "degree", 1, 1000));
  if (g["seed"]) plan.seed = static_cast<uint64_t>(Integer(g["seed"], "seed", 0, INT64_MAX));
  if (g["prefix"]) plan.prefix = Scalar(g["prefix"], "prefix");
  if (g["v1"]) plan.v1 = static_cast<int>(Integer(g["v1"], "v1", 0, 100000));
  if (g["proxied"]) plan.proxied = static_cast<int>(Integer(g["proxied"], "proxied", 0, 100000));
  return plan;
}

}  // namespace

// Builds the scenario in an order that later steps depend on: defaults first, because nodes and
// links are copied from them, then the topology, either generated or listed, then Finish on it,
// and last the events, whose names are checked against the finished topology. Problems surface as
// ParseError, with YAML's own exceptions converted at both ends. Event times are not compared with
// the duration here; CheckEventTimes does that separately.
Scenario ParseScenario(const std::string& yamlText) {
  YAML::Node root;
  try {
    root = YAML::Load(yamlText);
  } catch (const YAML::Exception& e) {
    // A syntax error carries its own mark, counted from 0 as in Fail; 0 stands for an unknown
    // position.
    throw ParseError(e.mark.is_null() ? 0 : e.mark.line + 1,
                     e.mark.is_null() ? 0 : e.mark.column + 1, e.msg);
  }
  if (!root.IsMap()) throw ParseError(1, 1, "a scenario file is a map (nodes, links, ...)");
  try {
    CheckKeys(root, {"nodes", "links", "generate", "defaults", "events", "run"}, "the file");
    Scenario sc;
    NodeDecl nodeDefaults;
    if (const YAML::Node d = root["defaults"]) {
      CheckKeys(d, {"node", "faults"}, "defaults");
      if (d["node"]) ReadNodeFields(d["node"], &nodeDefaults, false);
      if (d["faults"]) ReadFaults(d["faults"], &sc.topo.defaultFaults);
    }
    if (root["generate"]) {
      if (root["nodes"] || root["links"]) Fail(root["generate"], "use either generate or nodes/links");
      // Generate returns a whole new topology, and assigning it would drop the default faults read
      // above, so they are saved here and put back afterwards.
      const FaultPlan faults = sc.topo.defaultFaults;
      try {
        sc.topo = Generate(ReadGenerate(root["generate"]));
      } catch (const std::invalid_argument& e) {
        Fail(root["generate"], e.what());
      }
      sc.topo.defaultFaults = faults;
      for (NodeDecl& n : sc.topo.nodes) {
        // The defaults replace the generated declaration entirely, so what the generator decided
        // is saved first. The name always survives; the kind survives only if it is not normal.
        // With a default kind of v1, a node generated as proxied stays proxied and one generated
        // as normal becomes v1.
        NodeKind kind = n.kind;
        std::string name = n.name;
        n = nodeDefaults;
        n.name = name;
        if (kind != NodeKind::kNormal) n.kind = kind;
      }
      for (LinkDecl& l : sc.topo.links) l.faults = faults;
      std::string err = sc.topo.Finish();
      if (!err.empty()) Fail(root["generate"], err);
    } else {
      const YAML::Node nodes = root["nodes"];
      if (!nodes) throw ParseError(1, 1, "the file declares no nodes (or generate)");
      if (!nodes.IsSequence()) Fail(nodes, "nodes must be a list");
      if (nodes.size() == 0) Fail(nodes, "nodes must list at least one node");
      // Filled in step with sc.topo.nodes, as linkAt is with sc.topo.links, so that index i in
      // either leads from a declaration to its place in the file.
      std::vector<YAML::Node> nodeAt;
      for (const auto& item : nodes) {
        NodeDecl n = nodeDefaults;
        if (item.IsScalar()) {
          // A bare scalar is a node with this name and defaults for all else.
          n.name = item.Scalar();
        } else {
          ReadNodeFields(item, &n, true);
          if (!item["name"]) Fail(item, "a node needs a name");
        }
        sc.topo.nodes.push_back(n);
        nodeAt.push_back(item);
      }
      std::vector<YAML::Node> linkAt;
      if (const YAML::Node links = root["links"]) {
        if (!links.IsSequence()) Fail(links, "links must be a list");
        for (const auto& item : links) {
          sc.topo.links.push_back(ReadLink(item, sc.topo.defaultFaults));
          linkAt.push_back(item);
        }
      }
      std::string err = sc.topo.Finish();
      if (!err.empty()) {
        // Point at the first link or node the problem names.
        const bool aboutLink = err.rfind("link", 0) == 0;
        // A repeated name is reported where it repeats.
        const bool twice = err.find("declared twice") != std::string::npos;
        // Looks for a node whose quoted name occurs in the message, and skips the search if the
        // message starts with "link". For a repeated name the list is walked backwards: with nodes
        // a, b, a the index i begins at 2, so the second a is reported and not the first.
        for (size_t k = 0; k < nodeAt.size() && !aboutLink; ++k) {
          size_t i = twice ? nodeAt.size() - 1 - k : k;
          if (err.find("'" + sc.topo.nodes[i].name + "'") != std::string::npos) Fail(nodeAt[i], err);
        }
        // Reached for link problems and for those in which no node was recognised. A link matches
        // if either end is quoted in the message or if the pair appears as "a -- b".
        for (size_t i = 0; i < linkAt.size(); ++i) {
          const LinkDecl& l = sc.topo.links[i];
          if (err.find("'" + l.a.node + "'") != std::string::npos ||
              err.find("'" + l.b.node + "'") != std::string::npos ||
              err.find(l.a.node + " -- " + l.b.node) != std::string::npos)
            Fail(linkAt[i], err);
        }
        // No declaration could be matched, so the list as a whole is the best position available.
        Fail(nodes, err);
      }
    }
    if (const YAML::Node evs = root["events"]) {
      if (!evs.IsSequence()) Fail(evs, "events must be a list");
      std::vector<std::pair<Event, YAML::Node>> read;
      for (const auto& item : evs) read.emplace_back(ReadEvent(item), item);
      // Must come before the sort: the check needs each event's YAML node, and sc.events, which is
      // what gets sorted, no longer carries it.
      CheckEventNames(sc.topo, read);
      for (auto& [e, where] : read) sc.events.push_back(e);
      SortEvents(sc.events);
    }
    if (const YAML::Node run = root["run"]) {
      CheckKeys(run, {"seed", "duration"}, "run");
      if (run["seed"]) sc.seed = static_cast<uint64_t>(Integer(run["seed"], "seed", 0, INT64_MAX));
      if (run["duration"]) sc.durationMs = Duration(run["duration"], "duration");
    }
    return sc;
  } catch (const YAML::Exception& e) {
    // Conversion problems that slipped past the checks above.
    throw ParseError(e.mark.is_null() ? 0 : e.mark.line + 1,
                     e.mark.is_null() ? 0 : e.mark.column + 1, e.msg);
  }
}

// Reads the file as a whole and parses its text. An empty file is not a read error; it reaches
// ParseScenario as empty text and fails there for not being a map.
Scenario LoadScenario(const std::string& path) {
  std::error_code ec;
  // Opening a directory can succeed on some systems and fail only on reading, so it is tested
  // first to give a clear message. With ec the test itself does not throw; a missing path yields
  // false and is caught by the open below.
  if (std::filesystem::is_directory(path, ec))
    throw ParseError(0, 0, "'" + path + "' is a directory, not a topology file");
  std::ifstream in(path);
  if (!in) throw ParseError(0, 0, "cannot open '" + path + "'");
  std::stringstream ss;
  ss << in.rdbuf();
  if (in.bad()) throw ParseError(0, 0, "cannot read '" + path + "'");
  try {
    return ParseScenario(ss.str());
  } catch (const ParseError& e) {
    // Built from reason() and not what(), which already holds the position; otherwise line and
    // column would appear twice.
    throw ParseError(e.line(), e.column(), e.reason(), path);
  }
}

}  // namespace sim
