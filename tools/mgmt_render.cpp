#include "tools/mgmt_render.h"

#include <algorithm>
#include <sstream>
#include <variant>

namespace mgmt {
namespace {

constexpr uint32_t kFailed = 0xFFFFFFFFu;

std::string CellText(const standin::MgrCell& cell) {
  if (const auto* n = std::get_if<int32_t>(&cell)) return std::to_string(*n);
  return std::get<std::string>(cell);
}

}  // namespace

std::string CompactTable(const standin::MgrAnswer& answer) {
  const auto& cols = answer.Columns();
  const size_t rows = answer.RowCount();
  std::vector<size_t> width(cols.size());
  for (size_t c = 0; c < cols.size(); ++c) width[c] = cols[c].name.size();
  for (size_t r = 0; r < rows; ++r) {
    for (size_t c = 0; c < cols.size() && answer.HasCell(r, c); ++c)
      width[c] = std::max(width[c], CellText(answer.Cell(r, c)).size());
  }
  std::ostringstream out;
  auto put = [&](size_t c, const std::string& text, bool right) {
    if (c) out << "  ";
    const std::string pad(width[c] - text.size(), ' ');
    // The last column needs no trailing spaces.
    if (right) out << pad << text;
    else out << text << (c + 1 < cols.size() ? pad : "");
  };
  for (size_t c = 0; c < cols.size(); ++c) put(c, cols[c].name, cols[c].type == 'I');
  out << "\n";
  for (size_t c = 0; c < cols.size(); ++c) put(c, std::string(width[c], '-'), false);
  out << "\n";
  for (size_t r = 0; r < rows; ++r) {
    for (size_t c = 0; c < cols.size() && answer.HasCell(r, c); ++c) {
      const standin::MgrCell& cell = answer.Cell(r, c);
      put(c, CellText(cell), std::holds_alternative<int32_t>(cell));
    }
    out << "\n";
  }
  return out.str();
}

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
  else out << CompactTable(call.answer);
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
