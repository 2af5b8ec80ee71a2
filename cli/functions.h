// The management functions as the tools know them: one table of id,
// contract name (as the node's function list gives it), short name,
// description and, per contract column, the key, heading and kind of
// value the readable views use. Every tool resolves and renders through it.
//
// Thread safety: the table is constant.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace cli {

enum class ValueKind {
  kText,
  kNumber,    // integers, also when the contract's column is declared as text
  kBool,      // "true" / "false"
  kSeconds,   // "HH: MM: SS" as seconds
  kNames,     // "a,b," as a list of names
  kLower,     // a word shown in lower case ("Client" -> "client")
};

struct ColumnInfo {
  const char* contract;  // the column name the node declares
  const char* key;       // snake_case key of the JSON layout
  const char* heading;   // text heading, in words with units
  ValueKind kind;
  bool detail = false;   // shown only with the contract's columns
};

struct FunctionInfo {
  int32_t id;
  const char* contract;  // the name the node's function list gives
  const char* shortName;
  const char* description;
  std::vector<ColumnInfo> columns;
  // The file, in the working directory, a function answers in (PrintAVLTree
  // draws there); null: it answers in its columns.
  const char* writesFile = nullptr;
};

const std::vector<FunctionInfo>& Functions();
// Null for an id the table does not know.
const FunctionInfo* FindFunction(int32_t id);
// The column of a function by its contract name; null when unknown.
const ColumnInfo* FindColumn(const FunctionInfo* func, const std::string& contract);
// snake_case of a name the table does not know ("MaxLsaRef" -> "max_lsa_ref").
std::string SnakeCase(const std::string& name);

// An id ("14"), a contract or short name in any case, the contract name
// without its "Get" ("GetNbr", "nbr", "Nbr"), or a unique prefix of one.
// An id the table lacks is passed on as it is (the node answers for it).
// Throws std::invalid_argument naming the candidates when nothing or more
// than one matches.
int32_t ResolveFunction(const std::string& text);

}  // namespace cli
