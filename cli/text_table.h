// An aligned text table: headings, a rule, one line per row; each column
// as wide as its widest text, numbers right-aligned, texts left-aligned.
#pragma once

#include <string>
#include <vector>

namespace cli {

struct TextCell {
  std::string text;
  bool number = false;
};

struct TextTable {
  std::vector<std::string> headings;
  std::vector<std::vector<TextCell>> rows;  // a row may be shorter than the headings

  std::string Render() const;
};

}  // namespace cli
