// The slab of LSA records: chunks of slots, each chunk with a free list of
// its own, so that one whose records have all gone can be given back.
// Giving a slot back costs what taking one does: no search.
#include "lsdb/lsa_slab.h"

#include <algorithm>
#include <atomic>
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
// A chunk is made of granules, each aligned at its own size and opening
// with the address of its chunk, so that a slot finds its chunk by masking
// its own address, without a search.
constexpr std::size_t kGranuleBytes = 4096;
constexpr std::align_val_t kGranuleAlign{kGranuleBytes};
constexpr std::size_t kGranuleHead = 16;
constexpr uint32_t kGranuleSlots = static_cast<uint32_t>((kGranuleBytes - kGranuleHead) / kSlotBytes);
// A chunk holds about a sixteenth of the records in use, between these
// many granules: the unused part of the newest chunk stays a small share of
// the whole. An aligned block costs the heap a gap before it wherever the
// heap's next free byte is not aligned; two granules at least halve the
// gaps of a small database, which many library copies each hold.
constexpr uint32_t kMinGranules = 2;
constexpr uint32_t kMaxGranules = 16;
// Slot numbers are id << kIndexBits | granule << kSlotBits | position.
constexpr uint32_t kSlotBits = 6;
constexpr uint32_t kIndexBits = kSlotBits + 5;
static_assert(kGranuleSlots <= (1u << kSlotBits) && kMaxGranules <= (1u << (kIndexBits - kSlotBits)));
// Chunk ids run from 1; the table's untouched part takes no memory.
constexpr uint32_t kMaxChunks = 65536;

// The first slot of a chunk's first granule holds the chunk itself.
struct Chunk {
  uint32_t id;
  uint32_t granules;  // in this chunk
  uint32_t live;      // slots in use
  uint32_t fresh;     // positions from this one on were never used
  void* free;         // a slot given back, which holds the next one
  Chunk* nextOpen;    // chunks with a slot to give
  Chunk* prevOpen;
};
static_assert(sizeof(Chunk) <= kSlotBytes);

char* BaseOf(const Chunk* c) { return const_cast<char*>(reinterpret_cast<const char*>(c)) - kGranuleHead; }
uint32_t Positions(const Chunk* c) { return c->granules * kGranuleSlots; }
char* SlotAt(char* base, uint32_t granule, uint32_t position) {
  return base + granule * kGranuleBytes + kGranuleHead + position * kSlotBytes;
}
bool Full(const Chunk* c) { return c->free == nullptr && c->fresh == Positions(c); }
std::size_t ChunkBytes(const Chunk* c) { return c->granules * kGranuleBytes; }

// REQUIRES: p is a slot of a chunk (in use, or being given back).
Chunk* ChunkOf(const void* p) {
  const uintptr_t granule = reinterpret_cast<uintptr_t>(p) & ~uintptr_t{kGranuleBytes - 1};
  return *reinterpret_cast<Chunk* const*>(granule);
}

std::atomic_flag g_lock = ATOMIC_FLAG_INIT;
Chunk* g_open = nullptr;      // chunks with a free slot, latest opened first
Chunk* g_spare = nullptr;     // an emptied chunk kept
// Every chunk, in address order, for telling a slot from a record that is
// in none. The first few need no table from the heap, so that a first
// record takes one allocation, as it would alone.
constexpr uint32_t kFirstTable = 16;
Chunk* g_firstTable[kFirstTable];
Chunk** g_byAddr = g_firstTable;
uint32_t g_chunks = 0;
uint32_t g_byAddrCap = kFirstTable;
uint32_t g_live = 0;
uint64_t g_bytes = 0;
char* g_byId[kMaxChunks];  // chunks' first granules by id; null where free
uint32_t g_idEnd = 1;      // ids from here on were never given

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
  const uint32_t granules = std::clamp(g_live / (16 * kGranuleSlots), kMinGranules, kMaxGranules);
  auto* base = static_cast<char*>(::operator new(granules * kGranuleBytes, kGranuleAlign, std::nothrow));
  if (!base) return nullptr;
  auto* c = reinterpret_cast<Chunk*>(base + kGranuleHead);
  // Position 0 is the chunk itself.
  *c = Chunk{id, granules, 0, 1, nullptr, nullptr, nullptr};
  for (uint32_t g = 0; g < granules; ++g) {
    char* granule = base + g * kGranuleBytes;
    memcpy(granule, &c, sizeof c);
    [[maybe_unused]] char* slots = SlotAt(base, g, g == 0 ? 1 : 0);
    SLAB_POISON(slots, static_cast<std::size_t>(granule + kGranuleBytes - slots));
  }
  g_byId[id] = base;
  if (id == g_idEnd) ++g_idEnd;
  Chunk** at = std::upper_bound(g_byAddr, g_byAddr + g_chunks, c, Before);
  memmove(at + 1, at, static_cast<std::size_t>(g_byAddr + g_chunks - at) * sizeof(Chunk*));
  *at = c;
  ++g_chunks;
  g_bytes += ChunkBytes(c);
  OpenPush(c);
  return c;
}

void ReleaseChunk(Chunk* c) {
  OpenRemove(c);
  Chunk** at = std::lower_bound(g_byAddr, g_byAddr + g_chunks, c, Before);
  memmove(at, at + 1, static_cast<std::size_t>(g_byAddr + g_chunks - at - 1) * sizeof(Chunk*));
  --g_chunks;
  g_bytes -= ChunkBytes(c);
  g_byId[c->id] = nullptr;
  while (g_idEnd > 1 && g_byId[g_idEnd - 1] == nullptr) --g_idEnd;
  char* base = BaseOf(c);
  SLAB_UNPOISON(base, ChunkBytes(c));
  ::operator delete(base, kGranuleAlign);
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
    slot = SlotAt(BaseOf(c), c->fresh / kGranuleSlots, c->fresh % kGranuleSlots);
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
  // A granule keeps its chunk while a slot of it is in use: no lock needed
  // to find it, and the read overlaps taking the lock.
  Chunk* c = ChunkOf(slot);
  CSlabGuard guard;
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
  // A record not made by `new` (one on the stack) has no number: only the
  // chunks' own addresses tell.
  const auto* at = static_cast<const Chunk*>(slot);
  if (g_chunks == 0 || !Before(g_byAddr[0], at)) return kNoLsaSlot;
  const Chunk* c = std::upper_bound(g_byAddr, g_byAddr + g_chunks, at, Before)[-1];
  const auto offset = static_cast<std::size_t>(static_cast<const char*>(slot) - BaseOf(c));
  if (offset >= ChunkBytes(c)) return kNoLsaSlot;
  const auto granule = static_cast<uint32_t>(offset / kGranuleBytes);
  const auto position = static_cast<uint32_t>((offset % kGranuleBytes - kGranuleHead) / kSlotBytes);
  return c->id << kIndexBits | granule << kSlotBits | position;
}

void* LsaSlotAt(uint32_t number) noexcept {
  if (number == kNoLsaSlot) return nullptr;
  return SlotAt(g_byId[number >> kIndexBits], number >> kSlotBits & ((1u << (kIndexBits - kSlotBits)) - 1),
                number & ((1u << kSlotBits) - 1));
}

TLsaSlabFigures LsaSlabFigures() noexcept {
  CSlabGuard guard;
  return {g_chunks, g_live, g_bytes};
}
