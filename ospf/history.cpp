#include "ospf/history.h"

#include <new>

#include "ospf/component.h"

CHistory::CHistory() : m_pLock(new (std::nothrow) ORVEK2::CThreadMutex) {}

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
  rec->prev = m_pLast;
  if (m_pLast) m_pLast->next = rec;
  else m_pFirst = rec;
  m_pLast = rec;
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
  rec->file = file;
  if (m_pHistory->Append(rec) != 0) delete rec;
}
