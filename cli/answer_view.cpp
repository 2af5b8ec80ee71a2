/*
 * Turns a raw management answer into a View and renders that as text or JSON. MakeView looks up
 * the function and its columns, decides which columns to show, and has Value convert each cell
 * according to its column's kind. ViewText and ViewJson then take the cells from the View alone,
 * so a change to cell conversion reaches both. Text that does not fit its kind is passed through
 * unchanged rather than rejected.
 */
#include "cli/answer_view.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <map>
#include <sstream>

#include "cli/functions.h"
#include "cli/text_table.h"

namespace cli {
namespace {

std::string Lower(std::string s) {
  // The unsigned char parameter matters: tolower is undefined for negative values other than EOF,
  // which a plain char above 127 may become.
  std::transform(s.begin(), s.end(), s.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return s;
}

// "a,b," and "a;b;" as ["a", "b"].
nlohmann::json Names(const std::string& text) {
  // Starts as an explicit array so that empty text gives [] and not null.
  nlohmann::json out = nlohmann::json::array();
  std::string name;
  for (char c : text) {
    if (c == ',' || c == ';') {
      if (!name.empty()) out.push_back(name);
      name.clear();
    } else {
      name += c;
    }
  }
  if (!name.empty()) out.push_back(name);
  return out;
}

// "HH: MM: SS" as seconds; the text itself when it does not read so.
nlohmann::json Seconds(const std::string& text) {
  unsigned h = 0, m = 0, s = 0;
  char end = 0;
  // The final %c detects trailing text: "01: 02: 03" converts three items and gives 3723, while
  // "01: 02: 03x" converts four and stays text.
  if (std::sscanf(text.c_str(), "%u: %u: %u%c", &h, &m, &s, &end) == 3)
    return uint64_t{h} * 3600 + uint64_t{m} * 60 + s;
  return text;
}

nlohmann::json Value(const standin::MgrCell& cell, ValueKind kind) {
  // An integer cell ignores every kind but kBool, so the text conversions below see strings only.
  if (const auto* n = std::get_if<int32_t>(&cell)) {
    if (kind == ValueKind::kBool) return *n != 0;
    return *n;
  }
  const std::string& text = std::get<std::string>(cell);
  switch (kind) {
    case ValueKind::kText: return text;
    case ValueKind::kNumber: {
      char* end = nullptr;
      const long long v = std::strtoll(text.c_str(), &end, 10);
      // The number must take up the whole text: "12" becomes 12, but "12a" stays a string. Empty
      // text needs its own test, because there end also points at the terminator.
      return !text.empty() && end && *end == '\0' ? nlohmann::json(v) : nlohmann::json(text);
    }
    case ValueKind::kBool:
      if (text == "true") return true;
      if (text == "false") return false;
      return text;
    case ValueKind::kSeconds: return Seconds(text);
    case ValueKind::kNames: return Names(text);
    case ValueKind::kLower: return Lower(text);
  }
  return text;
}

// Lists are joined with spaces by recursion, so ["a", "b"] prints as "a b"; an empty list prints
// as "-" to keep the cell visible. Numbers use their JSON form.
std::string CellText(const nlohmann::json& v) {
  if (v.is_string()) return v.get<std::string>();
  if (v.is_boolean()) return v.get<bool>() ? "yes" : "no";
  if (v.is_array()) {
    std::string out;
    for (const auto& x : v) out += (out.empty() ? "" : " ") + CellText(x);
    return out.empty() ? "-" : out;
  }
  return v.dump();
}

}  // namespace

View MakeView(int32_t id, uint32_t result, const standin::MgrAnswer& answer,
              const ViewOptions& options, const std::string& drawing) {
  View v;
  // Null for an unknown id; the name then falls back to "?" and the lookup below still receives
  // the null pointer.
  const FunctionInfo* func = FindFunction(id);
  v.id = id;
  v.name = func ? func->contract : "?";
  v.shortName = func ? func->shortName : "";
  v.result = result;
  const auto& cols = answer.Columns();
  // shown holds the answer's own column index for each displayed column. shown, kinds and
  // v.columns grow together, so one k addresses all three even after detail columns were left out.
  std::vector<size_t> shown;
  std::vector<ValueKind> kinds;
  std::map<std::string, int> seen;
  for (size_t c = 0; c < cols.size(); ++c) {
    const ColumnInfo* info = FindColumn(func, cols[c].name);
    if (info && info->detail && !options.contractColumns) continue;
    ViewColumn col;
    col.contract = cols[c].name;
    col.key = info ? info->key : SnakeCase(cols[c].name);
    col.heading = options.contractColumns || !info ? cols[c].name : info->heading;
    // A key that repeats (an answer the table does not know) gets "_2", "_3"...
    if (const int n = ++seen[col.key]; n > 1) col.key += "_" + std::to_string(n);
    v.columns.push_back(std::move(col));
    shown.push_back(c);
    kinds.push_back(info ? info->kind : cols[c].type == 'I' ? ValueKind::kNumber : ValueKind::kText);
  }
  for (size_t r = 0; r < answer.RowCount(); ++r) {
    std::vector<nlohmann::json> row;
    // Stops at the first absent cell instead of skipping it, so the cells already taken stay under
    // their own columns.
    for (size_t k = 0; k < shown.size() && answer.HasCell(r, shown[k]); ++k)
      row.push_back(Value(answer.Cell(r, shown[k]), kinds[k]));
    v.rows.push_back(std::move(row));
  }
  std::istringstream lines(drawing);
  for (std::string line; std::getline(lines, line);) v.drawing.push_back(line);
  return v;
}

std::string ViewText(const View& view, const std::string& subject) {
  std::string out = "== " + (subject.empty() ? "" : subject + " ") +
                    (view.shortName.empty() ? std::string("function") : view.shortName);
  if (const FunctionInfo* f = FindFunction(view.id)) out += ": " + std::string(f->description);
  out += " (" + std::to_string(view.id) + " " + view.name + ")";
  // The failure value is spelled out as a word; other nonzero results are shown as numbers, and
  // zero is not mentioned.
  if (view.result == kCallFailed) out += ", failed";
  else if (view.result != 0) out += ", result " + std::to_string(view.result);
  out += " ==\n";
  // A drawing takes the place of the table, even when the answer has columns.
  if (!view.drawing.empty()) {
    for (const std::string& line : view.drawing) out += line + "\n";
    return out;
  }
  if (view.columns.empty()) return out + "(no answer)\n";
  TextTable table;
  for (const ViewColumn& c : view.columns) table.headings.push_back(c.heading);
  for (const auto& row : view.rows) {
    std::vector<TextCell> cells;
    // The flag follows the converted value, not the column, so text left unconverted in a number
    // column is not marked numeric.
    for (const nlohmann::json& v : row) cells.push_back({CellText(v), v.is_number()});
    table.rows.push_back(std::move(cells));
  }
  return out + table.Render();
}

nlohmann::json ViewJson(const View& view) {
  nlohmann::json j;
  j["function"] = {{"id", view.id}, {"name", view.name}, {"short_name", view.shortName}};
  j["result"] = view.result;
  j["failed"] = view.result == kCallFailed;
  j["columns"] = nlohmann::json::array();
  for (const ViewColumn& c : view.columns)
    j["columns"].push_back({{"key", c.key}, {"heading", c.heading}, {"contract_name", c.contract}});
  j["rows"] = nlohmann::json::array();
  for (const auto& row : view.rows) {
    nlohmann::json obj = nlohmann::json::object();
    // A short row simply lacks its last keys. Cells are stored by key, so a repeated key would
    // overwrite the earlier cell.
    for (size_t k = 0; k < row.size(); ++k) obj[view.columns[k].key] = row[k];
    j["rows"].push_back(std::move(obj));
  }
  if (!view.drawing.empty()) j["drawing"] = view.drawing;
  return j;
}

}  // namespace cli
