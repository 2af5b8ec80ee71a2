// Standard output is for the tool's result. The plug-in copies print their
// console lines with printf, to file descriptor 1, so while a tool runs that
// descriptor is sent elsewhere and the result goes to a duplicate of the
// original standard output.
//
// Thread safety: call once, at start-up, before any plug-in is loaded.
#pragma once

#include <cstdio>
#include <string>

namespace cli {

enum class ConsoleTo { kStderr, kDiscard, kFile };

// Sends descriptor 1 to standard error, to nowhere, or to `path` (created
// or emptied); returns the stream for the result (stdout itself when the
// diversion fails). False in *ok when `path` cannot be opened.
FILE* DivertConsole(ConsoleTo to, const std::string& path = {}, bool* ok = nullptr);

// Writes all of text and flushes.
void Emit(FILE* out, const std::string& text);

}  // namespace cli
