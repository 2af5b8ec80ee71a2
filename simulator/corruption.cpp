#include "simulator/corruption.h"

#include <map>

#include "host_standin/mgr_answer.h"
#include "simulator/network.h"

namespace sim {

namespace {

constexpr int32_t kGetTopo = 1;
constexpr uint32_t kWrapFlushSeq = 0xFFFFFFFFu;

std::string Instance(const LsaRow& r) {
  return "seq " + std::to_string(r.seq) + " checksum " + std::to_string(r.checksum) + " links [" +
         r.parents + "|" + r.subArs + "]";
}

}  // namespace

std::vector<std::string> FindCorruptedLsas(const std::vector<NodeDatabase>& dbs,
                                           const std::set<std::string>& declared,
                                           const std::set<std::string>& restarted, size_t limit) {
  // Each running node's own instance, as it holds it.
  std::map<std::string, const LsaRow*> own;
  for (const NodeDatabase& db : dbs)
    for (const LsaRow& r : db.rows)
      if (r.name == db.node) own[r.name] = &r;
  std::vector<std::string> found;
  for (const NodeDatabase& db : dbs) {
    for (const LsaRow& r : db.rows) {
      if (found.size() >= limit) return found;
      if (!declared.count(r.name)) {
        found.push_back(db.node + " holds an LSA named '" + r.name + "' that no node has");
        continue;
      }
      auto it = own.find(r.name);
      if (it == own.end() || r.name == db.node || restarted.count(r.name)) continue;
      const LsaRow& o = *it->second;
      const bool sameSeqOtherwise =
          r.seq == o.seq && (r.checksum != o.checksum || r.parents != o.parents || r.subArs != o.subArs);
      const bool ahead = r.seq > o.seq && r.seq != kWrapFlushSeq;
      if (sameSeqOtherwise || ahead)
        found.push_back(db.node + " holds " + r.name + " " + Instance(r) + " where " + r.name +
                        " itself holds " + Instance(o));
    }
  }
  return found;
}

std::vector<std::string> FindCorruptedLsas(Network& net, size_t limit) {
  const Topology& t = net.topo();
  std::set<std::string> declared;
  for (const NodeDecl& n : t.nodes) declared.insert(n.name);
  std::set<std::string> restarted;
  for (const ExecutedEvent& e : net.executed())
    if (e.text.rfind("start ", 0) == 0) restarted.insert(e.text.substr(6, e.text.find(' ', 6) - 6));
  std::vector<NodeDatabase> dbs;
  for (size_t i = 0; i < t.nodes.size(); ++i) {
    const int node = static_cast<int>(i);
    if (!net.IsRunning(node) || t.nodes[i].kind != NodeKind::kNormal) continue;
    standin::MgrAnswer a;
    if (net.CallManagement(node, kGetTopo, &a) != 0) continue;
    const int name = a.ColumnIndex("appname"), seq = a.ColumnIndex("sqo_no"),
              sum = a.ColumnIndex("checknum"), parent = a.ColumnIndex("parent"),
              subar = a.ColumnIndex("subar");
    if (name < 0 || seq < 0 || sum < 0 || parent < 0 || subar < 0) continue;
    NodeDatabase db{t.nodes[i].name, {}};
    db.rows.reserve(a.RowCount());
    for (size_t r = 0; r < a.RowCount(); ++r)
      db.rows.push_back({a.StringAt(r, static_cast<size_t>(name)),
                         static_cast<uint32_t>(a.IntAt(r, static_cast<size_t>(seq))),
                         a.IntAt(r, static_cast<size_t>(sum)), a.StringAt(r, static_cast<size_t>(parent)),
                         a.StringAt(r, static_cast<size_t>(subar))});
    dbs.push_back(std::move(db));
  }
  return FindCorruptedLsas(dbs, declared, restarted, limit);
}

}  // namespace sim
