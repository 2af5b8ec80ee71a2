/*
 * Turns the state of a network into DOT text and hands that text to Graphviz for SVG and PNG
 * files. During the run, Observe only stores DOT text in m_events, so no drawing program runs
 * between steps. Write comes once at the end: it renders the final state, serves the single files
 * first, then appends that state to m_events and draws the whole series. A failure stops the
 * remaining work and leaves its reason in the caller's error string.
 */
#include "simulator/pictures.h"

#include <unistd.h>

#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>

#include "simulator/dot.h"
#include "simulator/network.h"

namespace sim {
namespace {

// One test after the insertion also catches a file that did not open, because such a stream is
// already in a failed state. The error string is touched only on failure.
bool WriteText(const std::string& path, const std::string& text, std::string* error) {
  std::ofstream f(path);
  f << text;
  if (!f) *error = "cannot write " + path;
  return static_cast<bool>(f);
}

// "03-link-down-r2_1-r3_1": the event's place and its text, fit for a file name.
std::string Stem(size_t index, const std::string& text) {
  // Two digits keep the files in event order when sorted by name, up to 99.
  char num[16];
  std::snprintf(num, sizeof num, "%02zu-", index);
  std::string out = num;
  for (char c : text) {
    const unsigned char u = static_cast<unsigned char>(c);
    // With index 3, "link-down r2/1 r3/1" becomes "03-link-down-r2_1-r3_1": spaces turn into
    // dashes and the slashes into underscores.
    out += std::isalnum(u) || c == '-' || c == '.' ? c : c == ' ' ? '-' : '_';
  }
  return out;
}

}  // namespace

std::string Pictures::Layout(const Network& net) const {
  return m_request.layout.empty() ? DefaultLayout(net, m_request.sptRoot) : m_request.layout;
}

void Pictures::Observe(const Network& net) {
  // Comparing counts makes a call without new events free. If several events ran since the last
  // call, they share one drawing, named after the last of them.
  if (m_request.eventDir.empty() || net.executed().size() == m_seenEvents) return;
  m_seenEvents = net.executed().size();
  m_events.emplace_back(Stem(m_seenEvents, net.executed().back().text),
                        RenderDot(net, m_request.sptRoot, Layout(net)));
}

bool Pictures::Write(const Network& net, FILE* out, std::string* error) {
  const PictureRequest& r = m_request;
  const std::string layout = Layout(net);
  const std::string dotText = RenderDot(net, r.sptRoot, layout);
  const size_t nodes = net.topo().nodes.size();
  const bool draw = nodes <= kDrawLimit || r.drawLarge;
  const bool drawing = !r.svg.empty() || !r.png.empty() || !r.eventDir.empty();
  if (!draw && drawing)
    std::cerr << "ospf-sim: no picture of " << nodes << " nodes (more than " << kDrawLimit
              << "; --draw-large draws it anyway, slowly)\n";
  if (draw && drawing && nodes > 50 && !r.quiet)
    std::cerr << "ospf-sim: drawing " << nodes << " nodes with Graphviz " << layout << "...\n";

  // DOT output comes before the size test, so a network too large to draw still gets its text.
  // Skipping the pictures then counts as success.
  if (r.dot == "-") std::fputs(dotText.c_str(), out), std::fflush(out);
  else if (!r.dot.empty() && !WriteText(r.dot, dotText, error)) return false;
  if (!draw) return true;

  // Graphviz reads a file: the one written, or a temporary one.
  std::string dotPath = r.dot.empty() || r.dot == "-" ? "" : r.dot;
  std::string temp;
  // Event pictures need no temporary file, as each one has its own DOT file in the folder.
  if (dotPath.empty() && (!r.svg.empty() || !r.png.empty())) {
    char tmpl[] = "/tmp/ospf-sim-XXXXXX.dot";
    // The 4 is the length of ".dot", which must stay behind the six replaced characters. The call
    // writes the chosen name into tmpl, hence an array and not a literal.
    const int fd = mkstemps(tmpl, 4);
    if (fd < 0) {
      *error = "cannot make a temporary file";
      return false;
    }
    close(fd);
    temp = dotPath = tmpl;
    if (!WriteText(dotPath, dotText, error)) return false;
  }
  bool ok = true;
  // ok is remembered instead of returning at once, so that the temporary file is removed after a
  // failed drawing too.
  for (const auto& [fmt, file] : {std::pair<std::string, std::string>{"svg", r.svg}, {"png", r.png}}) {
    if (ok && !file.empty()) ok = RunGraphviz(dotPath, fmt, layout, file, error);
  }
  if (!temp.empty()) std::remove(temp.c_str());
  if (!ok || r.eventDir.empty()) return ok;

  // A folder that already exists is no error here.
  std::error_code ec;
  std::filesystem::create_directories(r.eventDir, ec);
  if (ec) {
    *error = "cannot make " + r.eventDir + ": " + ec.message();
    return false;
  }
  m_events.emplace_back(Stem(m_events.size() + 1, "end"), dotText);
  for (const auto& [stem, text] : m_events) {
    const std::string base = (std::filesystem::path(r.eventDir) / stem).string();
    if (!WriteText(base + ".dot", text, error) ||
        !RunGraphviz(base + ".dot", "svg", layout, base + ".svg", error))
      return false;
  }
  return true;
}

}  // namespace sim
