// Interned names: one shared, reference-counted, immutable copy of each
// name that links refer to, known by a 32-bit id.
//
// An entry holds its name in a 38-byte field, zero after the terminator, so
// the field helpers of lsdb/name.h read it as they read any name field. Id
// 0 is the empty name: always there, never counted. Id 1 reads as the
// empty name too, and stands for a name that could not be kept; no name
// ever gets it. Equal names have equal ids while both are held, so ids
// compare names without reading them.
//
// Module-wide: one table per loaded copy of the library. A name no link
// holds is freed at once, so names heard from peers cannot pile up.
//
// Thread safety: any thread may intern, add or drop references. The
// table's lock orders interning against the last release of a name, so a
// name is freed only when nothing holds it and no interning can find it
// again. Reading an entry takes no lock: entries never move, and one is
// rewritten only after its last reference went, so whoever holds a
// reference reads it as freely as the link holding it.
#pragma once

#include <atomic>
#include <cstdint>

#include "lsdb/name.h"

constexpr uint32_t kEmptyNameId = 0;
constexpr uint32_t kNoNameId = 1;
constexpr uint32_t kFirstNameId = 2;  // ids below are fixed: never counted

struct TNameEntry {
  std::atomic<uint32_t> m_dwRefs{0};  // 0: free
  uint32_t m_dwHash = 0;              // free: the next free id
  char m_szText[kNameField] = {};
};

constexpr uint32_t kNameChunkBits = 9;
constexpr uint32_t kNameChunk = 1u << kNameChunkBits;  // entries per chunk
constexpr uint32_t kNameChunks = 8192;                 // at most 4 M names

// Chunk 0 lives in the library's data, so the empty name needs no memory.
extern TNameEntry* g_apNameChunks[kNameChunks];

inline TNameEntry& NameEntry(uint32_t id) {
  return g_apNameChunks[id >> kNameChunkBits][id & (kNameChunk - 1)];
}

// The 38-byte field of a held name.
inline const char* NameText(uint32_t id) { return NameEntry(id).m_szText; }

// Adds a reference to the entry of `name` (its first 37 bytes), made when
// there is none. False, *id untouched, when no memory could be had.
bool InternName(const char* name, uint32_t* id);

// REQUIRES: the caller holds a reference to id.
inline void NameAddRef(uint32_t id) {
  if (id >= kFirstNameId) NameEntry(id).m_dwRefs.fetch_add(1, std::memory_order_relaxed);
}

void NameReleaseLast(uint32_t id);

// Drops a reference; the last one frees the entry.
inline void NameRelease(uint32_t id) {
  if (id < kFirstNameId) return;
  std::atomic<uint32_t>& refs = NameEntry(id).m_dwRefs;
  uint32_t r = refs.load(std::memory_order_relaxed);
  while (r > 1) {
    if (refs.compare_exchange_weak(r, r - 1, std::memory_order_release, std::memory_order_relaxed)) return;
  }
  NameReleaseLast(id);  // under the lock: an interning may be taking it up
}

// Names held, the empty name not counted.
uint32_t InternedNames();

// Makes interning refuse a new name once `max` are held, as when memory
// runs out (tests); UINT32_MAX: no limit but memory.
void SetInternedNameLimit(uint32_t max);
