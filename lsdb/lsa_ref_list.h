// Per-neighbour retransmission lists: the LSAs owed to a neighbour, kept
// until acknowledged. Each entry holds one reference on its LSA.
//
// A long list is searched through an index by name (lsdb/list_index.h),
// built at the first search that finds the list long and dropped when it is
// short again. Entries live in the list's own pool and link to each other
// by their 16-bit number in it, which keeps one to 32 bytes; a walk steps
// to the next entry of the same block without the pool's table.
//
// Thread safety: the work thread changes the list, reports count it.
// Find, Add and Unlink require the list's own lock held by the caller, who
// changes what it finds under the same hold; the other operations but
// Count, Head and Next take it. The count is atomic, so the work thread's
// many reads of it take no lock.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "host/orvek_os.h"
#include "lsdb/list_index.h"

class CLSA;

constexpr uint8_t kMaxSends = 10;

// An entry's number in its list's pool; kNoRef: none. A list holds at most
// 65535 entries and takes the lowest free number, so numbers stay below.
using LsaRefId = uint16_t;
constexpr LsaRefId kNoRef = 0xFFFF;

// 32 bytes, in blocks of its list's pool: a node holds one per LSA it still
// owes each neighbour, which at a cold start is more than its database.
struct LsaRef {
  CLSA* m_pLsa = nullptr;
  LsaRefId m_wNext = kNoRef;
  LsaRefId m_wPrev = kNoRef;
  // An acknowledgement names an LSA, not its instance: each is matched to the
  // earliest send not yet acknowledged. The instance sent last, and the sends
  // not yet matched, of that instance and of earlier ones (kept in the
  // index links' spare bytes).
  uint32_t m_dwSentSeq = 0;
  uint16_t m_wSentChecksum = 0;
  uint8_t m_bySends : 4 = 0;      // LSUs that carried the entry
  uint8_t m_byPending : 1 = 1;    // queued since last sent
  uint8_t m_bySentMaxAge : 1 = 0;
  // How far on the next entry lies, in 8-byte words, where it is in the
  // same block of the pool; 0 where it is not.
  int8_t m_iNextStep = 0;
  ListIndexLinksOf<LsaRefId> m_Index{kNoRef, kNoRef};

  uint8_t Unmatched() const { return static_cast<uint8_t>(m_Index.m_dwOwn0); }  // of the instance sent last
  uint8_t UnmatchedOlder() const { return static_cast<uint8_t>(m_Index.m_dwOwn1); }  // of instances before it
  void SetUnmatched(uint8_t n) { m_Index.m_dwOwn0 = n; }
  void SetUnmatchedOlder(uint8_t n) { m_Index.m_dwOwn1 = n; }
};
static_assert(sizeof(LsaRef) == 32, "a retransmission entry outgrows 32 bytes");
static_assert(kMaxSends < 16, "the sends of an entry outgrow its four bits");

// The entry's LSA's name, and its head.
const char* LsaRefName(const LsaRef* entry);
uint64_t LsaRefHead(const LsaRef* entry);

// A list's entries, in blocks of kBlock: no heap header per entry, and a
// block goes back to the heap as soon as it holds none. A list's first
// block holds kSmall entries until it needs more, when they move to a
// whole block: most lists are short. An emptied list keeps its first block
// if small, for the next entry (a neighbour's list takes and drops one for
// every LSA flooded to it), and nothing else. Entries move only when the
// first block grows, in an Add; an Unlink moves none, so a walk may unlink
// the entry it stands on.
class CLsaRefPool {
 public:
  // 16 entries, a 528-byte heap block: a long list pays two bytes per
  // entry for its blocks and their table. A small one is 144 bytes.
  static constexpr uint32_t kBlockShift = 4;
  static constexpr uint32_t kBlock = 1u << kBlockShift;
  static constexpr uint32_t kSmall = 4;

  CLsaRefPool() = default;
  ~CLsaRefPool();
  CLsaRefPool(const CLsaRefPool&) = delete;
  CLsaRefPool& operator=(const CLsaRefPool&) = delete;

