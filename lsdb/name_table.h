// Interned names: one shared, reference-counted, immutable copy of each
// name that links refer to, known by a 32-bit id.
//
// An entry takes what its name needs: an 8-byte head (references, hash)
// and the name in whole 8-byte words, zero from the terminator to the end
// of the word that holds it (8 bytes for up to 7 characters, 16 for up to
// 15, ..., 40 for 32 to 37). A name's text is therefore no 38-byte field:
// whatever reads it stops at the word that holds its terminator, as the
// word-at-a-time helpers of lsdb/name.h do, or at the terminator itself.
//
// Id 0 is the empty name: always there, never counted. Id 1 reads as the
// empty name too, and stands for a name that could not be kept; no name
// ever gets it. Equal names have equal ids while both are held, so ids
// compare names without reading them.
//
// Module-wide: one table per loaded copy of the library. A name no link
// holds is freed at once, so names heard from peers cannot pile up; its
// room goes to the next name of the same size.
//
// Thread safety: any thread may intern, add or drop references. The
// table's lock orders interning against the last release of a name, so a
// name is freed only when nothing holds it and no interning can find it
// again. Reading an entry takes no lock: entries never move, and one is
// rewritten only after its last reference went, so whoever holds a
// reference reads it as freely as the link holding it.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "lsdb/name.h"

constexpr uint32_t kEmptyNameId = 0;
constexpr uint32_t kNoNameId = 1;
constexpr uint32_t kFirstNameId = 2;  // ids below are fixed: never counted

// An entry's first word; its text follows in the next words.
struct TNameHead {
  std::atomic<uint32_t> m_dwRefs{0};  // 0: free
  uint32_t m_dwHash = 0;              // free: the next free id of its size
};
static_assert(sizeof(TNameHead) == 8, "an entry's head is one word");

// The bytes of text an entry holds for a name of `len` (at most 37) bytes.
constexpr size_t NameTextBytes(size_t len) { return (len / 8 + 1) * 8; }

// The table is a run of 8-byte words in fixed chunks that never move; an
// id is the index of its entry's first word.
constexpr uint32_t kNameChunkBits = 11;
constexpr uint32_t kNameChunkWords = 1u << kNameChunkBits;  // 16 KiB a chunk
constexpr uint32_t kMaxNames = 1u << 22;                   // 4 M names
// Room for kMaxNames of the longest names.
constexpr uint32_t kNameChunks = kMaxNames / kNameChunkWords * (1 + NameTextBytes(kNameMax) / 8);

// Chunk 0 lives in the library's data, so the empty name needs no memory.
extern uint64_t* g_apNameChunks[kNameChunks];

inline uint64_t* NameWords(uint32_t id) {
  return g_apNameChunks[id >> kNameChunkBits] + (id & (kNameChunkWords - 1));
}

inline TNameHead& NameEntry(uint32_t id) { return *reinterpret_cast<TNameHead*>(NameWords(id)); }

// The text of a held name: NameTextBytes(its length) bytes, terminated.
inline const char* NameText(uint32_t id) { return reinterpret_cast<const char*>(NameWords(id) + 1); }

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
