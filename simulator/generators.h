// Built-in network shapes, so that large networks need no file.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "simulator/topology.h"

namespace sim {

enum class Shape { kLine, kRing, kStar, kGrid, kTree, kRandom, kFull };

const char* ShapeName(Shape shape);
std::optional<Shape> ParseShape(const std::string& text);

struct GenParams {
  Shape shape = Shape::kRing;
  int nodes = 8;
  // kTree: children per node (default 2); kRandom: average degree
  // (default 4); ignored otherwise.
  int degree = 0;
  uint64_t seed = 1;
  std::string prefix = "n";  // node i is "<prefix><i>#1"
  int v1 = 0;       // this many nodes (chosen by the seed) become version-1 peers
  int proxied = 0;  // this many proxied leaves, each hung on a node chosen by the seed
};

// Node names are "<prefix><i>#1"; on every link the lower-numbered node is
// the server (it sees the other as client). kGrid lays the nodes out in
// rows of ceil(sqrt(n)); kRandom is a random spanning tree plus random
// extra links up to n*degree/2 links, connected by construction.
// Throws std::invalid_argument for sizes it cannot make.
Topology Generate(const GenParams& plan);

}  // namespace sim
