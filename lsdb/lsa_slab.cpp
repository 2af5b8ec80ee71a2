// The slab of LSA records: chunks of slots, each chunk with a free list of
// its own, so that one whose records have all gone can be given back.
#include "lsdb/lsa_slab.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <cstring>
#include <new>
#include <thread>

#include "lsdb/lsa.h"

#if defined(__SANITIZE_ADDRESS__)
#define LSA_SLAB_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define LSA_SLAB_ASAN 1
#endif
#endif

#if defined(LSA_SLAB_ASAN)
#include <sanitizer/asan_interface.h>
#define SLAB_POISON(p, n) ASAN_POISON_MEMORY_REGION((p), (n))
#define SLAB_UNPOISON(p, n) ASAN_UNPOISON_MEMORY_REGION((p), (n))
#else
#define SLAB_POISON(p, n) static_cast<void>(0)
#define SLAB_UNPOISON(p, n) static_cast<void>(0)
#endif

namespace {

constexpr std::size_t kSlotBytes = (sizeof(TNode) + alignof(TNode) - 1) / alignof(TNode) * alignof(TNode);
// A chunk holds about a sixteenth of the records in use, between these:
// the unused part of the newest chunk stays a small share of the whole.
constexpr uint32_t kMinSlots = 16;
constexpr uint32_t kMaxSlots = 1024;
constexpr uint32_t kIndexBits = 12;
static_assert(kMaxSlots <= (1u << kIndexBits));
// Chunk ids run from 1; the table's untouched part takes no memory.
constexpr uint32_t kMaxChunks = 16384;

struct Chunk {
  uint32_t id;        // slot numbers are id << kIndexBits | index
  uint32_t slots;     // in this chunk
  uint32_t live;      // of them in use
  uint32_t fresh;     // slots from this one on were never used
  void* free;         // a slot given back, which holds the next one
  Chunk* nextOpen;    // chunks with a slot to give
  Chunk* prevOpen;
};

constexpr std::size_t kHeadBytes = (sizeof(Chunk) + 15) / 16 * 16;

char* SlotsOf(Chunk* c) { return reinterpret_cast<char*>(c) + kHeadBytes; }
bool Full(const Chunk* c) { return c->free == nullptr && c->fresh == c->slots; }

std::atomic_flag g_lock = ATOMIC_FLAG_INIT;
Chunk* g_open = nullptr;      // chunks with a free slot, latest opened first
Chunk* g_spare = nullptr;     // an emptied chunk kept
// Every chunk, in address order. The first few need no table from the
// heap, so that a first record takes one allocation, as it would alone.
constexpr uint32_t kFirstTable = 16;
Chunk* g_firstTable[kFirstTable];
Chunk** g_byAddr = g_firstTable;
uint32_t g_chunks = 0;
uint32_t g_byAddrCap = kFirstTable;
uint32_t g_live = 0;
uint64_t g_bytes = 0;
Chunk* g_byId[kMaxChunks];  // by id; null where free
uint32_t g_idEnd = 1;       // ids from here on were never given

class CSlabGuard {
 public:
  CSlabGuard() {
    while (g_lock.test_and_set(std::memory_order_acquire)) std::this_thread::yield();
  }
  ~CSlabGuard() { g_lock.clear(std::memory_order_release); }
  CSlabGuard(const CSlabGuard&) = delete;
  CSlabGuard& operator=(const CSlabGuard&) = delete;
};

void OpenPush(Chunk* c) {
  c->prevOpen = nullptr;
  c->nextOpen = g_open;
  if (g_open) g_open->prevOpen = c;
  g_open = c;
}

void OpenRemove(Chunk* c) {
  if (c->prevOpen) {
    c->prevOpen->nextOpen = c->nextOpen;
  } else {
    g_open = c->nextOpen;
  }
  if (c->nextOpen) c->nextOpen->prevOpen = c->prevOpen;
  c->nextOpen = c->prevOpen = nullptr;
}

bool Before(const Chunk* a, const Chunk* b) {
  return reinterpret_cast<uintptr_t>(a) < reinterpret_cast<uintptr_t>(b);
}

// The chunk that holds slot p: the last one that starts at or below it.
Chunk* ChunkOf(const void* p) {
  const Chunk* at = static_cast<const Chunk*>(p);
  Chunk** after = std::upper_bound(g_byAddr, g_byAddr + g_chunks, at, Before);
  return after[-1];
}

std::size_t ChunkBytes(uint32_t slots) { return kHeadBytes + slots * kSlotBytes; }

Chunk* NewChunk() {
  // Chunks come and go rarely: the first free id is looked for.
  uint32_t id = 1;
  while (id < g_idEnd && g_byId[id] != nullptr) ++id;
  if (id == kMaxChunks) return nullptr;
  if (g_chunks == g_byAddrCap) {
    const uint32_t cap = 2 * g_byAddrCap;
    auto** table = static_cast<Chunk**>(::operator new(cap * sizeof(Chunk*), std::nothrow));
    if (!table) return nullptr;
    memcpy(table, g_byAddr, g_chunks * sizeof(Chunk*));
    if (g_byAddr != g_firstTable) ::operator delete(g_byAddr);
    g_byAddr = table;
    g_byAddrCap = cap;
  }
  const uint32_t slots = std::clamp(std::bit_ceil(g_live / 16 + 1), kMinSlots, kMaxSlots);
  auto* c = static_cast<Chunk*>(::operator new(ChunkBytes(slots), std::nothrow));
  if (!c) return nullptr;
  *c = Chunk{id, slots, 0, 0, nullptr, nullptr, nullptr};
  g_byId[id] = c;
  if (id == g_idEnd) ++g_idEnd;
  SLAB_POISON(SlotsOf(c), slots * kSlotBytes);
  Chunk** at = std::upper_bound(g_byAddr, g_byAddr + g_chunks, c, Before);
  memmove(at + 1, at, static_cast<std::size_t>(g_byAddr + g_chunks - at) * sizeof(Chunk*));
  *at = c;
  ++g_chunks;
  g_bytes += ChunkBytes(slots);
  OpenPush(c);
  return c;
}

void ReleaseChunk(Chunk* c) {
  OpenRemove(c);
  Chunk** at = std::lower_bound(g_byAddr, g_byAddr + g_chunks, c, Before);
  memmove(at, at + 1, static_cast<std::size_t>(g_byAddr + g_chunks - at - 1) * sizeof(Chunk*));
  --g_chunks;
  g_bytes -= ChunkBytes(c->slots);
  g_byId[c->id] = nullptr;
  while (g_idEnd > 1 && g_byId[g_idEnd - 1] == nullptr) --g_idEnd;
  SLAB_UNPOISON(SlotsOf(c), c->slots * kSlotBytes);
  ::operator delete(c);
  if (g_chunks == 0 && g_byAddr != g_firstTable) {
    ::operator delete(g_byAddr);
    g_byAddr = g_firstTable;
    g_byAddrCap = kFirstTable;
  }
}

}  // namespace

