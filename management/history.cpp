/*
 * Logs neighbour and LSA events and reports them as rows, oldest first. RecordHistory fills a new
 * record and passes it to Append, which links it at the tail under the lock; ReportHistory walks
 * the same list under the same lock. Once Append has succeeded the list owns the record, and it
 * stays there until the destructor frees it.
 */
#include "management/history.h"

#include <cstdio>
#include <new>

#include "management/mgr_funcs.h"
#include "plugin/ospf.h"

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

CHistory::CHistory() : m_pLock(new (std::nothrow) ORVEK2::CThreadMutex) {}

// Takes no lock, so no other thread may still be appending or reporting when the recorder goes.
CHistory::~CHistory() {
  HistoryRec* rec = m_pFirst;
  while (rec) {
    HistoryRec* next = rec->next;
    delete rec;
    rec = next;
  }
  m_pFirst = m_pLast = nullptr;
  delete m_pLock;
}

// Without its lock the recorder takes nothing: the report runs on another
// thread and could not read the list safely.
int CHistory::Append(HistoryRec* rec) {
  if (!rec || !m_pLock) return -1;
  rec->next = nullptr;
  rec->prev = nullptr;
  ORVEK2::CAutoMutex hold(m_pLock);
  // The tail is read under the lock, since another Append may have moved it; the two assignments
  // before the lock touch only the caller's record.
  rec->prev = m_pLast;
  if (m_pLast) m_pLast->next = rec;
  else m_pFirst = rec;
  m_pLast = rec;
  return 0;
}

int CHistory::ReportHistory(IMgrAnswer* answer, uint32_t startTime) {
  MgrColumn(answer, "ID", 'S');
  MgrColumn(answer, "Action", 'S');
  MgrColumn(answer, "time", 'S');
  MgrColumn(answer, "line", 'I');
  MgrColumn(answer, "file", 'S');
  if (!m_pLock) return 0;
  ORVEK2::CAutoMutex hold(m_pLock);
  for (const HistoryRec* rec = m_pFirst; rec; rec = rec->next) {
    // With startTime 1000 and time 3726000 the difference is 3725 seconds, shown as "01: 02: 05".
    uint32_t e = (rec->time - startTime) / 1000;
    // The hours wrap at 60, not at 24.
    char text[16];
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

void OSPF::RecordHistory(const char* name, uint32_t action, uint32_t line, const char* file) {
  if (!m_pHistory) return;
  HistoryRec* rec = new (std::nothrow) HistoryRec{};
  if (!rec) return;
  CopyName(rec->name, name ? name : "");
  rec->action = action;
  rec->time = GetTimeSinceStart();
  rec->line = line;
  // Only the pointer is kept, so the text must outlive the record, as a string literal does.
  rec->file = file;
  // A failed Append has not linked the record, so it still belongs to this method.
  if (m_pHistory->Append(rec) != 0) delete rec;
}
