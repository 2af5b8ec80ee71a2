#include "tools/mgmt_remote.h"

#include <iostream>
#include <optional>

#include "daemon/control_client.h"
#include "tools/mgmt_render.h"

namespace mgmt {
namespace {

using nlohmann::json;

// The answer table as the node filled it, from the reply's columns and cells.
void FillAnswer(const json& reply, standin::MgrAnswer* answer) {
  for (const json& col : reply.at("columns"))
    answer->AddColumn(col.at("name").get<std::string>().c_str(), col.at("type").get<std::string>()[0],
                      col.at("width").get<int32_t>(), col.at("flags").get<int32_t>());
  for (const json& cell : reply.at("cells")) {
    if (cell.is_string()) answer->AddString(cell.get<std::string>().c_str());
    else answer->AddInt(cell.get<int32_t>());
  }
}

class Remote {
 public:
  explicit Remote(const RemoteOptions& o) : m_client(o.endpoint), m_timeoutMs(o.timeoutMs) {}

  // The reply, or nullopt after saying why on standard error; Status()
  // then says which exit status that is.
  std::optional<json> Ask(const json& request) {
    std::string error;
    std::optional<json> reply = m_client.Request(request, m_timeoutMs, &error);
    if (!reply) {
      std::cerr << "ospf-mgmt: " << error << "\n";
      m_status = 1;
      return std::nullopt;
    }
    if (!reply->value("ok", false)) {
      std::cerr << "ospf-mgmt: " << reply->value("error", std::string("refused")) << "\n";
      m_status = 2;  // the node refused the request: a name it does not know
      return std::nullopt;
    }
    if (m_node.empty()) m_node = reply->value("node", std::string());
    return reply;
  }

  std::optional<CallResult> Call(const std::string& func) {
    std::optional<json> reply = Ask({{"op", "mgmt"}, {"func", func}});
    if (!reply) return std::nullopt;
    CallResult call;
    call.func = FuncInfo{reply->at("id").get<uint32_t>(), reply->at("name").get<std::string>()};
    call.result = reply->at("result").get<uint32_t>();
    FillAnswer(*reply, &call.answer);
    return call;
  }

  std::optional<std::vector<FuncInfo>> Functions() {
    std::optional<CallResult> list = Call("0");
    if (!list) return std::nullopt;
    std::vector<FuncInfo> funcs;
    for (size_t r = 0; r < list->answer.RowCount(); ++r)
      funcs.push_back(FuncInfo{static_cast<uint32_t>(list->answer.IntAt(r, 0)), list->answer.StringAt(r, 1)});
    return funcs;
  }

  const std::string& Node() const { return m_node; }
  int Status() const { return m_status; }

 private:
  int m_status = 0;
  busd::ControlClient m_client;
  int m_timeoutMs;
  std::string m_node;
};

int Route(Remote& remote, const RemoteOptions& o, const std::string& dest, FILE* out) {
  std::optional<json> reply = remote.Ask({{"op", "route"}, {"dest", dest}});
  if (!reply) return remote.Status();
  std::string text;
  if (o.json) {
    json doc = {{"node", remote.Node()}, {"route", {{"dest", dest}, {"routes", reply->at("routes")}}}};
    text = doc.dump(o.indent) + "\n";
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
    text = "== route " + dest + " ==\n" + (entry ? table.RenderText() : std::string("(no route)\n"));
  }
  fputs(text.c_str(), out);
  return 0;
}

}  // namespace

int RunRemote(const RemoteOptions& o, FILE* out) {
  Remote remote(o);
  if (o.functions.size() == 2 && o.functions[0] == "route") return Route(remote, o, o.functions[1], out);

  std::vector<std::string> calls;
  std::optional<std::vector<FuncInfo>> funcs;
  const bool showList = o.list || (o.functions.empty() && !o.all);
  if (showList || o.all) {
    funcs = remote.Functions();
    if (!funcs) return remote.Status();
  }
  if (o.all)
    for (const FuncInfo& f : *funcs)
      if (f.name != "PrintAVLTree") calls.push_back(std::to_string(f.id));
  calls.insert(calls.end(), o.functions.begin(), o.functions.end());

  int status = 0;
  std::string text;
  if (showList && !o.json) text = FunctionsText(*funcs);
  json doc = json::object();
  json results = json::array();
  for (const std::string& f : calls) {
    std::optional<CallResult> call = remote.Call(f);
    if (!call) return remote.Status();
    if (call->result == 0xFFFFFFFFu) status = 1;
    if (o.json) results.push_back(CallJson(*call));
    else text += (text.empty() ? "" : "\n") + CallText(*call);
  }
  if (o.json) {
    doc["node"] = remote.Node();
    if (showList) doc["functions"] = FunctionsJson(*funcs);
    if (!calls.empty()) doc["calls"] = results;
    text = doc.dump(o.indent) + "\n";
  }
  fputs(text.c_str(), out);
  return status;
}

}  // namespace mgmt
