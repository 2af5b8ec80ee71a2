/*
 * Sends management calls and route queries to a running node through its control endpoint and
 * prints the replies in the form the in-process tool uses. RunRemote picks between a route query
 * and function calls, and both go through one Remote object, whose Ask turns each failure into a
 * message and an exit status. A reply to a function call is rebuilt into a MgrAnswer, so the
 * shared view code can render it. Text and JSON are collected first and emitted at the end, so a
 * request that fails midway prints no partial answer.
 */
#include "tools/mgmt_remote.h"

#include <iostream>
#include <optional>
#include <stdexcept>

#include "cli/console.h"
#include "cli/functions.h"
#include "cli/json_doc.h"
#include "daemon/control_client.h"
#include "tools/mgmt_render.h"

namespace mgmt {
namespace {

using nlohmann::json;

constexpr int kExitFailed = 1;
constexpr int kExitUsage = 2;

// The answer table as the node filled it, from the reply's columns and cells.
void FillAnswer(const json& reply, standin::MgrAnswer* answer) {
  for (const json& col : reply.at("columns"))
    answer->AddColumn(col.at("name").get<std::string>().c_str(), col.at("type").get<std::string>()[0],
                      col.at("width").get<int32_t>(), col.at("flags").get<int32_t>());
  // The columns are in place before the cells, which come as one flat list and are added in reply
  // order. The JSON type of the cell picks the call, not the type letter of its column.
  for (const json& cell : reply.at("cells")) {
    if (cell.is_string()) answer->AddString(cell.get<std::string>().c_str());
    else answer->AddInt(cell.get<int32_t>());
  }
}

// One client connection object with the state that outlives a request: the node's name and the
// exit status of the last failure. Callers that get nullopt return Status() and print nothing
// more, since Ask has already given the reason.
class Remote {
 public:
  explicit Remote(const RemoteOptions& o) : m_client(o.endpoint), m_timeoutMs(o.timeoutMs) {}

  // The reply, or nullopt after saying why on standard error; Status()
  // then says which exit status that is.
  std::optional<json> Ask(const json& request) {
    std::string error;
    std::optional<json> reply = m_client.Request(request, m_timeoutMs, &error);
    // No reply at all counts as a failed node, status 1. A reply whose "ok" is false or absent is
    // a refusal, status 2.
    if (!reply) {
      std::cerr << "ospf-mgmt: " << error << "\n";
      m_status = kExitFailed;
      return std::nullopt;
    }
    if (!reply->value("ok", false)) {
      std::cerr << "ospf-mgmt: " << reply->value("error", std::string("refused")) << "\n";
      m_status = kExitUsage;
      return std::nullopt;
    }
    // The name is learnt from the first accepted reply that carries one, so Node() is empty before
    // a request has succeeded.
    if (m_node.empty()) m_node = reply->value("node", std::string());
    return reply;
  }

  // A nullopt means that the request itself failed. A function that ran and failed still gives a
  // CallResult, with the failure in its result field. The drawing stays empty here.
  std::optional<CallResult> Call(int32_t id) {
    std::optional<json> reply = Ask({{"op", "mgmt"}, {"func", id}});
    if (!reply) return std::nullopt;
    CallResult call;
    call.id = reply->at("id").get<int32_t>();
    call.result = reply->at("result").get<uint32_t>();
    FillAnswer(*reply, &call.answer);
    return call;
  }

  // Function 0 answers with the list itself: column 0 holds the id and column 1 the name. Nothing
  // is cached, so each use costs a request.
  std::optional<std::vector<FuncInfo>> Functions() {
    std::optional<CallResult> list = Call(0);
    if (!list) return std::nullopt;
    std::vector<FuncInfo> funcs;
    for (size_t r = 0; r < list->answer.RowCount(); ++r)
      funcs.push_back(FuncInfo{list->answer.IntAt(r, 0), list->answer.StringAt(r, 1)});
    return funcs;
  }

  const std::string& Node() const { return m_node; }
  // Meaningful only after a nullopt; it stays 0 while requests succeed.
  int Status() const { return m_status; }

