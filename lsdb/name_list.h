// Name records and the small locked list of them that serves as request
// list, as pool of spare records and as the configured name lists. A long
// list is searched through an index by name (lsdb/list_index.h), built at
// the first search that finds it long and dropped when it is short again:
// a pool, never searched, never has one.
//
// A record holds its name as a reference to the interned entry
// (lsdb/name_table.h) and keeps the name's head inline, which most index
// steps compare alone. A record in a pool names nothing, so spare records
// keep no name alive.
#pragma once

#include <atomic>
#include <cstdint>

#include "host/orvek_os.h"
#include "lsdb/list_index.h"
#include "lsdb/name.h"
#include "lsdb/name_table.h"

struct NameRec {
  NameRec() = default;
  NameRec(const NameRec&) = delete;
  NameRec& operator=(const NameRec&) = delete;
  ~NameRec() { NameRelease(m_dwName); }

  // The name's interned text, zero to the end of the word that ends it.
  const char* Name() const { return NameText(m_dwName); }
  uint64_t Head() const { return m_qwHead; }
  // The first 37 bytes of `name`. False, the name as it was, when out of memory.
  bool SetName(const char* name);
  // Shares the name of a holder of `id`: cannot fail.
  void SetNameId(uint32_t id);
  // Lets the name go: the record names nothing.
  void ClearName() { SetNameId(kEmptyNameId); }

  NameRec* m_pNext = nullptr;
  NameRec* m_pPrev = nullptr;

 private:
  uint64_t m_qwHead = 0;  // NameFieldHead of the name
  uint32_t m_dwName = kEmptyNameId;

 public:
  uint8_t m_bySends = 0;  // LSRs that carried this name
  // A request read from a DDP keeps that DDP's summary header (age, length,
  // sequence, links, checksum), so that it can be asked again while the
  // node still lacks that instance.
  uint8_t m_abySummary[12] = {};
  uint8_t m_byHasSummary = 0;
  uint8_t m_byRounds = 0;  // times given up and asked again
  uint8_t m_byWait = 0;    // set aside: DDP periods until asked again; 0: resting
  ListIndexLinks<NameRec> m_Index;
};
static_assert(sizeof(NameRec) == 72, "NameRec fits an 80-byte heap block");

// A record named `name`; null when out of memory.
NameRec* NewNameRec(const char* name);

inline const char* NameRecName(const NameRec* rec) { return rec->Name(); }
inline uint64_t NameRecHead(const NameRec* rec) { return rec->Head(); }

// Every operation but Unlink and Count takes the (recursive) list lock.
class CNameList {
 public:
  CNameList() { Init(); }
  ~CNameList() { Destroy(); }
  CNameList(const CNameList&) = delete;
  CNameList& operator=(const CNameList&) = delete;

  void Init();
  void Destroy();  // frees every record
  int Append(NameRec* rec);
  NameRec* First();
  // Atomic: read without the lock.
  uint32_t Count() const { return m_dwCount.load(std::memory_order_relaxed); }
  NameRec* PopFront();
  NameRec* Unlink(NameRec* rec);  // caller holds the lock
  // byBase: both names are cut at their first '#' before comparing.
  NameRec* Find(const char* name, bool byBase);
  NameRec* RemoveByName(const char* name);
  ORVEK2::CThreadMutex* Lock() { return &m_Lock; }

  NameRec* m_pFirst = nullptr;
  NameRec* m_pLast = nullptr;
  std::atomic<uint32_t> m_dwCount{0};  // changed under the lock

 private:
  // Find for a caller that holds the lock; name not null.
  NameRec* FindHeld(const char* name, bool byBase);
  NameRec* FindBase(const char* name);

  ORVEK2::CThreadMutex m_Lock;
  bool m_bLive = false;
  CListIndex<NameRec, &NameRecName, &NameRecHead> m_Index;  // on while the list is long
};
