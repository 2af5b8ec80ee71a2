// A stand-in management answer: typed columns, then values that fill them
// row by row. Rendered as aligned text or as JSON, both from this one table.
//
// JSON layout (a contract once tools read it):
//   {"columns": [{"name": "...", "type": "I"|"S", "width": n}, ...],
//    "rows": [{"<column name>": value, ...}, ...]}
// A column name that repeats gets "#2", "#3"... in the row objects; a last,
// incomplete row holds the values it has.
// Thread safety: one thread at a time.
#pragma once

#include <cstdint>
#include <string>
#include <variant>
#include <vector>

#include "host/manager.h"

namespace standin {

struct MgrColumn {
  std::string name;
  char type = 'S';
  int32_t width = 0;
  int32_t flags = 0;
};

using MgrCell = std::variant<int32_t, std::string>;

class MgrAnswer final : public IMgrAnswer {
 public:
  MgrAnswer() = default;

  // IKnown: owned by the host, counts are nominal.
  int32_t QueryInterface(const char* id, void** out) override;
  int32_t AddRef() override { return 1; }
  int32_t Release() override { return 1; }

  void AddColumn(const char* name, char type, int32_t width, int32_t flags) override;
  void AddString(const char* text) override;  // null stores ""
  void AddInt(int32_t value) override;

  const std::vector<MgrColumn>& Columns() const { return m_columns; }
  const std::vector<MgrCell>& Cells() const { return m_cells; }
  // Rows begun (the last may be incomplete); 0 while there are no columns.
  size_t RowCount() const;
  // REQUIRES: row < RowCount(), col < Columns().size(), and that cell filled.
  const MgrCell& Cell(size_t row, size_t col) const;
  bool HasCell(size_t row, size_t col) const;
  // Convenience readers; a missing cell or a cell of the other kind gives
  // 0 / "".
  int32_t IntAt(size_t row, size_t col) const;
  std::string StringAt(size_t row, size_t col) const;
  // Index of the first column with that name, or -1.
  int ColumnIndex(const std::string& name) const;

  // Values whose kind differs from their column's type, and values added
  // before any column existed (those are dropped).
  int TypeMismatches() const { return m_nMismatches; }
  int OrphanValues() const { return m_nOrphans; }

  // Header, a rule, one line per row; each column as wide as its widest
  // text (the declared width is a display hint that is nearly always 255);
  // integers right-aligned, texts left-aligned.
  std::string RenderText() const;
  // indent < 0: one line.
  std::string RenderJson(int indent = -1) const;
  void Clear();

 private:
  void Push(MgrCell cell, bool isInt);

  std::vector<MgrColumn> m_columns;
  std::vector<MgrCell> m_cells;
  int m_nMismatches = 0;
  int m_nOrphans = 0;
};

}  // namespace standin
