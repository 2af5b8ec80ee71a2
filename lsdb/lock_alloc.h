// Locks of the database, the retransmission lists and the neighbour table.
//
// Each gets a mutex of its own; when that cannot be allocated, it shares
// one module-wide mutex instead: coarser, but it still excludes, where a
// missing lock would let readers see half-made changes.
#pragma once

#include <new>

#include "host/orvek_os.h"

inline ORVEK2::CThreadMutex* SharedFallbackLock() {
  static ORVEK2::CThreadMutex shared;
  return &shared;
}

inline ORVEK2::CThreadMutex* NewOwnLock() {
  ORVEK2::CThreadMutex* m = new (std::nothrow) ORVEK2::CThreadMutex;
  return m ? m : SharedFallbackLock();
}

inline void DeleteOwnLock(ORVEK2::CThreadMutex* m) {
  if (m != SharedFallbackLock()) delete m;
}