 private:
  busd::ControlClient m_client;
  int m_timeoutMs;
  std::string m_node;
  int m_status = 0;
};

int Route(Remote& remote, const RemoteOptions& o, const std::string& dest, FILE* out) {
  std::optional<json> reply = remote.Ask({{"op", "route"}, {"dest", dest}});
  if (!reply) return remote.Status();
  std::string text;
  if (o.json) {
    json doc = cli::NewDocument("ospf-mgmt");
    doc["node"] = remote.Node();
    doc["route"] = {{"dest", dest}, {"routes", reply->at("routes")}};
    text = cli::DumpDocument(doc, o.indent);
  } else {
    standin::MgrAnswer table;
    table.AddColumn("entry", 'I', 0, 0);
    table.AddColumn("first_hop", 'S', 0, 0);
    table.AddColumn("flag", 'I', 0, 0);
    int entry = 0;
    for (const json& r : reply->at("routes")) {
      table.AddInt(entry++);
      table.AddString(r.at("name").get<std::string>().c_str());
      table.AddInt(r.at("flag").get<int32_t>());
    }
    // The counter numbers the rows and also tells whether there were any: two routes are numbered
    // 0 and 1 and leave it at 2. An empty list leaves 0, prints "(no route)" and still exits with
    // 0.
    text = "== route " + dest + " ==\n" + (entry ? table.RenderText() : std::string("(no route)\n"));
  }
  cli::Emit(out, text);
  return 0;
}

}  // namespace

int RunRemote(const RemoteOptions& o, FILE* out) {
  // Only exactly two words beginning with "route" make a route query. Any other count goes on to
  // function name lookup.
  if (o.functions.size() == 2 && o.functions[0] == "route") {
    Remote remote(o);
    return Route(remote, o, o.functions[1], out);
  }
  std::vector<int32_t> named;  // resolved before the node is asked
  for (const std::string& f : o.functions) {
    try {
      named.push_back(cli::ResolveFunction(f));
    } catch (const std::invalid_argument& e) {
      std::cerr << "ospf-mgmt: " << e.what() << "\n";
      return kExitUsage;
    }
  }
  Remote remote(o);
  std::optional<std::vector<FuncInfo>> funcs;
  // The list is shown on request or when there is nothing else to do. With --all alone it is
  // fetched below but not printed.
  const bool showList = o.list || (named.empty() && !o.all);
  if (showList || o.all) {
    funcs = remote.Functions();
    if (!funcs) return remote.Status();
  }
  std::vector<int32_t> calls;
  if (o.all)
    for (const FuncInfo& f : *funcs) {
      const cli::FunctionInfo* info = cli::FindFunction(f.id);
      // Only the --all selection is filtered. A function that the tool's own table does not know
      // is still called, and ids given by name or number are added afterwards as they are.
      if (!info || !info->writesFile) calls.push_back(f.id);  // a file would land in the node's directory
    }
  calls.insert(calls.end(), named.begin(), named.end());

  int status = 0;
  std::string text;
  json doc = cli::NewDocument("ospf-mgmt");
  if (showList) {
    if (o.json) doc["functions"] = FunctionsJson(*funcs);
    else text += FunctionsText(*funcs);
  }
  json results = json::array();
  for (int32_t id : calls) {
    std::optional<CallResult> call = remote.Call(id);
    if (!call) return remote.Status();
    const cli::View view = CallView(*call, o.view);
    if (view.result == cli::kCallFailed) status = kExitFailed;
    if (o.json) results.push_back(cli::ViewJson(view));
    else text += (text.empty() ? "" : "\n") + cli::ViewText(view);
  }
  if (o.json) {
    // Set this late because the name comes with a reply. At least one request has succeeded by
    // now: either the list was fetched or a named function was called.
    doc["node"] = remote.Node();
    if (!calls.empty()) doc["calls"] = results;
    text = cli::DumpDocument(doc, o.indent);
  }
  cli::Emit(out, text);
  return status;
}

}  // namespace mgmt