  // One shift and one load from a table that stays in cache.
  static LsaRef* At(LsaRef* const* table, LsaRefId id) {
    const uint32_t i = id;
    return table[i >> kBlockShift] + (i & (kBlock - 1));
  }
  LsaRef* At(LsaRefId id) const { return At(m_ppTable, id); }
  // The blocks by number; it moves when Take or Give change their number.
  LsaRef* const* Table() const { return m_ppTable; }
  // A fresh entry's number, the lowest free; kNoRef when out of memory.
  LsaRefId Take();
  // Gives entry `id` back; `last` when the list has no other entry left.
  void Give(LsaRefId id, bool last);

 private:
  // The entries in use in each block, a bit each: beside the table.
  uint16_t* Used() {
    return m_ppTable == &m_pOne ? &m_wUsedOne : reinterpret_cast<uint16_t*>(m_ppTable + m_wBlocks);
  }
  bool GrowFirst();
  bool GrowTable();
  void DropTable();

  LsaRef* m_pOne = nullptr;       // the table while the list has one block
  LsaRef** m_ppTable = &m_pOne;
  uint16_t m_wUsedOne = 0;
  uint16_t m_wBlocks = 1;         // the table's length
  uint16_t m_wLowFree = 0;        // no block below has a free entry
  bool m_bSmall = false;          // the first block holds kSmall entries
};

// The index's view of the pool: its table of blocks, kept up to date by the
// list, which saves the index a load at every step.
struct LsaRefStore {
  using Ref = LsaRefId;
  static constexpr Ref kNone = kNoRef;
  LsaRef* At(Ref r) const { return CLsaRefPool::At(m_ppTable, r); }
  Ref Next(Ref r) const { return At(r)->m_wNext; }
  LsaRef* const* m_ppTable = nullptr;
};

class CLsaRefList {
 public:
  CLsaRefList();
  ~CLsaRefList();
  CLsaRefList(const CLsaRefList&) = delete;
  CLsaRefList& operator=(const CLsaRefList&) = delete;

  // 0 when appended (or lsa is null), 1 when the reference was refused or
  // the list is full. The entries may move: pointers to them from before
  // do not hold. REQUIRES: the list lock held.
  int Add(CLSA* lsa);
  // REQUIRES: the list lock held.
  LsaRef* Find(const char* name, bool byBase);
  uint16_t Count() const { return m_wCount.load(std::memory_order_relaxed); }
  LsaRef* First();
  // First without the lock: the work thread's, or under the list lock.
  LsaRef* Head() const { return m_pHeadEntry; }
  // The entry after `entry`; null at the end. The work thread's, or under
  // the list lock. In the same block it is found from `entry` alone, a
  // step that waits on one load instead of two.
  LsaRef* Next(const LsaRef* entry) const {
    if (entry->m_iNextStep != 0) [[likely]] {
      const char* at = reinterpret_cast<const char*>(entry) + std::ptrdiff_t{entry->m_iNextStep} * kStepBytes;
      return const_cast<LsaRef*>(reinterpret_cast<const LsaRef*>(at));
    }
    return EntryOf(entry->m_wNext);
  }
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

 private:
  void PoolMoved() { m_Index.SetStore(LsaRefStore{m_Pool.Table()}); }
  static constexpr int kStepBytes = 8;
  static_assert(sizeof(LsaRef) % kStepBytes == 0 && CLsaRefPool::kBlock * sizeof(LsaRef) / kStepBytes <= 128,
                "a step within a block outgrows its byte");
  // Points entry `from` on to `to`.
  static void Link(LsaRefId from, LsaRef* entry, LsaRefId to) {
    entry->m_wNext = to;
    const bool near = to != kNoRef && (to >> CLsaRefPool::kBlockShift) == (from >> CLsaRefPool::kBlockShift);
    constexpr int kWords = sizeof(LsaRef) / kStepBytes;
    entry->m_iNextStep = static_cast<int8_t>(near ? (static_cast<int>(to) - static_cast<int>(from)) * kWords : 0);
  }
  LsaRef* EntryOf(LsaRefId id) const { return id == kNoRef ? nullptr : m_Pool.At(id); }

 public:
  LsaRefId m_wHead = kNoRef;
  LsaRefId m_wTail = kNoRef;
  LsaRef* m_pHeadEntry = nullptr;  // m_wHead's, where a walk starts
  std::atomic<uint16_t> m_wCount{0};  // changed under the lock
  ORVEK2::CThreadMutex* m_pLock = nullptr;
  CLsaRefPool m_Pool;
  CListIndex<LsaRef, &LsaRefName, &LsaRefHead, LsaRefStore> m_Index;  // on while the list is long
};
