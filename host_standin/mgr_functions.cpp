/*
 * Fetches a manager's function table and resolves typed text against it. ListFunctions turns the
 * answer's rows into the list that ResolveFunction searches, by id for short digit strings and by
 * name otherwise.
 */
#include "host_standin/mgr_functions.h"

#include <algorithm>
#include <cctype>
#include <stdexcept>

#include "host_standin/mgr_answer.h"
#include "host_standin/mgr_request.h"

namespace standin {
namespace {

std::string Lower(std::string s) {
  // The unsigned char parameter matters: std::tolower is undefined for negative char values other
  // than EOF.
  std::transform(s.begin(), s.end(), s.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return s;
}

}  // namespace

std::vector<FuncInfo> ListFunctions(IManager* manager) {
  MgrAnswer list;
  MgrRequest request = MgrRequest::ForFunction(0);
  manager->CallFunc(&request, &list);
  std::vector<FuncInfo> funcs;
  // Column 0 is read as the id and column 1 as the name; a missing or mistyped cell becomes 0 or
  // "".
  for (size_t r = 0; r < list.RowCount(); ++r)
    funcs.push_back(FuncInfo{static_cast<uint32_t>(list.IntAt(r, 0)), list.StringAt(r, 1)});
  return funcs;
}

FuncInfo ResolveFunction(const std::vector<FuncInfo>& funcs, const std::string& text) {
  // Nine digits reach at most 999999999, which fits uint32_t; longer digit strings are looked up
  // as names.
  if (!text.empty() && text.size() <= 9 && std::all_of(text.begin(), text.end(), ::isdigit)) {
    uint32_t id = static_cast<uint32_t>(std::stoul(text));
    for (const FuncInfo& f : funcs)
      if (f.id == id) return f;
    return FuncInfo{id, "?"};  // let the node answer for an id it lacks
  }
  // Each name also answers without its "Get"; function 16 also as "history".
  auto spellings = [](const FuncInfo& f) {
    std::vector<std::string> out = {Lower(f.name)};
    if (out[0].rfind("get", 0) == 0) out.push_back(out[0].substr(3));
    if (f.id == 16) out.push_back("history");
    return out;
  };
  const std::string want = Lower(text);
  std::vector<FuncInfo> prefixed;
  for (const FuncInfo& f : funcs) {
    bool prefix = false;
    for (const std::string& name : spellings(f)) {
      // An exact match wins at once, even over prefix matches already collected: "nbr" finds
      // GetNbr although it also begins "nbrlist".
      if (name == want) return f;
      // Empty text would be a prefix of every name, so it is excluded.
      prefix = prefix || (!want.empty() && name.rfind(want, 0) == 0);
    }
    // Added once per function, however many of its spellings match, so one function cannot look
    // ambiguous.
    if (prefix) prefixed.push_back(f);
  }
  if (prefixed.size() == 1) return prefixed.front();
  std::string known;
  for (const FuncInfo& f : (prefixed.empty() ? funcs : prefixed))
    known += (known.empty() ? " \"" : ", \"") + f.name + "\"";
  throw std::invalid_argument("function '" + text + "' is " +
                              (prefixed.empty() ? "unknown; known:" : "ambiguous:") + known);
}

}  // namespace standin
