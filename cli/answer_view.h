// A management answer as people and scripts read it: the contract's columns
// mapped through the function table to keys, headings and typed values.
// Text and JSON are both rendered from one View, so they cannot disagree.
//
// JSON of a call (doc/json_layout.md):
//   {"function": {"id", "name", "short_name"}, "result", "failed",
//    "columns": [{"key", "heading", "contract_name"}], "rows": [{key: value}],
//    "drawing": [lines]   (PrintAVLTree only)}
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "host_standin/mgr_answer.h"

namespace cli {

constexpr uint32_t kCallFailed = 0xFFFFFFFFu;

struct ViewColumn {
  std::string key;
  std::string heading;
  std::string contract;
};

struct View {
  int32_t id = 0;
  std::string name;       // the contract name, or "?" for an unknown id
  std::string shortName;  // empty for an unknown id
  uint32_t result = 0;
  std::vector<ViewColumn> columns;
  std::vector<std::vector<nlohmann::json>> rows;  // a last incomplete row is cut short
  std::vector<std::string> drawing;               // what a function drew into its file
};

struct ViewOptions {
  bool contractColumns = false;  // every column, headed by its contract name
};

// REQUIRES: drawing holds what the function wrote to its file, if it writes one.
View MakeView(int32_t id, uint32_t result, const standin::MgrAnswer& answer,
              const ViewOptions& options = {}, const std::string& drawing = {});

// A heading line "== SUBJECT nbr: the neighbours ... (14 GetNbr) ==", then an
// aligned table (numbers right-aligned) or the drawing.
std::string ViewText(const View& view, const std::string& subject = {});
nlohmann::json ViewJson(const View& view);

}  // namespace cli
