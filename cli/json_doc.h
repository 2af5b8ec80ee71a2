// The one JSON layout of the tools (doc/json_layout.md): every document is
// an object that opens with "format_version" and "tool"; keys are
// snake_case, numbers are numbers, booleans are booleans, times are
// seconds. A change that removes or renames a key raises the version.
#pragma once

#include <cstdint>
#include <string>

#include <nlohmann/json.hpp>

namespace cli {

constexpr int kJsonFormatVersion = 1;

nlohmann::json NewDocument(const std::string& tool);
// Milliseconds as seconds.
inline double Seconds(uint64_t ms) { return static_cast<double>(ms) / 1000.0; }
// The document and a newline; texts from the plug-in are bytes, not always
// UTF-8, and are replaced where they are not. indent < 0: one line.
std::string DumpDocument(const nlohmann::json& doc, int indent = 2);

}  // namespace cli
