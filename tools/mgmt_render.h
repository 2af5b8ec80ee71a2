// Rendering of management answers for people and for programs. Text and
// JSON both come from the one answer table of the host stand-in.
#pragma once

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "host_standin/mgr_answer.h"
#include "tools/mgmt_session.h"

namespace mgmt {

// "  14  GetNbr" lines.
std::string FunctionsText(const std::vector<FuncInfo>& funcs);
// [{"id": 14, "name": "GetNbr"}, ...]
nlohmann::json FunctionsJson(const std::vector<FuncInfo>& funcs);
// A heading with id, name and a failure mark, then the answer's table.
std::string CallText(const CallResult& call);
// {"id", "name", "result", "failed", "answer": {"columns", "rows"}}; the
// answer object is the stand-in's JSON layout.
nlohmann::json CallJson(const CallResult& call);

}  // namespace mgmt
