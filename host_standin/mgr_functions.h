// The management functions a component lists (function 0), and finding one
// by the names people use for it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "host/manager.h"

namespace standin {

struct FuncInfo {
  uint32_t id;
  std::string name;
};

// The table of function 0 ("GetFuncList"): id and name of each function.
std::vector<FuncInfo> ListFunctions(IManager* manager);
// An id ("14"), a name in any case, with or without its "Get" ("GetNbr",
// "nbr"; "history" for function 16), or a unique prefix of one. An id the
// list lacks is given back with the name "?", for the node to answer.
// Throws std::invalid_argument when nothing or more than one matches.
FuncInfo ResolveFunction(const std::vector<FuncInfo>& funcs, const std::string& text);

}  // namespace standin
