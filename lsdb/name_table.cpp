// The interned-name table: entries in fixed chunks that never move, found
// by name through an open-addressing set of ids (linear probing, at most
// half full, removal by shifting back). The first chunk and the first set
// are static, so a few names take no heap; when the last name goes, the
// table returns to them, so a library copy unloaded with no LSA left holds
// nothing.
#include "lsdb/name_table.h"

#include <cstring>
#include <new>

#include "host/orvek_os.h"

namespace {

TNameEntry g_aFirstChunk[kNameChunk];
constexpr uint32_t kFirstSlots = 64;
uint32_t g_aFirstSlots[kFirstSlots];

ORVEK2::CThreadMutex* TableLock() {
  static ORVEK2::CThreadMutex lock;
  return &lock;
}

// Everything below is guarded by TableLock().
uint32_t* g_pSlots = g_aFirstSlots;  // ids, 0 empty
uint32_t g_dwMask = kFirstSlots - 1;
uint32_t g_dwLive = 0;
uint32_t g_dwNextId = kFirstNameId;  // ids from kFirstNameId up to it were handed out at some time
uint32_t g_dwFreeHead = 0;  // a free id below g_dwNextId, or 0
uint32_t g_dwLimit = UINT32_MAX;

uint32_t HashField(const char* field) {
  uint64_t h = 0x9E3779B97F4A7C15ull;
  for (size_t i = 0; i < 32; i += 8) {
    uint64_t w;
    memcpy(&w, field + i, 8);
    h = (h ^ w) * 0xFF51AFD7ED558CCDull;
    h ^= h >> 29;
  }
  uint64_t w = 0;
  memcpy(&w, field + 32, kNameField - 32);
  h = (h ^ w) * 0xC4CEB9FE1A85EC53ull;
  return static_cast<uint32_t>(h ^ h >> 32);
}

void Place(uint32_t* slots, uint32_t mask, uint32_t id) {
  uint32_t s = NameEntry(id).m_dwHash & mask;
  while (slots[s] != 0) s = (s + 1) & mask;
  slots[s] = id;
}

// Room for one more name, keeping the set at most half full.
bool MakeRoom() {
  const uint32_t size = g_dwMask + 1;
  if (2 * (g_dwLive + 1) <= size) return true;
  const uint32_t grown = 2 * size;
  if (grown > 4 * kNameChunk * kNameChunks) return false;
  uint32_t* slots = new (std::nothrow) uint32_t[grown];
  if (slots == nullptr) return false;
  memset(slots, 0, grown * sizeof(uint32_t));
  for (uint32_t s = 0; s < size; ++s) {
    if (g_pSlots[s] != 0) Place(slots, grown - 1, g_pSlots[s]);
  }
  if (g_pSlots != g_aFirstSlots) delete[] g_pSlots;
  g_pSlots = slots;
  g_dwMask = grown - 1;
  return true;
}

// A free id, its chunk allocated; 0 when none can be had.
uint32_t TakeId() {
  if (g_dwFreeHead != 0) {
    const uint32_t id = g_dwFreeHead;
    g_dwFreeHead = NameEntry(id).m_dwHash;
    return id;
  }
  const uint32_t id = g_dwNextId;
  const uint32_t chunk = id >> kNameChunkBits;
  if (chunk >= kNameChunks) return 0;
  if (g_apNameChunks[chunk] == nullptr) {
    g_apNameChunks[chunk] = new (std::nothrow) TNameEntry[kNameChunk];
    if (g_apNameChunks[chunk] == nullptr) return 0;
  }
  ++g_dwNextId;
  return id;
}

// With the last name gone, the table starts again from its first chunk.
void ShrinkEmpty() {
  for (uint32_t c = 1; c < kNameChunks && g_apNameChunks[c] != nullptr; ++c) {
    delete[] g_apNameChunks[c];
    g_apNameChunks[c] = nullptr;
  }
  if (g_pSlots != g_aFirstSlots) delete[] g_pSlots;
  g_pSlots = g_aFirstSlots;
  memset(g_aFirstSlots, 0, sizeof g_aFirstSlots);
  g_dwMask = kFirstSlots - 1;
  g_dwNextId = kFirstNameId;
  g_dwFreeHead = 0;
}

}  // namespace

// Zero-initialised, with the first chunk put in when the library loads: a
// constant initialiser would place the whole array in the data section,
// which every loaded copy then maps and keeps resident (64 KiB a copy).
TNameEntry* g_apNameChunks[kNameChunks];

namespace {
const bool g_bFirstChunkSet = (g_apNameChunks[0] = g_aFirstChunk, true);
}  // namespace

bool InternName(const char* name, uint32_t* id) {
  char field[kNameField];
  CopyName(field, name != nullptr ? name : "");
  if (field[0] == '\0') {
    *id = kEmptyNameId;
    return true;
  }
  const uint32_t hash = HashField(field);
  ORVEK2::CAutoMutex hold(TableLock());
  for (uint32_t s = hash & g_dwMask; g_pSlots[s] != 0; s = (s + 1) & g_dwMask) {
    TNameEntry& e = NameEntry(g_pSlots[s]);
    if (e.m_dwHash == hash && memcmp(e.m_szText, field, kNameField) == 0) {
      e.m_dwRefs.fetch_add(1, std::memory_order_relaxed);
      *id = g_pSlots[s];
      return true;
    }
  }
  if (g_dwLive >= g_dwLimit || !MakeRoom()) return false;
  const uint32_t fresh = TakeId();
  if (fresh == 0) return false;
  TNameEntry& e = NameEntry(fresh);
  memcpy(e.m_szText, field, kNameField);
  e.m_dwHash = hash;
  e.m_dwRefs.store(1, std::memory_order_relaxed);
  Place(g_pSlots, g_dwMask, fresh);
  ++g_dwLive;
  *id = fresh;
  return true;
}

void NameReleaseLast(uint32_t id) {
  ORVEK2::CAutoMutex hold(TableLock());
  TNameEntry& e = NameEntry(id);
  if (e.m_dwRefs.fetch_sub(1, std::memory_order_acq_rel) != 1) return;  // taken up meanwhile
  // Out of the set: the entries after it in its run move back where their
  // probe would no longer reach them.
  uint32_t i = e.m_dwHash & g_dwMask;
  while (g_pSlots[i] != id) i = (i + 1) & g_dwMask;
  for (uint32_t j = (i + 1) & g_dwMask; g_pSlots[j] != 0; j = (j + 1) & g_dwMask) {
    const uint32_t home = NameEntry(g_pSlots[j]).m_dwHash & g_dwMask;
    if (((j - home) & g_dwMask) < ((j - i) & g_dwMask)) continue;  // its home lies after i
    g_pSlots[i] = g_pSlots[j];
    i = j;
  }
  g_pSlots[i] = 0;
  memset(e.m_szText, 0, kNameField);
  e.m_dwHash = g_dwFreeHead;
  g_dwFreeHead = id;
  if (--g_dwLive == 0) ShrinkEmpty();
}

uint32_t InternedNames() {
  ORVEK2::CAutoMutex hold(TableLock());
  return g_dwLive;
}

void SetInternedNameLimit(uint32_t max) {
  ORVEK2::CAutoMutex hold(TableLock());
  g_dwLimit = max;
}
