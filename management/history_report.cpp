// Function 16: the event history as a management answer.
#include <cstdio>

#include "management/mgr_funcs.h"
#include "ospf/history.h"

namespace {

const char* ActionText(uint32_t action) {
  switch (action) {
    case HIST_CREATE_NBR: return "Create Nbr";
    case HIST_DELETE_NBR: return "Delete Nbr";
    case HIST_LSA_OLD: return "LSA old";
    case HIST_DISCARD_PACKET: return "Discard packet";
    case HIST_RECV_MAXAGE: return "Recv Max age lsa packet";
    default: return "Unknown action";
  }
}

}  // namespace

// Walks from m_pFirst, so the oldest event comes first. The lock is held until the last row is in,
// and an Append on another thread waits that long.
int CHistory::ReportHistory(IMgrAnswer* answer, uint32_t startTime) {
  MgrColumn(answer, "ID", 'S');
  MgrColumn(answer, "Action", 'S');
  MgrColumn(answer, "time", 'S');
  MgrColumn(answer, "line", 'I');
  MgrColumn(answer, "file", 'S');
  // Without a lock the answer has its columns but no rows, and still counts as a success.
  if (!m_pLock) return 0;
  ORVEK2::CAutoMutex hold(m_pLock);
  for (const HistoryRec* rec = m_pFirst; rec; rec = rec->next) {
    // Unsigned arithmetic keeps the difference right across a wrap: time 500 and startTime
    // 4294966796 give 1000, hence 1 second.
    uint32_t e = (rec->time - startTime) / 1000;
    // The hours wrap at 60, not at 24.
    char text[16];
    // Each field stays below 60, so the text has 10 characters and a terminator and fits the 16
    // bytes.
    snprintf(text, sizeof text, "%02d: %02d: %02d", static_cast<int>((e / 3600) % 60),
             static_cast<int>((e / 60) % 60), static_cast<int>(e % 60));
    answer->AddString(rec->name);
    answer->AddString(ActionText(rec->action));
    answer->AddString(text);
    answer->AddInt(static_cast<int32_t>(rec->line));
    answer->AddString(rec->file ? rec->file : "");
  }
  return 0;
}
