/*
 * Turns a node's function list and single answers into text, JSON or a view, for both the
 * in-process and the remote path. The rows come from the node, and the short name and description
 * are looked up by id, so a function unknown to the table keeps its row with those two fields
 * empty.
 */
#include "tools/mgmt_render.h"

#include "cli/functions.h"
#include "cli/text_table.h"

namespace mgmt {

std::string FunctionsText(const std::vector<FuncInfo>& funcs) {
  cli::TextTable table;
  table.headings = {"id", "short name", "name", "what it shows"};
  for (const FuncInfo& f : funcs) {
    const cli::FunctionInfo* info = cli::FindFunction(f.id);
    table.rows.push_back({{std::to_string(f.id), true},
                          {info ? info->shortName : "", false},
                          {f.name, false},
                          {info ? info->description : "", false}});
  }
  return table.Render();
}

nlohmann::json FunctionsJson(const std::vector<FuncInfo>& funcs) {
  nlohmann::json out = nlohmann::json::array();
  for (const FuncInfo& f : funcs) {
    const cli::FunctionInfo* info = cli::FindFunction(f.id);
    out.push_back({{"id", f.id},
                   {"name", f.name},
                   {"short_name", info ? info->shortName : ""},
                   {"description", info ? info->description : ""}});
  }
  return out;
}

cli::View CallView(const CallResult& call, const cli::ViewOptions& options) {
  // The drawing is empty unless the call went through a private directory.
  return cli::MakeView(call.id, call.result, call.answer, options, call.drawing);
}

}  // namespace mgmt
