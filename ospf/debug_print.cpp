// The periodic debug print: the database, each LSA's route answer and its
// links. The text is made under the database lock and written after it is
// released, so console output never holds up route queries.
#include <cstdarg>
#include <cstdio>
#include <new>
#include <string>

#include "lsdb/name.h"
#include "ospf/component.h"

namespace {

constexpr uint16_t kDebugRoutes = 5;

void Append(std::string& out, const char* fmt, ...) __attribute__((format(printf, 2, 3)));

void Append(std::string& out, const char* fmt, ...) {
  char line[256];
  va_list ap;
  va_start(ap, fmt);
  int n = vsnprintf(line, sizeof line, fmt, ap);
  va_end(ap);
  if (n > 0) out.append(line, static_cast<size_t>(n) < sizeof line ? n : sizeof line - 1);
}

const char* RoleText(uint8_t flag) {
  return flag == 0 ? "S" : flag == 1 ? "C" : "U";
}

void AppendLsa(OSPF* o, TNode* lsa, std::string& out) {
  uint16_t count = kDebugRoutes;
  o->QueryRoute(lsa->Name(), o->m_AR, &count);
  if (count > kDebugRoutes) count = kDebugRoutes;
  Append(out, "%-10s to %-10s age:%3d checksum:%d Seq:%d by:%d ", o->m_szOwnName, lsa->Name(),
         lsa->CurrentAge(), lsa->m_wChecksum, static_cast<int32_t>(lsa->m_dwSeq),
         o->m_Lsdb.ParentNum(lsa));
  // Entry 0 is the round-robin choice and is left out.
  for (uint16_t i = 1; i < count; ++i) {
    const TRouteEntry& e = o->m_AR[i];
    int n = static_cast<int>(BoundedLen(e.szName, sizeof e.szName));
    if (n == 0) {
      Append(out, "%s:%s ", "****", RoleText(e.byFlag));
    } else {
      Append(out, "%.*s:%s ", n, e.szName, RoleText(e.byFlag));
    }
  }
  out += '\n';
  for (uint16_t i = 0; i < lsa->m_wLinkNum; ++i) {
    const LSALink& l = lsa->m_pLinks[i];
    Append(out, "           %s  %s %s\n", l.Name(), l.byRole != 0 ? "C" : "S",
           l.byState != 0 ? "Proxy" : "Default");
  }
}

}  // namespace

// REQUIRES: m_AR holds five entries.
void OSPF::DebugPrint() {
  std::string out;
  {
    ORVEK2::CAutoMutex lock(m_Lsdb.Lock());
    m_nLastPrint = m_nNow;
    if (m_Lsdb.Count() == 0 || m_AR == nullptr) return;
    try {
      out += '\n';
      m_Lsdb.DumpTreeTo(out);
      out += '\n';
      for (CAVLitem* it = m_Lsdb.m_pHead; it != nullptr; it = it->Next()) {
        AppendLsa(this, static_cast<TNode*>(it), out);
      }
    } catch (const std::bad_alloc&) {
      // Print what was made before memory ran out.
    }
  }
  fwrite(out.data(), 1, out.size(), stdout);
  fflush(stdout);
}
