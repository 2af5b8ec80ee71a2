// The pictures a run asks for: the network at the end as DOT, SVG or PNG,
// and optionally one SVG after every scripted event, so that a failure and
// its repair can be seen side by side.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

namespace sim {

class Network;

struct PictureRequest {
  std::string dot;  // "-": the result stream
  std::string svg;
  std::string png;
  std::string eventDir;  // one picture per event in this folder (made if missing)
  std::string layout;    // empty: DefaultLayout
  int sptRoot = -1;
  bool drawLarge = false;  // run Graphviz above kDrawLimit nodes too
  bool quiet = false;      // no note before a long drawing
  bool Any() const { return !dot.empty() || !svg.empty() || !png.empty() || !eventDir.empty(); }
};

class Pictures {
 public:
  explicit Pictures(PictureRequest request) : m_request(std::move(request)) {}

  // Keeps the drawing after each event that ran since the last call; call
  // after every step.
  void Observe(const Network& net);
  // Writes everything asked for, the network as it stands last. False,
  // with the reason, when a file cannot be written or Graphviz fails.
  bool Write(const Network& net, FILE* out, std::string* error);

 private:
  std::string Layout(const Network& net) const;

  PictureRequest m_request;
  size_t m_seenEvents = 0;
  std::vector<std::pair<std::string, std::string>> m_events;  // file stem, DOT
};

}  // namespace sim
