// The neighbour record and the neighbour table.
//
// Thread safety: records are created, changed and deleted on the work
// thread, which walks the table without the lock. Every change of the
// table's links takes the table lock, and so does every change of a field
// that reports read (name, role, type, flood type, version flags), so host
// threads walking under the lock see consistent records.
#pragma once

#include <cstdint>

#include "host/orvek_os.h"
#include "lsdb/lsa_ref_list.h"
#include "lsdb/name.h"
#include "lsdb/name_list.h"

// m_byDDState values.
enum DDState : uint8_t { DD_DOWN = 0, DD_UP = 1, DD_EXCHANGED = 2, DD_LOADING = 4 };
// m_byDDFlag values: what the node owes the neighbour.
enum DDFlag : uint8_t { DD_OWE_NOTHING = 0, DD_OWE_DDP = 1, DD_OWE_DDPACK = 2 };

class alignas(64) CNbr {
 public:
  CNbr();
  ~CNbr() = default;
  CNbr(const CNbr&) = delete;
  CNbr& operator=(const CNbr&) = delete;

  void SetDDState(uint8_t state) { m_byDDState = state; }
  // Empties the retransmission list; request records, also those set aside
  // to be asked again, go back to `pool`.
  void ClearLists(CNameList* pool);
  // `summary`, when given, is the 12-byte header of the DDP entry that asks.
  void AddRequest(const char* name, CNameList* pool, const uint8_t* summary = nullptr);
  void DelRequest(const char* name, CNameList* pool);
  void DelRequestShort(const char* name, CNameList* pool);  // name cut to 32
  void DelRetrans(const char* name, bool byBase);

  // What every work pass reads of each neighbour comes first, within one
  // cache line with the request count: with a thousand nodes in a process,
  // each pass finds its neighbours' records out of the cache.
  CNbr* m_pNext = nullptr;
  CNbr* m_pPrev = nullptr;
  uint8_t m_byFlag = 2;       // role: 0 server, 1 client, else unset
  uint8_t m_byType = 0;       // 1: needs a proxy
  uint8_t m_byFloodType = 1;
  uint8_t m_bIsOldAR = 0;     // speaks packet version 1
  uint8_t m_bIsFromO1 = 0;    // announced by an "o1" peer
  uint8_t m_byDDState = DD_DOWN;
  uint8_t m_byDDFlag = DD_OWE_NOTHING;
  uint8_t m_byDDRetry = 0;
  uint8_t m_byDDRestart = 0;     // DDP periods until our first DDP is owed again; 0: none
  uint8_t m_byDDUnanswered = 0;  // our answering DDP was given up unacknowledged
  uint8_t m_byDDRounds = 0;      // DDP restarts in this exchange
  CNameList m_lstRequest;
  CLsaRefList m_lstRetrans;
  // Recovery of a failed exchange: requests given up that are asked again
  // (m_lstRetry), and a given-up DDP owed again (m_byDDRestart, above).
  CNameList m_lstRetry;
  char m_szNbrName[kNameField] = {};
};

// Every operation but First takes the list lock (recursive).
class CNbrList {
 public:
  CNbrList();
  ~CNbrList();  // frees the records it still holds
  CNbrList(const CNbrList&) = delete;
  CNbrList& operator=(const CNbrList&) = delete;

  CNbr* First() const { return m_pFirst; }
  uint16_t Count() const { return m_wCount; }
  CNbr* Find(const char* name);
  // False when the record is null or the list holds 65535 records.
  bool Append(CNbr* rec);
  CNbr* PopFront();
  void Unlink(CNbr* rec);
  CNbr* RemoveByName(const char* name);
  ORVEK2::CThreadMutex* Lock() const { return m_pLock; }

  uint16_t m_wCount = 0;
  CNbr* m_pFirst = nullptr;
  CNbr* m_pLast = nullptr;
  ORVEK2::CThreadMutex* m_pLock = nullptr;
};
