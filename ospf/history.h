// The event history: neighbours created and deleted, LSAs aged out, LSAs
// received at MaxAge. Appended on the work thread, reported on host
// threads; both hold the recorder's lock.
#pragma once

#include <cstdint>

#include "host/manager.h"
#include "host/orvek_os.h"
#include "lsdb/name.h"

enum HistoryAction : uint32_t {
  HIST_CREATE_NBR = 1,
  HIST_DELETE_NBR = 2,
  HIST_LSA_OLD = 3,
  HIST_DISCARD_PACKET = 4,
  HIST_RECV_MAXAGE = 5,
};

struct HistoryRec {
  char name[kNameField];
  uint32_t action;
  uint32_t time;
  uint32_t line;
  const char* file;
  HistoryRec* next;
  HistoryRec* prev;
};

class CHistory {
 public:
  CHistory();
  ~CHistory();  // frees every record
  CHistory(const CHistory&) = delete;
  CHistory& operator=(const CHistory&) = delete;

  int Append(HistoryRec* rec);
  // startTime: the clock reading at OnStart, for the time text.
  int ReportHistory(IMgrAnswer* answer, uint32_t startTime);

  HistoryRec* m_pFirst = nullptr;
  HistoryRec* m_pLast = nullptr;
  ORVEK2::CThreadMutex* m_pLock = nullptr;
};
