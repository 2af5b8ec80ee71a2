// The LSA database's AVL tree drawn on its side: greater names above, each
// level indented by ten spaces, the root at the margin. Reading the lines
// from the bottom up gives the names in ascending order.
#include <cstdio>
#include <cstring>
#include <new>
#include <string>

#include "lsdb/lsdb.h"
#include "management/mgr.h"
#include "management/mgr_funcs.h"
#include "ospf/component.h"

namespace {

constexpr int kIndent = 10;
// Fixed: never a path taken from outside input.
constexpr const char* kDumpFile = "./LSADB.txt";

// REQUIRES: the database lock is held for the whole walk.
template <typename Line>
void DrawTree(const CAVLitem* node, int depth, Line& line) {
  if (!node) return;
  DrawTree(node->Right(), depth + 1, line);
  line(depth * kIndent, node->Name(), BoundedLen(node->Name(), kNameMax));
  DrawTree(node->Left(), depth + 1, line);
}

}  // namespace

void CLsdb::DumpTree(bool toFile) {
  // Drawn under the lock, written after it: the work thread never waits on
  // the file.
  std::string text;
  DumpTreeTo(text);
  FILE* file = toFile ? fopen(kDumpFile, "w+") : nullptr;
  FILE* out = file ? file : stdout;
  fwrite(text.data(), 1, text.size(), out);
  if (file) fclose(file);
  else fflush(stdout);
}

void CLsdb::DumpTreeTo(std::string& out) {
  ORVEK2::CAutoMutex hold(m_pLock);
  auto line = [&out](size_t indent, const char* name, size_t len) {
    out.append(indent, ' ');
    out.append(name, len);
    out.push_back('\n');
  };
  try {
    DrawTree(m_pRoot, 0, line);
  } catch (const std::bad_alloc&) {
    // The drawing stops where memory ran out; what was drawn stays.
  }
}

uint32_t MgrPrintAVLTree(COSPFMgr* mgr, IMgrRequest*, IMgrAnswer*) {
  if (mgr->m_pOspf) mgr->m_pOspf->m_Lsdb.DumpTree(true);
  return 0;
}