void* LsaSlotAlloc(std::size_t bytes) noexcept {
  if (bytes > kSlotBytes) return nullptr;
  CSlabGuard guard;
  Chunk* c = g_open != nullptr ? g_open : NewChunk();
  if (!c) return nullptr;
  if (c == g_spare) g_spare = nullptr;
  char* slot;
  if (c->free != nullptr) {
    slot = static_cast<char*>(c->free);
    SLAB_UNPOISON(slot, kSlotBytes);
    memcpy(&c->free, slot, sizeof(void*));
  } else {
    slot = SlotsOf(c) + c->fresh * kSlotBytes;
    ++c->fresh;
    SLAB_UNPOISON(slot, kSlotBytes);
  }
  ++c->live;
  ++g_live;
  if (Full(c)) OpenRemove(c);
  return slot;
}

void LsaSlotFree(void* slot) noexcept {
  if (!slot) return;
  CSlabGuard guard;
  Chunk* c = ChunkOf(slot);
  const bool wasFull = Full(c);
  memcpy(slot, &c->free, sizeof(void*));
  SLAB_POISON(slot, kSlotBytes);
  c->free = slot;
  --c->live;
  --g_live;
  if (wasFull) OpenPush(c);
  if (c->live != 0) return;
  if (g_live == 0) {
    // Nothing in use: every chunk but this one is the spare, if any.
    if (g_spare) ReleaseChunk(g_spare);
    g_spare = nullptr;
    ReleaseChunk(c);
  } else if (!g_spare) {
    g_spare = c;
  } else {
    ReleaseChunk(c);
  }
}

uint32_t LsaSlotOf(const void* slot) noexcept {
  CSlabGuard guard;
  // A record not made by `new` (one on the stack) has no number.
  const auto* at = static_cast<const Chunk*>(slot);
  if (g_chunks == 0 || Before(at, g_byAddr[0])) return kNoLsaSlot;
  Chunk* c = ChunkOf(slot);
  if (static_cast<const char*>(slot) >= SlotsOf(c) + c->slots * kSlotBytes) return kNoLsaSlot;
  const auto index = static_cast<uint32_t>((static_cast<const char*>(slot) - SlotsOf(c)) / kSlotBytes);
  return c->id << kIndexBits | index;
}

void* LsaSlotAt(uint32_t number) noexcept {
  if (number == kNoLsaSlot) return nullptr;
  return SlotsOf(g_byId[number >> kIndexBits]) + (number & ((1u << kIndexBits) - 1)) * kSlotBytes;
}

TLsaSlabFigures LsaSlabFigures() noexcept {
  CSlabGuard guard;
  return {g_chunks, g_live, g_bytes};
}
