/*
 * Keeps one fixed table of functions and maps text to it. ResolveFunction turns what a user typed
 * into an id, FindFunction turns an id into its entry, and FindColumn turns a declared column name
 * into its key, heading and kind. The two finders return null for what the table lacks; SnakeCase
 * derives a key from a raw name without consulting the table. The table is built on first use and
 * never changes afterwards, so pointers into it stay valid while the program runs.
 */
#include "cli/functions.h"

#include <algorithm>
#include <cctype>
#include <stdexcept>

namespace cli {
namespace {

using K = ValueKind;

// Ids have gaps (there is no 2 and no 13), so an entry's position is not its id and lookups must
// compare ids. Trailing fields left out take the header's defaults: no detail flag, no file. The
// order here is also the order in which error messages list the short names.
std::vector<FunctionInfo> BuildTable() {
  return {
      {0, "GetFuncList", "funcs", "the management functions of the node",
       {{"function_id", "id", "id", K::kNumber}, {"function_name", "name", "name", K::kText}}},
      {1, "GetTopo", "topo", "every LSA of the database with its links",
       {{"appname", "router", "router", K::kText},
        {"sqo_no", "sequence", "sequence", K::kNumber},
        {"checknum", "checksum", "checksum", K::kNumber},
        {"age", "age_bin", "age bin", K::kNumber},
        {"parent", "parents", "parents", K::kNames},
        {"subar", "sub_routers", "sub-routers", K::kNames}}},
      {3, "GetID", "id", "the node's name and flood type",
       {{"id", "name", "name", K::kText}, {"flood_type", "flood_type", "flood type", K::kNumber}}},
      {4, "PrintAVLTree", "tree", "the database's search tree, drawn on its side", {}, "LSADB.txt"},
      {5, "GetNbrNum", "nbrnum", "the number of neighbours",
       {{"nbrnum", "neighbours", "neighbours", K::kNumber}}},
      {6, "GetLSANum", "lsanum", "the size of the database and its reference counts",
       {{"lsadbnum", "lsas", "LSAs", K::kNumber},
        {"MaxLsaRef", "max_lsa_references", "most references to one LSA", K::kNumber},
        {"RefFailures", "reference_failures", "reference failures", K::kNumber}}},
      {7, "GetRetransNum", "retrans", "what waits for acknowledgement or an answer",
       {{"retranslsanum", "retransmit_queue", "retransmit queue", K::kNumber},
        {"retranslsrnum", "requests_pending", "requests pending", K::kNumber}}},
      {8, "GetFloodTimes", "floods", "how often the node flooded, and the LSAs' maximum age",
       {{"floodtimes", "floods", "floods", K::kNumber},
        {"LsaMaxAge", "lsa_max_age_s", "LSA maximum age (s)", K::kNumber}}},
      {9, "RecvPackets", "recv", "packets received, by type, and neighbours made and dropped",
       {{"CreateNbrTimes", "neighbours_created", "neighbours created", K::kNumber},
        {"DeleteNbrTimes", "neighbours_deleted", "neighbours deleted", K::kNumber},
        {"recv_packets", "packets", "packets", K::kNumber},
        {"recv_ddp_packets", "dd", "DD", K::kNumber},
        {"recv_ddpack_packets", "dd_ack", "DD ack", K::kNumber},
        {"recv_lsr_packets", "ls_request", "LS request", K::kNumber},
        {"recv_lsu_packets", "ls_update", "LS update", K::kNumber},
        {"recv_lsack_packets", "ls_ack", "LS ack", K::kNumber},
        {"recv_badddp_packets", "bad_dd", "bad DD", K::kNumber},
        {"recv_badddpack_packets", "bad_dd_ack", "bad DD ack", K::kNumber},
        {"recv_badlsr_packets", "bad_ls_request", "bad LS request", K::kNumber},
        {"recv_badlsu_packets", "bad_ls_update", "bad LS update", K::kNumber},
        {"recv_badlsack_packets", "bad_ls_ack", "bad LS ack", K::kNumber}}},
      {10, "SendPackets", "send", "packets sent, by type",
       {{"send_packets", "packets", "packets", K::kNumber},
        {"send_ddp_packets", "dd", "DD", K::kNumber},
        {"send_ddpack_packets", "dd_ack", "DD ack", K::kNumber},
        {"send_lsr_packets", "ls_request", "LS request", K::kNumber},
        {"send_lsu_packets", "ls_update", "LS update", K::kNumber},
        {"send_lsack_packets", "ls_ack", "LS ack", K::kNumber}}},
      {11, "GetAgingLsaNum", "aged", "LSAs that aged out",
       {{"getaginglsanum", "aged_out", "LSAs aged out", K::kNumber}}},
      {12, "GetProxyName", "proxy", "configured proxied peers, those served now, version-1 peers",
       {{"getallproxyname", "proxied_peers", "proxied peers", K::kNames},
        {"getstartedproxyname", "serving", "serving as proxy", K::kNames},
        {"getversionname", "version1_peers", "version-1 peers", K::kNames}}},
      {14, "GetNbr", "nbr", "the neighbours and what the node knows of each",
       {{"nbrname", "neighbour", "neighbour", K::kText},
        {"m_byFlag", "role", "role", K::kLower},
        {"m_byFloodType", "flood_type", "flood type", K::kNumber},
        {"m_bIsOldAR", "version1", "version 1", K::kBool},
        {"m_bIsFromO1", "via_o1", "came through o1", K::kBool},
        {"m_byType", "kind", "kind", K::kLower}}},
      {15, "GetAgeBins", "agebins", "the aging wheel: LSAs by age",
       {{"Bin", "bin", "bin", K::kNumber},
        {"Age", "age_s", "age (s)", K::kNumber},
        {"AppName", "lsas", "LSAs", K::kNames}}},
      {16, "when history == 1", "history", "the event history (with the history setting on)",
       {{"ID", "name", "name", K::kText},
        {"Action", "action", "action", K::kText},
        {"time", "time_s", "time (s)", K::kSeconds},
        {"line", "source_line", "source line", K::kNumber, true},
        {"file", "source_file", "source file", K::kText, true}}},
      {17, "GetMsgListInfo", "queue", "the node's message queue",
       {{"MaxMsgInQ", "capacity", "capacity", K::kNumber},
        {"MSGsInQ", "queued", "messages queued", K::kNumber}}},
  };
}

std::string Lower(std::string s) {
  // The lambda takes unsigned char because std::tolower is undefined for negative values, which a
  // plain char above 127 may have.
  std::transform(s.begin(), s.end(), s.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return s;
}

// The names a function answers to, lower case.
std::vector<std::string> Spellings(const FunctionInfo& f) {
  std::vector<std::string> out = {Lower(f.contract), Lower(f.shortName)};
  // rfind with position 0 matches only at the start. "GetNbr" yields "getnbr", "nbr" and "nbr"
  // again; the repeat is harmless, since the caller only asks whether some spelling matches.
  if (out[0].rfind("get", 0) == 0) out.push_back(out[0].substr(3));
  return out;
}

}  // namespace

const std::vector<FunctionInfo>& Functions() {
  // A local static is initialised once, even when several threads make the first call together.
  static const std::vector<FunctionInfo> table = BuildTable();
  return table;
}

// Scans by id and returns a pointer into the shared table, which the caller must not free.
const FunctionInfo* FindFunction(int32_t id) {
  for (const FunctionInfo& f : Functions())
    if (f.id == id) return &f;
  return nullptr;
}

const ColumnInfo* FindColumn(const FunctionInfo* func, const std::string& contract) {
  // Accepting null lets a caller pass FindFunction's result straight in. The comparison below is
  // exact, case included.
  if (!func) return nullptr;
  for (const ColumnInfo& c : func->columns)
    if (contract == c.contract) return &c;
  return nullptr;
}

// Splits at capitals and turns each run of other characters into one underscore: "LSADBNum"
// becomes "lsadb_num" and "time (s)" becomes "time_s".
std::string SnakeCase(const std::string& name) {
  std::string out;
  for (size_t i = 0; i < name.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(name[i]);
    if (std::isalnum(c)) {
      // A capital starts a word after a lower-case letter or before one. The second test keeps an
      // abbreviation whole yet splits off the word behind it, as at the N of "LSADBNum".
      const bool wordStart = std::isupper(c) && i > 0 &&
                             (std::islower(static_cast<unsigned char>(name[i - 1])) ||
                              (i + 1 < name.size() &&
                               std::islower(static_cast<unsigned char>(name[i + 1]))));
      // In "Max_Lsa" the separator has already added the underscore, so the capital must not add a
      // second.
      if (wordStart && !out.empty() && out.back() != '_') out += '_';
      out += static_cast<char>(std::tolower(c));
    } else if (!out.empty() && out.back() != '_') {
      out += '_';
    }
  }
  while (!out.empty() && out.back() == '_') out.pop_back();
  // A name without letters or digits would leave an empty key.
  return out.empty() ? "column" : out;
}

// Tries a number first, then an exact name, then a unique prefix.
int32_t ResolveFunction(const std::string& text) {
  // Nine digits reach at most 999999999, which fits int32_t. Longer digit strings fall through to
  // the name search and are reported as unknown there.
  if (!text.empty() && text.size() <= 9 &&
      std::all_of(text.begin(), text.end(), [](unsigned char c) { return std::isdigit(c); }))
    return static_cast<int32_t>(std::stol(text));
  const std::string want = Lower(text);
  std::vector<const FunctionInfo*> prefixed;
  for (const FunctionInfo& f : Functions()) {
    bool prefix = false;
    for (const std::string& name : Spellings(f)) {
      // An exact name wins at once over prefixes collected earlier: "nbr" is a prefix of "nbrnum",
      // which comes first in the table, yet it resolves to 14.
      if (name == want) return f.id;
      // Every name starts with the empty string, so empty text is kept from matching and ends up
      // as unknown.
      prefix = prefix || (!want.empty() && name.rfind(want, 0) == 0);
    }
    // Added once per function, not per spelling. "lsa" fits two spellings of function 6 and must
    // still count as unique, while "nb" fits functions 5 and 14 and is ambiguous.
    if (prefix) prefixed.push_back(&f);
  }
  if (prefixed.size() == 1) return prefixed.front()->id;
  std::string known;
  if (prefixed.empty()) {
    for (const FunctionInfo& f : Functions()) known += std::string(known.empty() ? " " : ", ") + f.shortName;
  } else {
    for (const FunctionInfo* f : prefixed) known += std::string(known.empty() ? " " : ", ") + f->shortName;
  }
  throw std::invalid_argument("function '" + text + "' is " +
                              (prefixed.empty() ? "unknown; known:" : "ambiguous:") + known);
}

}  // namespace cli
