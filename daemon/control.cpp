/*
 * Turns one parsed control request into one JSON reply. HandleControl picks the operation by "op";
 * the operations read their arguments through checking helpers that throw std::invalid_argument,
 * and HandleControl turns that into an {"ok": false} reply, so a handler needs no error path for
 * bad arguments. Queries go to the node's plug-in, messages to its forwarder. A recv that finds an
 * empty inbox and has a timeout is the one request not answered here: it leaves its settings in
 * *wait, from which RecvReply can build the reply later.
 */
#include "daemon/control.h"

#include <algorithm>
#include <stdexcept>

#include "daemon/node_daemon.h"
#include "cli/answer_view.h"
#include "cli/functions.h"

namespace busd {
namespace {

using nlohmann::json;

json Error(const std::string& what) { return {{"ok", false}, {"error", what}}; }

// A key of another type throws even when it is optional, so an explicit null does not count as
// absent. find() on a request that is not an object gives end(), so such a request is answered as
// lacking the key.
std::string Text(const json& req, const char* key, bool required, const std::string& fallback = "") {
  auto it = req.find(key);
  if (it == req.end()) {
    if (required) throw std::invalid_argument(std::string("\"") + key + "\" is missing");
    return fallback;
  }
  if (!it->is_string()) throw std::invalid_argument(std::string("\"") + key + "\" must be a string");
  return it->get<std::string>();
}

// The bounds are inclusive and apply only to a value in the request; the fallback is returned
// unchecked. With lo 1 and hi 255, both 0 and 256 throw, and so does 5.0, because a float is not
// an integer here.
int64_t Number(const json& req, const char* key, int64_t fallback, int64_t lo, int64_t hi) {
  auto it = req.find(key);
  if (it == req.end()) return fallback;
  if (!it->is_number_integer() || it->get<int64_t>() < lo || it->get<int64_t>() > hi)
    throw std::invalid_argument(std::string("\"") + key + "\" must be an integer " +
                                std::to_string(lo) + ".." + std::to_string(hi));
  return it->get<int64_t>();
}

json Counts(const PacketCounts& counts) {
  json out = json::object();
  // Reads indices 0 to 5, so PacketCounts must hold at least six entries.
  for (int t = 0; t <= 5; ++t) out[PacketTypeName(t)] = counts[static_cast<size_t>(t)];
  return out;
}

json Status(NodeDaemon& node) {
  // One clock reading serves the node's and the peers' uptimes, so they can be compared within a
  // reply.
  const auto now = NodeDaemon::Clock::now();
  // Starts as an array so that a node without peers reports [] and not null.
  json peers = json::array();
  for (const auto& p : node.Peers()) {
    peers.push_back({{"name", p->Decl().name},
                     {"endpoint", p->Decl().endpoint},
                     {"state", PeerStateName(p->State())},
                     {"uptime_ms", p->UptimeMs(now)},
                     {"ups", p->Ups()},
                     {"downs", p->Downs()}});
  }
  // The plug-in's own neighbour table (GetNbr), each row with its name and
  // the state of the link to that peer ("unknown" for one not configured).
  json neighbours = json::array();
  MgmtCall nbr = node.Plugin().CallFunction(14);
  // Without a "rows" key the lookup yields null, whose size is 0, and the loop below adds nothing.
  json rows = json::parse(nbr.answer.RenderJson())["rows"];
  for (size_t r = 0; r < nbr.answer.RowCount() && r < rows.size(); ++r) {
    json entry = rows[r];
    entry["name"] = nbr.answer.StringAt(r, 0);
    std::string state = "unknown";
    for (const auto& p : node.Peers())
      if (p->Decl().name == entry["name"]) state = PeerStateName(p->State());
    entry["state"] = state;
    neighbours.push_back(std::move(entry));
  }
  const ForwardCounters& c = node.Forward().Counters();
  json dropped = json::object();
  // The array has Drop::kCount entries, so each index is a real reason, and reasons with a zero
  // count are listed too.
  for (size_t i = 0; i < c.dropped.size(); ++i) dropped[DropName(static_cast<Drop>(i))] = c.dropped[i];
  json bad = json::object();
  for (const auto& [reason, n] : node.Frames().bad) bad[reason] = n;
  return {{"ok", true},
          {"node", node.File().nodeName},
          {"uptime_ms", std::chrono::duration_cast<std::chrono::milliseconds>(now - node.Started()).count()},
          {"neighbours", neighbours},
          {"peers", peers},
          {"forwarding",
           {{"sent", c.sent},
            {"forwarded", c.forwarded},
            {"delivered", c.delivered},
            {"confirmed", c.confirmed},
            {"unconfirmed", c.unconfirmed},
            {"pending", node.Forward().Pending()},
            {"inbox", node.Forward().InboxSize()},
            {"receipts_dropped", c.receiptsDropped},
            {"dropped", dropped}}},
          {"packets",
           {{"sent", Counts(node.Plugin().SentCounts())},
            {"received", Counts(node.Received())},
            {"dropped", node.PacketsDropped()}}},
          {"frames", {{"sent", node.Frames().sent}, {"received", node.Frames().received}, {"bad", bad}}}};
}

json Mgmt(NodeDaemon& node, const json& req) {
  const json& f = req.contains("func") ? req["func"] : json();
  int32_t id;
  if (f.is_number_integer()) id = f.get<int32_t>();
  else if (f.is_string()) id = cli::ResolveFunction(f.get<std::string>());
  else throw std::invalid_argument("\"func\" must be a function id or name");
  // Null for an id that is not in the table. The call is still made, and the reply then carries
  // the name "?".
  const cli::FunctionInfo* info = cli::FindFunction(id);
  // Such a function writes into the working directory of the node's
  // process, which is nobody's to write into from here.
  if (info && info->writesFile)
    throw std::invalid_argument(std::string(info->contract) + " writes " + info->writesFile +
                                " and is not served over the control endpoint");
  MgmtCall call = node.Plugin().CallFunction(static_cast<uint32_t>(id));
  json cells = json::array();
  for (const standin::MgrCell& cell : call.answer.Cells()) {
    if (const auto* i = std::get_if<int32_t>(&cell)) cells.push_back(*i);
    else cells.push_back(std::get<std::string>(cell));
  }
  json columns = json::array();
  // The one-character type is wrapped in a string because a bare char would become a JSON number.
  for (const standin::MgrColumn& col : call.answer.Columns())
    columns.push_back({{"name", col.name}, {"type", std::string(1, col.type)}, {"width", col.width}, {"flags", col.flags}});
  // "ok" says that the request was carried out; whether the function itself failed is told by
  // "failed" and "result".
  return {{"ok", true},
          {"node", node.File().nodeName},
          {"id", id},
          {"name", info ? info->contract : "?"},
          {"result", call.result},
          {"failed", call.result == cli::kCallFailed},
          {"call", cli::ViewJson(cli::MakeView(id, call.result, call.answer))},
          {"answer", json::parse(call.answer.RenderJson())},
          {"columns", columns},
          {"cells", cells}};
}

json Route(NodeDaemon& node, const json& req) {
  const std::string dest = Text(req, "dest", true);
  json routes = json::array();
  for (const RouteAnswer& r : node.Plugin().QueryRoute(dest))
    routes.push_back({{"name", r.name}, {"flag", r.flag}});
  return {{"ok", true}, {"node", node.File().nodeName}, {"dest", dest}, {"routes", routes}};
}

json Send(NodeDaemon& node, const json& req) {
  const std::string to = Text(req, "to", true);
  // The next node's DecodeFrame refuses an empty or longer name, so it is stopped before it uses
  // up a message id.
  if (to.empty() || to.size() > kMaxNameLength) throw std::invalid_argument("\"to\" must be a name of 1..37 characters");
  const std::string app = Text(req, "app", false);
  if (app.size() > kMaxAppLength) throw std::invalid_argument("\"app\" is longer than 64 characters");
  std::string payload = Text(req, "payload", false);
  // Half of kMaxFrameBytes is 524288 bytes, which leaves ample room for the names and numbers
  // packed around the payload. DecodeFrame refuses a frame over the full limit.
  if (payload.size() > kMaxFrameBytes / 2) throw std::invalid_argument("\"payload\" is too long");
  // DecodeFrame takes at most 255. With 1, the message reaches the first neighbour with no hops
  // left: it is delivered if addressed there, otherwise dropped as hop_limit.
  const auto hops = static_cast<uint32_t>(Number(req, "hop_limit", node.File().hopLimit, 1, 255));
  // "count" sends that many copies in one request, for load.
  const int64_t count = Number(req, "count", 1, 1, 100000);
  // Sends count - 1 copies; the call after the loop sends the last and may move the payload away.
  // A count of 3 sends at k = 1 and 2, then once more. Each copy gets its own id, but the reply
  // describes only the last; refusals of the others show in the drop counters.
  for (int64_t k = 1; k < count; ++k) node.Forward().Send(to, app, payload, hops);
  Forwarder::Outcome out = node.Forward().Send(to, app, std::move(payload), hops);
  if (!out.ok)
    return {{"ok", false}, {"id", out.id}, {"error", std::string("dropped: ") + DropName(out.drop)},
            {"dropped", DropName(out.drop)}};
  return {{"ok", true}, {"id", out.id}, {"via", out.via}};
}

}  // namespace

// Take removes what it returns from the inbox, so countOnly consumes the messages as well, and a
// second call does not count them again.
json RecvReply(NodeDaemon& node, size_t max, bool countOnly) {
  if (countOnly) return {{"ok", true}, {"count", node.Forward().Take(max).size()}};
  json messages = json::array();
  for (AppMessage& m : node.Forward().Take(max)) {
    messages.push_back({{"src", m.src},
                        {"id", m.id},
                        {"to", m.dst},
                        {"app", m.app},
                        {"payload", m.payload},
                        {"hops_left", m.hopsLeft}});
  }
  return {{"ok", true}, {"messages", messages}};
}

std::optional<json> HandleControl(NodeDaemon& node, const json& req, RecvWait* wait) {
  try {
    const std::string op = Text(req, "op", true);
    if (op == "status") return Status(node);
    if (op == "mgmt") return Mgmt(node, req);
    if (op == "route") return Route(node, req);
    if (op == "send") return Send(node, req);
    if (op == "recv") {
      // Filled in before the inbox is looked at, because a reply built after waiting needs max and
      // countOnly.
      wait->timeout = std::chrono::milliseconds(Number(req, "timeout_ms", 0, 0, 60000));
      wait->max = static_cast<size_t>(Number(req, "max", 100, 1, 100000));
      auto countOnly = req.find("count_only");
      // Anything but a JSON true counts as false; a wrong type is no error here, unlike in Text
      // and Number.
      wait->countOnly = countOnly != req.end() && countOnly->is_boolean() && countOnly->get<bool>();
      // With timeout_ms 0 an empty inbox is answered at once with an empty result.
      if (node.Forward().InboxSize() == 0 && wait->timeout.count() > 0) return std::nullopt;
      return RecvReply(node, wait->max, wait->countOnly);
    }
    return Error("unknown op \"" + op + "\" (status, mgmt, route, send, recv)");
  } catch (const std::exception& e) {
    return Error(e.what());
  }
}

// Payloads arrive as arbitrary bytes, and dump() in its default mode throws on text that is not
// UTF-8. The replace handler writes U+FFFD instead, so a payload shown in a reply can differ from
// the bytes that were sent.
std::string DumpReply(const json& reply) {
  return reply.dump(-1, ' ', false, json::error_handler_t::replace);
}

}  // namespace busd
