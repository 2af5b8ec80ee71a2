/*
 * Creates a document holding the layout version and tool name, and serialises it once callers have
 * filled it.
 */
#include "cli/json_doc.h"

namespace cli {

nlohmann::json NewDocument(const std::string& tool) {
  nlohmann::json doc = nlohmann::json::object();
  doc["format_version"] = kJsonFormatVersion;
  doc["tool"] = tool;
  return doc;
}

std::string DumpDocument(const nlohmann::json& doc, int indent) {
  // The default handler, strict, would throw on invalid UTF-8.
  return doc.dump(indent, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";
}

}  // namespace cli
