#include "tools/mgmt_render.h"

#include <sstream>

namespace mgmt {
namespace {

constexpr uint32_t kFailed = 0xFFFFFFFFu;

}  // namespace

std::string FunctionsText(const std::vector<FuncInfo>& funcs) {
  std::ostringstream out;
  for (const FuncInfo& f : funcs) {
    out.width(4);
    out << f.id << "  " << f.name << "\n";
  }
  return out.str();
}

nlohmann::json FunctionsJson(const std::vector<FuncInfo>& funcs) {
  nlohmann::json out = nlohmann::json::array();
  for (const FuncInfo& f : funcs) out.push_back({{"id", f.id}, {"name", f.name}});
  return out;
}

std::string CallText(const CallResult& call) {
  std::ostringstream out;
  out << "== " << call.func.id << " " << call.func.name;
  if (call.result == kFailed) out << " (failed)";
  else if (call.result != 0) out << " (result " << call.result << ")";
  out << " ==\n";
  if (call.answer.Columns().empty()) out << "(no answer)\n";
  else out << call.answer.RenderText();
  return out.str();
}

nlohmann::json CallJson(const CallResult& call) {
  return {{"id", call.func.id},
          {"name", call.func.name},
          {"result", call.result},
          {"failed", call.result == kFailed},
          {"answer", nlohmann::json::parse(call.answer.RenderJson())}};
}

}  // namespace mgmt
