// Per-neighbour retransmission lists: the LSAs owed to a neighbour, kept
// until acknowledged. Each entry holds one reference on its LSA.
//
// A long list is searched through an index by name (lsdb/list_index.h),
// built at the first search that finds the list long and dropped when it is
// short again.
//
// Thread safety: the work thread changes the list, reports count it.
// Find, Add and Unlink require the list's own lock held by the caller, who
// changes what it finds under the same hold; the other operations but
// Count take it. The count is atomic, so the work thread's many reads of
// it take no lock.
#pragma once

#include <atomic>
#include <cstdint>

#include "host/orvek_os.h"
#include "lsdb/list_index.h"

class CLSA;

constexpr uint8_t kMaxSends = 10;

// 56 bytes, a 64-byte block of the heap: a node holds one per LSA it still
// owes each neighbour, which at a cold start is more than its database.
struct LsaRef {
  CLSA* m_pLsa = nullptr;
  LsaRef* m_pNext = nullptr;
  LsaRef* m_pPrev = nullptr;
  // An acknowledgement names an LSA, not its instance: each is matched to the
  // earliest send not yet acknowledged. The instance sent last, and the sends
  // not yet matched, of that instance and of earlier ones (kept in the
  // index links' spare bytes).
  uint32_t m_dwSentSeq = 0;
  uint16_t m_wSentChecksum = 0;
  uint8_t m_bySends = 0;          // LSUs that carried the entry
  uint8_t m_byPending : 1 = 1;    // queued since last sent
  uint8_t m_bySentMaxAge : 1 = 0;
  ListIndexLinks<LsaRef> m_Index;

  uint8_t Unmatched() const { return static_cast<uint8_t>(m_Index.m_dwOwn0); }  // of the instance sent last
  uint8_t UnmatchedOlder() const { return static_cast<uint8_t>(m_Index.m_dwOwn1); }  // of instances before it
  void SetUnmatched(uint8_t n) { m_Index.m_dwOwn0 = n; }
  void SetUnmatchedOlder(uint8_t n) { m_Index.m_dwOwn1 = n; }
};
static_assert(sizeof(LsaRef) <= 56, "a retransmission entry outgrows a 64-byte heap block");

// The entry's LSA's name, and its head.
const char* LsaRefName(const LsaRef* entry);
uint64_t LsaRefHead(const LsaRef* entry);

class CLsaRefList {
 public:
  CLsaRefList();
  ~CLsaRefList();
  CLsaRefList(const CLsaRefList&) = delete;
  CLsaRefList& operator=(const CLsaRefList&) = delete;

  // 0 when appended (or lsa is null), 1 when the reference was refused or
  // the list is full. REQUIRES: the list lock held.
  int Add(CLSA* lsa);
  // REQUIRES: the list lock held.
  LsaRef* Find(const char* name, bool byBase);
  uint16_t Count() const { return m_wCount.load(std::memory_order_relaxed); }
  LsaRef* First();
  // REQUIRES: the list lock held.
  void Unlink(LsaRef* entry);
  void Acknowledge(const char* name, bool byBase);
  // Notes that `entry` goes out in an LSU now (its LSA as it is now).
  // REQUIRES: the list lock held.
  static void NoteSent(LsaRef* entry);
  // Whether the entry's last send carried its LSA as it is now.
  static bool SentCurrent(const LsaRef* entry);
  // An acknowledgement received from the neighbour. It removes the entry
  // only when matched to a send of the instance sent last, and the entry
  // was not queued again since; one matched to the send of an earlier
  // instance leaves the entry to be sent again.
  void AckReceived(const char* name, bool byBase);
  void Clear();
  ORVEK2::CThreadMutex* Lock() const { return m_pLock; }

  LsaRef* m_pHead = nullptr;
  LsaRef* m_pTail = nullptr;
  std::atomic<uint16_t> m_wCount{0};  // changed under the lock
  ORVEK2::CThreadMutex* m_pLock = nullptr;
  CListIndex<LsaRef, &LsaRefName, &LsaRefHead> m_Index;  // on while the list is long

 private:
  // A kept entry, reset; null when none is kept.
  LsaRef* TakeSpare();
  // Keeps an entry off the list for the next Add, or frees it when enough
  // are kept.
  void KeepSpare(LsaRef* entry);

  // Entries unlinked lately, kept for the next Add: a neighbour's list
  // takes and drops an entry for every LSA flooded to it.
  LsaRef* m_pSpare = nullptr;  // linked by m_pNext
  uint8_t m_bySpares = 0;
};
