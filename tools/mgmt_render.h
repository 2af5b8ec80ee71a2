// Rendering of management answers for people and for programs, through the
// tools' one function table (cli/functions.h) and answer view.
#pragma once

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "cli/answer_view.h"
#include "tools/mgmt_session.h"

namespace mgmt {

// The node's functions, with the short names and descriptions of the table:
// "  14  nbr       GetNbr            the neighbours ..." lines.
std::string FunctionsText(const std::vector<FuncInfo>& funcs);
// [{"id", "name", "short_name", "description"}, ...]
nlohmann::json FunctionsJson(const std::vector<FuncInfo>& funcs);
cli::View CallView(const CallResult& call, const cli::ViewOptions& options);

}  // namespace mgmt
