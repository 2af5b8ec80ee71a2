/*
 * Keeps a table as a list of columns and one flat list of cells, where a cell's position alone
 * decides its row and column. The Add calls for values feed Push, and the readers and both
 * renderers work the position out again from the column count. All columns therefore have to be
 * added before the first value, as a later one would shift stored cells to other places.
 */
#include "host_standin/mgr_answer.h"

#include <algorithm>
#include <map>

#include <nlohmann/json.hpp>

namespace standin {

namespace {

std::string CellText(const MgrCell& cell) {
  if (const auto* n = std::get_if<int32_t>(&cell)) return std::to_string(*n);
  return std::get<std::string>(cell);
}

}  // namespace

int32_t MgrAnswer::QueryInterface(const char*, void**) { return 0; }

void MgrAnswer::AddColumn(const char* name, char type, int32_t width, int32_t flags) {
  m_columns.push_back(MgrColumn{name ? name : "", type, width, flags});
}

void MgrAnswer::AddString(const char* text) { Push(std::string(text ? text : ""), false); }

void MgrAnswer::AddInt(int32_t value) { Push(value, true); }

void MgrAnswer::Push(MgrCell cell, bool isInt) {
  // Without columns the modulo below would divide by zero, so the value is counted and dropped.
  if (m_columns.empty()) {
    ++m_nOrphans;
    return;
  }
  // The next free position picks the column: with 3 columns and 7 cells stored, 7 % 3 = 1, the
  // second column.
  const MgrColumn& col = m_columns[m_cells.size() % m_columns.size()];
  // A mismatch is only counted; the cell is stored with the kind it came in. Every type other than
  // 'I' expects text.
  if ((col.type == 'I') != isInt) ++m_nMismatches;
  m_cells.push_back(std::move(cell));
}

size_t MgrAnswer::RowCount() const {
  if (m_columns.empty()) return 0;
  // Rounds up so that a begun row counts: 7 cells in 3 columns give (7 + 2) / 3 = 3 rows, the last
  // with one cell.
  return (m_cells.size() + m_columns.size() - 1) / m_columns.size();
}

bool MgrAnswer::HasCell(size_t row, size_t col) const {
  // The column needs its own check, since with 3 columns row 0, column 3 would otherwise reach
  // index 3, the first cell of row 1.
  return col < m_columns.size() && row * m_columns.size() + col < m_cells.size();
}

const MgrCell& MgrAnswer::Cell(size_t row, size_t col) const {
  // at() throws std::out_of_range past the last cell, but a column that is too large can still
  // land on a cell of a later row.
  return m_cells.at(row * m_columns.size() + col);
}

int32_t MgrAnswer::IntAt(size_t row, size_t col) const {
  if (!HasCell(row, col)) return 0;
  const auto* n = std::get_if<int32_t>(&Cell(row, col));
  return n ? *n : 0;
}

std::string MgrAnswer::StringAt(size_t row, size_t col) const {
  if (!HasCell(row, col)) return {};
  const auto* s = std::get_if<std::string>(&Cell(row, col));
  return s ? *s : std::string();
}

int MgrAnswer::ColumnIndex(const std::string& name) const {
  for (size_t i = 0; i < m_columns.size(); ++i)
    if (m_columns[i].name == name) return static_cast<int>(i);
  return -1;
}

std::string MgrAnswer::RenderText() const {
  const size_t ncols = m_columns.size();
  if (ncols == 0) return {};
  std::vector<size_t> widths(ncols);
  for (size_t c = 0; c < ncols; ++c)
    widths[c] = m_columns[c].name.size();
  for (size_t i = 0; i < m_cells.size(); ++i)
    widths[i % ncols] = std::max(widths[i % ncols], CellText(m_cells[i]).size());

  auto pad = [](const std::string& text, size_t width, bool right) {
    // The min keeps the unsigned subtraction from wrapping when a text is longer than the width.
    const std::string fill(width - std::min(width, text.size()), ' ');
    return right ? fill + text : text + fill;
  };
  std::string out;
  // Drops the padding after a last, left-aligned column. The loop stops at the previous newline,
  // so earlier lines stay whole.
  auto endLine = [&out]() {
    while (!out.empty() && out.back() == ' ') out.pop_back();
    out += '\n';
  };
  for (size_t c = 0; c < ncols; ++c) {
    if (c) out += "  ";
    out += pad(m_columns[c].name, widths[c], m_columns[c].type == 'I');
  }
  endLine();
  for (size_t c = 0; c < ncols; ++c) {
    if (c) out += "  ";
    out += std::string(widths[c], '-');
  }
  endLine();
  for (size_t r = 0; r < RowCount(); ++r) {
    for (size_t c = 0; c < ncols && HasCell(r, c); ++c) {
      if (c) out += "  ";
      const MgrCell& cell = Cell(r, c);
      // Alignment follows the cell's own kind, while the header follows the declared type, so a
      // mismatched cell may line up differently from its heading.
      out += pad(CellText(cell), widths[c], std::holds_alternative<int32_t>(cell));
    }
    endLine();
  }
  return out;
}

std::string MgrAnswer::RenderJson(int indent) const {
  nlohmann::json doc;
  doc["columns"] = nlohmann::json::array();
  std::vector<std::string> keys;
  std::map<std::string, int> seen;
  for (const MgrColumn& col : m_columns) {
    doc["columns"].push_back(
        {{"name", col.name}, {"type", std::string(1, col.type)}, {"width", col.width}});
    // Columns "a", "b", "a" get the keys "a", "b", "a#2"; with equal keys the later value would
    // overwrite the earlier one in the row object.
    const int n = ++seen[col.name];
    keys.push_back(n == 1 ? col.name : col.name + "#" + std::to_string(n));
  }
  doc["rows"] = nlohmann::json::array();
  for (size_t r = 0; r < RowCount(); ++r) {
    nlohmann::json row = nlohmann::json::object();
    for (size_t c = 0; c < m_columns.size() && HasCell(r, c); ++c) {
      const MgrCell& cell = Cell(r, c);
      if (const auto* n = std::get_if<int32_t>(&cell))
        row[keys[c]] = *n;
      else
        row[keys[c]] = std::get<std::string>(cell);
    }
    doc["rows"].push_back(std::move(row));
  }
  // Texts from the plug-in are bytes, not necessarily UTF-8.
  return doc.dump(indent, ' ', false, nlohmann::json::error_handler_t::replace);
}

void MgrAnswer::Clear() {
  m_columns.clear();
  m_cells.clear();
  m_nMismatches = 0;
  m_nOrphans = 0;
}

}  // namespace standin
