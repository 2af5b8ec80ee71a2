/*
 * Works in two passes: the first finds each column's width and whether it holds a number, the
 * second appends headings, rule and rows with two spaces between columns.
 */
#include "cli/text_table.h"

#include <algorithm>

namespace cli {

std::string TextTable::Render() const {
  const size_t ncols = headings.size();
  std::vector<size_t> widths(ncols);
  // A column is right-aligned, heading included, when its cells are numbers.
  std::vector<bool> right(ncols, false);
  for (size_t c = 0; c < ncols; ++c) widths[c] = headings[c].size();
  for (const auto& row : rows) {
    // Cells beyond the headings are dropped, as they have no width.
    for (size_t c = 0; c < row.size() && c < ncols; ++c) {
      widths[c] = std::max(widths[c], row[c].text.size());
      right[c] = right[c] || row[c].number;
    }
  }
  std::string out;
  auto cell = [&](const std::string& text, size_t c, bool alignRight) {
    if (c) out += "  ";
    // The min keeps the unsigned subtraction from wrapping.
    const std::string fill(widths[c] - std::min(widths[c], text.size()), ' ');
    out += alignRight ? fill + text : text + fill;
  };
  // Trims the padding behind the last cell; the previous line's newline stops the loop.
  auto endLine = [&out]() {
    while (!out.empty() && out.back() == ' ') out.pop_back();
    out += '\n';
  };
  for (size_t c = 0; c < ncols; ++c) cell(headings[c], c, right[c]);
  endLine();
  for (size_t c = 0; c < ncols; ++c) cell(std::string(widths[c], '-'), c, false);
  endLine();
  for (const auto& row : rows) {
    for (size_t c = 0; c < row.size() && c < ncols; ++c) cell(row[c].text, c, row[c].number);
    endLine();
  }
  return out;
}

}  // namespace cli
