// What the corpus makers share: name lists as packets carry them, and one
// seed written to a file.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "tests/packets/wire_builder.h"

namespace seedfile {

inline wire::Bytes Names(const std::vector<std::string>& names) {
  wire::Bytes b;
  for (const std::string& n : names) wire::Str(b, n);
  return b;
}

inline bool Write(const std::string& dir, const std::string& name, const wire::Bytes& b) {
  const std::string path = dir + "/" + name;
  FILE* f = fopen(path.c_str(), "wb");
  if (f == nullptr) return false;
  const bool ok = fwrite(b.data(), 1, b.size(), f) == b.size();
  return fclose(f) == 0 && ok;
}

}  // namespace seedfile
